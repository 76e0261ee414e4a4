/*
 * Holds the stored defaults of the three barcode kinds and checks typed data against their rules.
 * Settings are loaded and saved through one table per block, while Serialize writes and reads the
 * values in a fixed order without names, so both of its branches must change together. The linear
 * checks go through the one panel to the linear library; PDF417 and QR Code data are only measured
 * against a maximum length here. Numbering markers do not count towards the lengths tested in this
 * code.
 */
#include "graphics/barcode/bcdsettings.h"

#include "graphics/barcode/bcdpanel.h"
#include "platform/core/archive.h"
#include "platform/core/editor_services.h"

#include <cstring>

namespace {
constexpr LPCTSTR kLinearSection = "Objects\\Barcode\\Barcode";
constexpr LPCTSTR kPdf417Section = "Objects\\Barcode\\PDF417";
constexpr LPCTSTR kQrSection = "Objects\\Barcode\\QRCODE";
constexpr int kMaxSeparateChar = 30;

// One stored setting of a block: its value name and the member it fills, either a number
// with its default or a text. A block's table drives both its load and its save.
template <class Block> struct StoredField {
    // Each row must set either `number` or `text`: the load and save loops take a row without a
    // number as a text. `fallback` is used for numbers only.
    LPCTSTR name;
    int Block::*number = nullptr;
    int fallback = 0;
    CString Block::*text = nullptr;
};

template <class Block, std::size_t N>
void LoadFields(Block& block, LPCTSTR section, const StoredField<Block> (&fields)[N]) {
    CEditorServices& p = EditorServices();
    for (const StoredField<Block>& f : fields) {
        // A number missing from the store gets the row's fallback, whereas a text is asked for
        // without a default.
        if (f.number)
            block.*f.number = p.GetInt(section, f.name, f.fallback);
        else
            block.*f.text = p.GetString(section, f.name);
    }
}

template <class Block, std::size_t N>
void SaveFields(const Block& block, LPCTSTR section, const StoredField<Block> (&fields)[N]) {
    CEditorServices& p = EditorServices();
    for (const StoredField<Block>& f : fields) {
        if (f.number)
            p.WriteInt(section, f.name, block.*f.number);
        else
            p.WriteString(section, f.name, block.*f.text);
    }
}

// The names are the keys of the stored settings, so renaming one loses the user's value. The
// fallbacks repeat the values of Reset except for Protocol, where 255 stands until
// ValidateDefaults has tested it, and Height, which Reset does not touch.
const StoredField<CBcdSetup> kLinearFields[] = {
    {"Protocol", &CBcdSetup::Protocol, 255},   {"Length", &CBcdSetup::Length, 30},
    {"Width", &CBcdSetup::Width, 1},           {"Ratio", &CBcdSetup::Ratio, 0},
    {"Align", &CBcdSetup::Align, 1},           {"Char", &CBcdSetup::Char, 1},
    {"CheckDigit", &CBcdSetup::CheckDigit, 0}, {"LengthAuto", &CBcdSetup::LengthAuto, 1},
    {"Height", &CBcdSetup::Height, 720},       {"StartStop", &CBcdSetup::StartStop, 0},
};

const StoredField<CBcdPdf417> kPdf417Fields[] = {
    {"Row", &CBcdPdf417::Row, 90},          {"Col", &CBcdPdf417::Col, 30},
    {"Eccl", &CBcdPdf417::Eccl, 1},         {"RowAuto", &CBcdPdf417::RowAuto, 1},
    {"ColAuto", &CBcdPdf417::ColAuto, 1},   {"EcclAuto", &CBcdPdf417::EcclAuto, 1},
    {"Truncate", &CBcdPdf417::Truncate, 0}, {"Width", &CBcdPdf417::Width, 4},
    {"Aspect", &CBcdPdf417::Aspect, 2},
};

// Reserved and Mask have no row, so LoadSettings sets them itself.
const StoredField<CBcdQrcode> kQrFields[] = {
    {"Model", &CBcdQrcode::Model, 1},
    {"Level", &CBcdQrcode::Level, 1},
    {"CellSize", &CBcdQrcode::CellSize, 4},
    {"SeparateFlag", &CBcdQrcode::SeparateFlag, 0},
    {"SeparateKind", &CBcdQrcode::SeparateKind, 17},
    {"SeparateChar", nullptr, 0, &CBcdQrcode::SeparateChar},
    {"JointFlag", &CBcdQrcode::JointFlag, 0},
    {"JointData", &CBcdQrcode::JointData, 16},
    {"JointAuto", &CBcdQrcode::JointAuto, 0},
    {"JointSpace", &CBcdQrcode::JointSpace, 2},
};

} // namespace

// Counts the opening markers only and takes off four bytes for each, two for the opening and two
// for its closing marker. A text of 8 bytes with one "[>" thus has length 4. The markers must
// therefore stand in whole pairs.
int BcdLengthWithoutMarkers(const CString& data) {
    const std::string& s = data.str();
    int markers = 0;
    for (size_t at = s.find("[>"); at != std::string::npos; at = s.find("[>", at + 2))
        ++markers;
    return int(s.size()) - 4 * markers;
}

// ------------------------------------------------------------------ linear block

void CBcdSetup::Reset() {
    // Height is left as it is, so a reset by ValidateDefaults keeps the height that was loaded.
    StartStop = 0;
    Protocol = 0;
    Length = 30;
    Width = 1;
    Ratio = 0;
    Align = 1;
    Char = 1;
    CheckDigit = 0;
    LengthAuto = 1;
    Reserved = 0;
}

void CBcdSetup::LoadSettings() {
    LoadFields(*this, kLinearSection, kLinearFields);
    Reserved = 0;
}

void CBcdSetup::SaveSettings() const {
    SaveFields(*this, kLinearSection, kLinearFields);
}

void CBcdSetup::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        // StartStop travels in the upper half of the ninth value: 2 is written as 0x00020000 and
        // comes back as 2 after the shift by 16. Height and Reserved are not part of the stream.
        ar << DWORD(Protocol) << DWORD(Length) << DWORD(Width) << DWORD(Ratio) << DWORD(Align)
           << DWORD(Char) << DWORD(CheckDigit) << DWORD(LengthAuto) << (DWORD(StartStop) << 16);
    } else {
        DWORD v[9];
        for (DWORD& x : v)
            ar >> x;
        Protocol = int(v[0]);
        Length = int(v[1]);
        Width = int(v[2]);
        Ratio = int(v[3]);
        Align = int(v[4]);
        Char = int(v[5]);
        CheckDigit = int(v[6]);
        LengthAuto = int(v[7]);
        StartStop = int(v[8] >> 16);
    }
}

// Customer data has a fixed range of 1 to 99; any other protocol is put to the library, and
// without a panel the answer is FALSE.
BOOL CBcdSetup::CheckDataLength(int protocol, int length) {
    if (protocol == BCD_PROTOCOL_CUSTOMER)
        return length >= 1 && length <= 99;
    CBcdPanel* panel = CBcdPanel::Get();
    return panel && panel->LinCheckDataLength(protocol, length) != 0;
}

// Returns the check's result and puts the checked text in `out`. `data` and `out` must be
// different objects, since `out` is emptied before `data` is read.
int CBcdSetup::CheckData(int protocol, const CString& data, CString& out, int lengthTest,
                         int alternativeMarkers, BOOL mergeLinked, int startStop) {
    out.Empty();
    if (protocol == BCD_PROTOCOL_CUSTOMER) {
        // Customer data is passed on unchanged, markers included, and only its length can make the
        // check fail.
        out = data;
        if (lengthTest)
            return CheckDataLength(protocol, BcdLengthWithoutMarkers(data));
        return 1;
    }
    std::string in = data.str();
    // Only protocol 6 with a start/stop choice of 1 to 4 gets letters added at both ends; any
    // other choice leaves the data as typed.
    const bool wrap = protocol == 6 && startStop >= 1 && startStop <= 4;
    if (wrap) {
        if (!mergeLinked) {
            // Takes out start/stop letters already typed, so that they do not appear beside the
            // added ones. With choice 2, "A123" becomes "123" and then "B123B". The test for 0 is
            // needed because strchr also finds the terminating zero, which would drop such bytes.
            std::string kept;
            for (char c : in)
                if (!std::strchr("AaBbCcDd", c) || c == 0)
                    kept += c;
            in = kept;
        }
        // Choices 1 to 4 give the letters A to D.
        const char letter = char('A' + startStop - 1);
        in = letter + in + letter;
    }
    CBcdPanel* panel = CBcdPanel::Get();
    // One byte longer than the library's output, so there is always room for the closing zero.
    char buffer[kBcdCheckOutSize + 1] = {};
    const int result =
        panel ? panel->LinCheckData(protocol, in.c_str(), buffer, lengthTest, alternativeMarkers)
              : 0;
    buffer[kBcdCheckOutSize] = 0; // the library writes at most its 100 bytes
    std::string o(buffer, strnlen(buffer, kBcdCheckOutSize));
    // Removes the two added letters again, so that the caller gets its data without them. The
    // second test covers a result of a single byte, which is already empty after the first step.
    if (wrap) {
        if (!o.empty())
            o.erase(0, 1);
        if (!o.empty())
            o.pop_back();
    }
    out.str() = o;
    return result;
}

// ------------------------------------------------------------------ PDF417 block

void CBcdPdf417::LoadSettings() {
    LoadFields(*this, kPdf417Section, kPdf417Fields);
    for (int& r : Reserved)
        r = 0;
}

void CBcdPdf417::SaveSettings() const {
    SaveFields(*this, kPdf417Section, kPdf417Fields);
}

void CBcdPdf417::Serialize(CArchive& ar) {
    // One list of addresses serves both writing and reading, which keeps the two orders the same.
    // Col comes before Row here, unlike in the settings table. The list's length must match the 14
    // values read below.
    int* order[] = {&Col,         &Row,         &Eccl,        &ColAuto,    &RowAuto,
                    &EcclAuto,    &Truncate,    &Width,       &Aspect,     &Reserved[0],
                    &Reserved[1], &Reserved[2], &Reserved[3], &Reserved[4]};
    if (ar.IsStoring()) {
        for (int* v : order)
            ar << DWORD(*v);
    } else {
        DWORD v[14];
        for (DWORD& x : v)
            ar >> x;
        for (int i = 0; i < 14; ++i)
            *order[i] = int(v[i]);
    }
}

BOOL CBcdPdf417::CheckDataLength(int, int length) {
    return length >= 1 && length <= kBcdPdf417MaxData;
}

// `out` receives the data unchanged; without a length test the check always succeeds.
BOOL CBcdPdf417::CheckData(int protocol, const CString& data, CString& out, int lengthTest) {
    out = data;
    return !lengthTest || CheckDataLength(protocol, BcdLengthWithoutMarkers(data));
}

// ------------------------------------------------------------------ QR Code block

void CBcdQrcode::LoadSettings() {
    LoadFields(*this, kQrSection, kQrFields);
    // The stored text may be longer than the limit, so it is cut to its first 30.
    if (SeparateChar.GetLength() > kMaxSeparateChar)
        SeparateChar = SeparateChar.Left(kMaxSeparateChar);
    Reserved = 4;
    Mask = -1;
}

void CBcdQrcode::SaveSettings() const {
    SaveFields(*this, kQrSection, kQrFields);
}

void CBcdQrcode::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        // Negative numbers survive the conversion: a Mask of -1 is written as 0xFFFFFFFF and read
        // back as -1.
        ar << DWORD(Model) << DWORD(Level) << DWORD(Reserved) << DWORD(Mask) << DWORD(CellSize)
           << DWORD(SeparateFlag) << DWORD(SeparateKind);
        ar << SeparateChar;
        ar << DWORD(JointFlag) << DWORD(JointData) << DWORD(JointAuto) << DWORD(JointSpace);
    } else {
        // The text stands between the two groups of numbers, so it has to be read between them.
        // Everything goes into local variables first, and the members change only after the last
        // value has been read.
        DWORD a[7], b[4];
        CString sep;
        for (DWORD& x : a)
            ar >> x;
        ar >> sep;
        for (DWORD& x : b)
            ar >> x;
        Model = int(a[0]);
        Level = int(a[1]);
        Reserved = int(a[2]);
        Mask = int(a[3]);
        CellSize = int(a[4]);
        SeparateFlag = int(a[5]);
        SeparateKind = int(a[6]);
        SeparateChar = sep;
        JointFlag = int(b[0]);
        JointData = int(b[1]);
        JointAuto = int(b[2]);
        JointSpace = int(b[3]);
    }
}

BOOL CBcdQrcode::CheckDataLength(int, int length) {
    return length >= 1 && length <= kBcdQrMaxData;
}

// Works like the PDF417 check but with the QR Code maximum; the length is taken without markers,
// although `out` keeps them.
BOOL CBcdQrcode::CheckData(int protocol, const CString& data, CString& out, int lengthTest) {
    out = data;
    return !lengthTest || CheckDataLength(protocol, BcdLengthWithoutMarkers(data));
}
