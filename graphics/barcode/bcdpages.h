// The barcode pages as models: the values each page shows and edits, its validation and
// the enabling of its controls. The property sheet's windows bind to these; the object
// fills them before the sheet opens and reads them back after OK.
#pragma once

#include "platform/core/cstring.h"
#include "platform/core/wintypes.h"
#include "platform/gdi/gdiobj.h"

#include <vector>

class CBcdObj;
class CBcdQrcodePage;

// The protocol's name, and the pages' caption made from it ("Code 128 settings").
CString BcdProtocolName(int protocol);
CString BcdPageCaption(int protocol);

// The data page: the data as typed with its numbering markers, the start/stop letter of
// Codabar and the address conversion results.
class CBcdDataPage {
public:
    CString title;
    CString charName;
    CString openMarker, closeMarker;
    CString text;
    int rangeCount = 0;
    int startStop = 0;
    CString conversionText;
    int conversionValue = 0;
    int protocol = 0;
    int codeBase = 0;  // 0 (269, 782, 783) or 0xB0 (linear): the palette's first code
    int maxLength = 0; // the data's length limit without markers
    LOGFONT font{};

    void SetTitle(const CString& t) { title = t; }
    void SetMarkers(const CString& open, const CString& close) {
        openMarker = open;
        closeMarker = close;
    }
    // TRUE when the marker's bytes stand at the position of the text.
    BOOL IsMarkerAt(int position, const CString& marker) const;
    // Toggles a numbering range around the selection [first, end) of the text: markers
    // put in when the selection holds none, taken out when it is exactly one range.
    BOOL ToggleRange(int first, int end);
    // The check of the typed data on leaving the page: 0 or a message id.
    UINT Validate(const CBcdObj& object) const;
    // The text without its numbering markers (a double-byte character never holds one).
    CString StripMarkers() const;
    // QR Code data at OK: 9525 when no character is left to encode once the chosen
    // separators are taken out, 9521 when a fixed number of linked symbols exceeds the
    // characters; else 0.
    UINT CheckQrCharacters(const CBcdQrcodePage& qr) const;
    // The edit's text after a change: markers kept only in whole pairs around a non-empty
    // range (an opening marker needs a closing one before the next opening one, a
    // closing marker an opening one before the previous closing one); rangeCount counts
    // the pairs and `droppedClosing` the closing markers taken out.
    CString PairMarkers(const CString& text, int* droppedClosing);
    // The text limit of the edit: the data's limit and room for the markers.
    int TextLimit() const { return maxLength + rangeCount * 2 * openMarker.GetLength(); }
    // The palette's code (a code 0 as "[NUL]") in place of the selection [first, end);
    // the caret behind it. FALSE when a linear protocol's data is already at its limit.
    BOOL InsertCode(int code, int first, int end, int* caret);
    // The palette index of the control character before the caret (0-31 the codes from
    // codeBase, 32 DEL, 33-36 the function codes), -1 for none.
    int CharNameIndex(int caret) const;

    // The data edit's rules, on byte positions of the text. A marker counts only where
    // each of its bytes is a single-byte character.
    //
    // The text after the user changed it (`typed`, the caret at `*caret`): Codabar's
    // start/stop letters taken out while a start/stop letter is chosen (it is added at
    // both ends), then markers kept in whole pairs (PairMarkers). `*caret` follows the
    // bytes taken out before it.
    CString FilterTyped(const CString& typed, int* caret);
    // Backspace (or Delete) with an empty selection next to a marker of two or more bytes:
    // the selection [*first, *end) is widened over the whole marker before the caret (or
    // after it), so the key removes the marker at once.
    void SelectMarkerForDeletion(bool backspace, int* first, int* end) const;
    // Keeps the caret out of markers of two or more bytes: an empty selection inside a
    // marker moves to the marker's start when `leftward` (Left, Up, a click), else to its
    // end; a selection end inside a marker is widened to the marker's outer edge.
    void SnapSelection(bool leftward, int* first, int* end) const;
    // The numbering button for the selection [first, end): checked when the selection is
    // a numbering range (with or without its markers); enabled when checked or fewer than
    // 30 ranges exist, unless the selection lies inside another range or holds a marker
    // other than its own range's. A disabled button is unchecked.
    void NumberingButtonState(int first, int end, BOOL* checked, BOOL* enabled) const;
    // The text cut to `maxLength` bytes of data (markers not counted, double-byte
    // characters kept whole, markers kept in whole pairs), as the edit is set up for a
    // shorter limit. FALSE when nothing was cut.
    BOOL CutToLimit();
    // The numbering button pressed: `on` puts markers around [*first, *end) and selects
    // them with the range; off takes out the range's markers and selects its content.
    // FALSE when nothing changed.
    BOOL SetRange(BOOL on, int* first, int* end);
};

// The linear options page.
class CBcdSetupPage {
public:
    int Length = 0, Width = 0, LengthAuto = 0, Char = 0, CheckDigit = 0;
    int ratioButton = 0; // 0: 2, 1: 2.5, 2: 3 (wide to narrow)
    int alignButton = 0; // 0 left, 1 centred, 2 right, 3 spread
    int minLength = 0, maxLength = 0;
    CString caption;
    void GetLimits(int protocol);
};

// The protocol page: the protocols on offer and the one chosen.
class CBcdProtocolPage {
public:
    int protocol = 0;
    int startProtocol = 0;
    CString description;
    // The protocols the page lists: those the panel offers.
    static std::vector<int> OfferedProtocols();
    void BuildDescription();
};

class CBcdPdf417Page {
public:
    int Row = 0, Col = 0, Eccl = 0, RowAuto = 0, ColAuto = 0, EcclAuto = 0, Truncate = 0;
    int widthButton = 1;
    CString caption;
    // Each edit with its spin is enabled while its automatic box is clear.
    BOOL IsColEnabled() const { return !ColAuto; }
    BOOL IsRowEnabled() const { return !RowAuto; }
    BOOL IsLevelEnabled() const { return !EcclAuto; }
    // 0, or the control id whose number lies outside its range.
    UINT Validate() const;
};

class CBcdQrcodePage {
public:
    int Model = 1, Level = 1, CellSize = 4;
    int SeparateFlag = 0;
    BOOL separators[6] = {}; // bits 0x01 0x02 0x04 0x08 0x10 0x20
    CString SeparateChar;
    int JointFlag = 0, JointData = 16, JointAuto = 0, JointSpace = 2;
    CString caption;
    BOOL AreSeparatorsEnabled() const { return SeparateFlag; }
    BOOL IsJointGroupEnabled() const { return JointFlag; }
    BOOL IsJointCountEnabled() const { return JointFlag && !JointAuto; }
    // 0, or message 9526 when separation by the user's string is ticked and it is empty.
    UINT Validate() const;
};

// One-call registration of the barcode's sheet with the editor's object property sheet:
// the runner shows the pages (data, protocol and the protocol's options page, with the
// common position page) and answers TRUE after OK. Without one no sheet opens.
struct CBcdPages {
    CBcdDataPage* data;
    CBcdProtocolPage* protocol;
    CBcdSetupPage* setup;
    CBcdPdf417Page* pdf417;
    CBcdQrcodePage* qrcode;
};
using BcdSheetRunner = BOOL (*)(CBcdObj& object, const CString& caption, CBcdPages& pages);
void SetBcdSheetRunner(BcdSheetRunner runner);
BcdSheetRunner GetBcdSheetRunner();
