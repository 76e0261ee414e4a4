// CTextObj: the multi-line text label object. Its characters live in runs (CZvString),
// each run one font; the characters are addressed by one index across all runs, and a
// carriage return (13) ends a line and is always the last character of its run.
#pragma once

#include "resources/zvuitext/zvuitext_ids.h"
#include "text/fontobj.h"
#include "text/zvstring.h"

#include <vector>

class CSelectText;

struct NUMBERRANGE {
    int32_t first; // index of the first character
    int32_t end;   // one past the last
};
static_assert(sizeof(NUMBERRANGE) == 8);

// One laid-out line: its runs and measures, in label units.
struct LINEMETRICS {
    int firstRun = 0, lastRun = 0;
    int inkLeft = 0;
    int inkRightBeyond = 0;
    int ascent = 0, descent = 0;
    int advance = 0;
};

class CTextObj : public CFontObj {
    DECLARE_SERIAL(CTextObj)
public:
    static constexpr WORD kArchiveVersion = 110;
    static constexpr UINT kSchema = 1;
    static constexpr WORD kCR = 13;

    CTextObj();
    explicit CTextObj(const CRect& position);
    ~CTextObj() override;
    CTextObj(const CTextObj&) = delete;
    CTextObj& operator=(const CTextObj&) = delete;

    void Serialize(CArchive& ar) override;
    void GetTypeName(CString& out) const override;
    DWORD GetAttrMask(DWORD mask) const override;
    CZvObj* Clone() const override;
    BOOL Query(int code, LPARAM argument, void* out) override;
    void GetText(CString& out) const override { GetText(out, FALSE); }
    void SetText(const CString& text, int insertAtSelection) override;
    BOOL SetMergeLink(CDBMergeField* field, LPARAM argument) override;
    void StepNumbering(int n) override;
    BOOL LoadAttrsFromPanel(DWORD mask, int which, CObject* source) override;
    BOOL SaveAttrsToPanel(DWORD mask, int which, CObject* panel) override;
    BOOL Offset(int dx, int dy) override;
    BOOL SetRotation(int angle) override;
    BOOL MoveTo(const RECT& rect) override;
    // A frame handle dragged to a point: as MoveTo, but the frame ends around the
    // laid-out text when the characters were rescaled.
    BOOL MoveHandleTo(int n, POINT point, int mode) override;
    void Draw(CDC* dc, UINT flags) override;
    BOOL ValidateFonts() override;
    // The object's own sheet (text and font pages in front of the common ones).
    BOOL OnEditProperties() override;

    void CopyBase(const CTextObj* source);
    BOOL CopyTextFrom(const CTextObj* source, BOOL fontDone);
    int GetLength() const { return m_nLength; }

    // ---- characters and runs
    WORD GetCharAt(int index) const;
    WORD GetCharAtOrZero(int index) const;
    void SetCharAt(int index, WORD ch);
    BOOL IsLineStart(int index) const;
    POSITION FindRunNode(int index) const;
    CZvString* GetRunAt(int index) const;
    int GetRunStart(POSITION run) const;
    BOOL IsFirstRunOfLine(POSITION run) const;
    BOOL IsLastRunOfLine(POSITION run) const;
    CZvString* NewRun() const;

    // ---- editing
    void InsertChar(WORD ch);
    BOOL DeleteChars(int n);
    void MergeRuns();
    BOOL FontsDiffer(const FONTREC& a, const FONTREC& b) const;
    BOOL FontDiffersAt(int index) const;
    void GetText(CString& out, BOOL selectionOnly) const;
    // The double-byte default becomes the current font; with makeDefault it also
    // becomes the shared default of new text.
    void UseMultiByteFont(BOOL makeDefault = TRUE);
    void SyncFontWithCaret();
    // The selection lives in the editing view's CSelectText while one edits the text.
    void LoadSelection();
    void SaveSelection();

    // ---- caret, selection and hit testing (label units; measured on the screen)
    // Keys the caret moves by (the virtual-key values).
    enum : UINT {
        kKeyEnd = 0x23,
        kKeyHome = 0x24,
        kKeyLeft = 0x25,
        kKeyUp = 0x26,
        kKeyRight = 0x27,
        kKeyDown = 0x28
    };
    // The caret bar before the caret index: position (top-left) and size.
    void GetCaretRect(CSize& size, CPoint& pos);
    // The caret index at a label point.
    int CharFromPoint(int x, int y);
    // Moves the caret by an editing key; with shift the selection follows. The new caret.
    int MoveCaretByKey(UINT key, BOOL shift, BOOL ctrl);
    // Caret, anchor and end at the index (limited to the text).
    void SetCaretPos(int index);
    void CollapseSelection();
    // Anchor at first, end and caret at end, each limited to the text.
    void SelectRange(int first, int end);
    void ExtendSelectionTo(POINT point);
    // Inverts the character boxes between two indexes on the context.
    void InvertRange(CDC* dc, int i, int j) const;
    // The start of the caret's line and the index of its CR (or the end).
    int LineStartBefore(int index) const;
    int LineEndAfter(int index) const;
    // ---- attributes, frame and writing direction
    // Font (0x100), colour (8) and text-layout (0x200) groups on the selection while
    // the text is edited, else on all characters.
    void ApplyAttrsToRange(DWORD mask, int which, CObject* source);
    // Direction choice: 0 horizontal, 1 vertical at 0 or 180, 2 vertical at 90 or 270; -1 none.
    static int GetOrientationChoice(int rotation, int orientation);
    // TRUE when the rotation or the orientation changed.
    static BOOL ApplyOrientationChoice(int choice, int& rotation, int& orientation);
    // Every run takes the writing direction, the pitch and the rotation.
    void SyncRunsWithLayout(BOOL withRotation);
    // With text option 1, a text that no longer fits its frame is scaled to it.
    void CheckFrameFit();
    // The text page of the property sheet, both ways.
    void ExchangeTextPage(class CTextPageModel& page, BOOL save);

    // ---- older format
    UINT ImportOld(CFile* file, UINT version, const LegacyLayoutRecord* layout) override;

    // ---- clipboard
    // The selection as plain text (CR LF line ends) and as a "ZV_NativeText" payload
    // (nativetext.h); FALSE, both empty, for an empty selection.
    BOOL CopySelection(CString& plain, std::vector<BYTE>& native);
    // Inserts at the selection: the native payload when it holds characters (each
    // keeps its font), else the plain text. FALSE, nothing changed, when neither does.
    BOOL PasteText(const BYTE* native, size_t nativeSize, const CString* plain);

    // The font takes the smaller side of the label as its size and becomes the default.
    void FitFontToLabel(const RECT& label);

    // ---- numbering
    void ToggleNumberingRange();
    // The dotted frames of the ranges, one box per line piece, with the marker.
    void DrawNumberingFrames(CDC* dc);
    // The box of one line's piece of a range from `from` (up to `to`) and the number
    // of characters it covers; an empty box for a piece that starts with CR.
    int GetRangeLineBox(CDC* dc, CRect& box, int from, int to);
    // One counting step of one character (+1 or -1); the carry (0 or the direction).
    int StepChar(int index, int direction);
    // The numbering characters: double-byte zero, nine, A, Z, a, z, blank.
    struct CharClass {
        WORD zero, nine, upperA, upperZ, lowerA, lowerZ, blank;
    };
    static CharClass s_charClass;
    static WORD LoadCharClass(UINT id);
    // The table, read from the user-interface strings when it is still
    // empty; every object that counts (texts and barcodes) counts by it.
    static const CharClass& NumberingChars();

    // ---- layout
    void RecalcLayout(BOOL applyRect, UINT anchor);
    void AnchorFrame(int w, int h);
    int EffectiveAngle() const;

    int m_nLinePitch = 0;
    int m_nCharPitch = 0;
    int m_nOrientation = 0;
    int m_nReserved = 0;
    int m_nHAlign = 0;
    int m_nVAlign = 0;
    int m_nCaret = 0;
    int m_nLength = 0;
    int m_nSelAnchor = 0;
    int m_nSelEnd = 0;
    BOOL m_bInEdit = FALSE;
    std::vector<NUMBERRANGE> m_ranges;
    CObList m_runs{10};
    CRect m_rcText;
    int m_nTextOption = 0;
    BOOL m_bQuarterTurn = FALSE;
    BOOL m_bNewText = TRUE;
    CSelectText* m_pSelect = nullptr;
    std::vector<LINEMETRICS> m_lines;

private:
    void InitTextFields();
    void DeleteRuns();
    void DropEmptyRuns();
    // Brings a loaded text back to the rules editing relies on.
    void RepairLoaded();
    // MoveTo and MoveHandleTo.
    BOOL Reframe(const RECT& rect, BOOL byHandle);
    CZvString* Run(POSITION p) const { return static_cast<CZvString*>(m_runs.GetAt(p)); }
    // The run that holds the caret bar before character index (the last run for an index
    // past them all) and its first index; null without runs.
    POSITION CaretRun(int index, int& runStart) const;

    // The steps of ImportOld: the body's settings (returns the stored text length),
    // then the runs and the numbering ranges of the blocks that follow it.
    struct OldText;
    int ApplyOldBody(BYTE flags, const BYTE* body, UINT version);
    void MakeOldRuns(const OldText& old);
    void MakeOldRanges(const OldText& old);
};
