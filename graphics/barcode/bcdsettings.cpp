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
} // namespace

int BcdLengthWithoutMarkers(const CString& data) {
    const std::string& s = data.str();
    int markers = 0;
    for (size_t at = s.find("[>"); at != std::string::npos; at = s.find("[>", at + 2))
        ++markers;
    return int(s.size()) - 4 * markers;
}

// ------------------------------------------------------------------ linear block

void CBcdSetup::Reset() {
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
    CEditorServices& p = EditorServices();
    Protocol = p.GetInt(kLinearSection, "Protocol", 255);
    Length = p.GetInt(kLinearSection, "Length", 30);
    Width = p.GetInt(kLinearSection, "Width", 1);
    Ratio = p.GetInt(kLinearSection, "Ratio", 0);
    Align = p.GetInt(kLinearSection, "Align", 1);
    Char = p.GetInt(kLinearSection, "Char", 1);
    CheckDigit = p.GetInt(kLinearSection, "CheckDigit", 0);
    LengthAuto = p.GetInt(kLinearSection, "LengthAuto", 1);
    Height = p.GetInt(kLinearSection, "Height", 720);
    StartStop = p.GetInt(kLinearSection, "StartStop", 0);
    Reserved = 0;
}

void CBcdSetup::SaveSettings() const {
    CEditorServices& p = EditorServices();
    p.WriteInt(kLinearSection, "Protocol", Protocol);
    p.WriteInt(kLinearSection, "Length", Length);
    p.WriteInt(kLinearSection, "Width", Width);
    p.WriteInt(kLinearSection, "Ratio", Ratio);
    p.WriteInt(kLinearSection, "Align", Align);
    p.WriteInt(kLinearSection, "Char", Char);
    p.WriteInt(kLinearSection, "CheckDigit", CheckDigit);
    p.WriteInt(kLinearSection, "LengthAuto", LengthAuto);
    p.WriteInt(kLinearSection, "Height", Height);
    p.WriteInt(kLinearSection, "StartStop", StartStop);
}

void CBcdSetup::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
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

BOOL CBcdSetup::CheckDataLength(int protocol, int length) {
    if (protocol == BCD_PROTOCOL_CUSTOMER)
        return length >= 1 && length <= 99;
    CBcdPanel* panel = CBcdPanel::Get();
    return panel && panel->LinCheckDataLength(protocol, length) != 0;
}

int CBcdSetup::CheckData(int protocol, const CString& data, CString& out, int lengthTest,
                         int alternativeMarkers, BOOL mergeLinked, int startStop) {
    out.Empty();
    if (protocol == BCD_PROTOCOL_CUSTOMER) {
        out = data;
        if (lengthTest)
            return CheckDataLength(protocol, BcdLengthWithoutMarkers(data));
        return 1;
    }
    std::string in = data.str();
    const bool wrap = protocol == 6 && startStop >= 1 && startStop <= 4;
    if (wrap) {
        if (!mergeLinked) {
            std::string kept;
            for (char c : in)
                if (!std::strchr("AaBbCcDd", c) || c == 0)
                    kept += c;
            in = kept;
        }
        const char letter = char('A' + startStop - 1);
        in = letter + in + letter;
    }
    CBcdPanel* panel = CBcdPanel::Get();
    char buffer[kBcdCheckOutSize + 1] = {};
    const int result =
        panel ? panel->LinCheckData(protocol, in.c_str(), buffer, lengthTest, alternativeMarkers)
              : 0;
    buffer[kBcdCheckOutSize] = 0; // the library writes at most its 100 bytes
    std::string o(buffer, strnlen(buffer, kBcdCheckOutSize));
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
    CEditorServices& p = EditorServices();
    Row = p.GetInt(kPdf417Section, "Row", 90);
    Col = p.GetInt(kPdf417Section, "Col", 30);
    Eccl = p.GetInt(kPdf417Section, "Eccl", 1);
    RowAuto = p.GetInt(kPdf417Section, "RowAuto", 1);
    ColAuto = p.GetInt(kPdf417Section, "ColAuto", 1);
    EcclAuto = p.GetInt(kPdf417Section, "EcclAuto", 1);
    Truncate = p.GetInt(kPdf417Section, "Truncate", 0);
    Width = p.GetInt(kPdf417Section, "Width", 4);
    Aspect = p.GetInt(kPdf417Section, "Aspect", 2);
    for (int& r : Reserved)
        r = 0;
}

void CBcdPdf417::SaveSettings() const {
    CEditorServices& p = EditorServices();
    p.WriteInt(kPdf417Section, "Row", Row);
    p.WriteInt(kPdf417Section, "Col", Col);
    p.WriteInt(kPdf417Section, "Eccl", Eccl);
    p.WriteInt(kPdf417Section, "RowAuto", RowAuto);
    p.WriteInt(kPdf417Section, "ColAuto", ColAuto);
    p.WriteInt(kPdf417Section, "EcclAuto", EcclAuto);
    p.WriteInt(kPdf417Section, "Truncate", Truncate);
    p.WriteInt(kPdf417Section, "Width", Width);
    p.WriteInt(kPdf417Section, "Aspect", Aspect);
}

void CBcdPdf417::Serialize(CArchive& ar) {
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

BOOL CBcdPdf417::CheckData(int protocol, const CString& data, CString& out, int lengthTest) {
    out = data;
    return !lengthTest || CheckDataLength(protocol, BcdLengthWithoutMarkers(data));
}

// ------------------------------------------------------------------ QR Code block

void CBcdQrcode::LoadSettings() {
    CEditorServices& p = EditorServices();
    Model = p.GetInt(kQrSection, "Model", 1);
    Level = p.GetInt(kQrSection, "Level", 1);
    CellSize = p.GetInt(kQrSection, "CellSize", 4);
    SeparateFlag = p.GetInt(kQrSection, "SeparateFlag", 0);
    SeparateKind = p.GetInt(kQrSection, "SeparateKind", 17);
    SeparateChar = p.GetString(kQrSection, "SeparateChar");
    if (SeparateChar.GetLength() > kMaxSeparateChar)
        SeparateChar = SeparateChar.Left(kMaxSeparateChar);
    JointFlag = p.GetInt(kQrSection, "JointFlag", 0);
    JointData = p.GetInt(kQrSection, "JointData", 16);
    JointAuto = p.GetInt(kQrSection, "JointAuto", 0);
    JointSpace = p.GetInt(kQrSection, "JointSpace", 2);
    Reserved = 4;
    Mask = -1;
}

void CBcdQrcode::SaveSettings() const {
    CEditorServices& p = EditorServices();
    p.WriteInt(kQrSection, "Model", Model);
    p.WriteInt(kQrSection, "Level", Level);
    p.WriteInt(kQrSection, "CellSize", CellSize);
    p.WriteInt(kQrSection, "SeparateFlag", SeparateFlag);
    p.WriteInt(kQrSection, "SeparateKind", SeparateKind);
    p.WriteString(kQrSection, "SeparateChar", SeparateChar);
    p.WriteInt(kQrSection, "JointFlag", JointFlag);
    p.WriteInt(kQrSection, "JointData", JointData);
    p.WriteInt(kQrSection, "JointAuto", JointAuto);
    p.WriteInt(kQrSection, "JointSpace", JointSpace);
}

void CBcdQrcode::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << DWORD(Model) << DWORD(Level) << DWORD(Reserved) << DWORD(Mask) << DWORD(CellSize)
           << DWORD(SeparateFlag) << DWORD(SeparateKind);
        ar << SeparateChar;
        ar << DWORD(JointFlag) << DWORD(JointData) << DWORD(JointAuto) << DWORD(JointSpace);
    } else {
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

BOOL CBcdQrcode::CheckData(int protocol, const CString& data, CString& out, int lengthTest) {
    out = data;
    return !lengthTest || CheckDataLength(protocol, BcdLengthWithoutMarkers(data));
}
