// The three settings blocks of a barcode: the linear symbologies' block, PDF417's and
// QR Code's. Every barcode object carries one of each and so does the barcode defaults
// holder, which reads them from and writes them to the editor's settings.
#pragma once

#include "platform/core/cstring.h"
#include "platform/core/wintypes.h"

class CArchive;

// Protocol numbers beyond the linear library's 0-12.
enum : int {
    BCD_PROTOCOL_CUSTOMER = 269,
    BCD_PROTOCOL_PDF417 = 782,
    BCD_PROTOCOL_QRCODE = 783,
    BCD_PROTOCOL_NONE = 255,
};

// Data lengths the 2D blocks accept, and the most bytes a QR message may have.
inline constexpr int kBcdPdf417MaxData = 5000;
inline constexpr int kBcdQrMaxData = 7366;

// Numbering markers of the data as typed.
inline constexpr char kBcdMarkOpen = char(0xD5);
inline constexpr char kBcdMarkClose = char(0xD6);

class CBcdSetup {
public:
    int StartStop = 0;
    int Protocol = BCD_PROTOCOL_NONE;
    int Length = 30;
    int Width = 1;
    int Ratio = 0;
    int Align = 1;
    int Char = 1;
    int CheckDigit = 0;
    int LengthAuto = 1;
    int Height = 720;
    int Reserved = 0;

    bool operator==(const CBcdSetup&) const = default;

    void LoadSettings();
    void SaveSettings() const;
    // The nine stored values: Height and the eleventh int are not stored.
    void Serialize(CArchive& ar);
    // The built-in defaults except Height.
    void Reset();

    // Checks the data of a linear protocol (or the customer barcode) and gives what is to
    // be encoded; nonzero when acceptable.
    static int CheckData(int protocol, const CString& data, CString& out, int lengthTest,
                         int alternativeMarkers, BOOL mergeLinked, int startStop);
    static BOOL CheckDataLength(int protocol, int length);
};

class CBcdPdf417 {
public:
    int Row = 90;
    int Col = 30;
    int Eccl = 1;
    int RowAuto = 1;
    int ColAuto = 1;
    int EcclAuto = 1;
    int Truncate = 0;
    int Width = 4;
    int Aspect = 2;
    int Reserved[5] = {};

    bool operator==(const CBcdPdf417&) const = default;

    void LoadSettings();
    void SaveSettings() const;
    void Serialize(CArchive& ar);
    static BOOL CheckData(int protocol, const CString& data, CString& out, int lengthTest);
    static BOOL CheckDataLength(int protocol, int length);
};

class CBcdQrcode {
public:
    int Model = 1;
    int Level = 1;
    int Reserved = 4;
    int Mask = -1;
    int CellSize = 4;
    int SeparateFlag = 0;
    int SeparateKind = 17;
    CString SeparateChar;
    int JointFlag = 0;
    int JointData = 16;
    int JointAuto = 0;
    int JointSpace = 2;

    bool operator==(const CBcdQrcode&) const = default;

    void LoadSettings();
    void SaveSettings() const;
    void Serialize(CArchive& ar);
    static BOOL CheckData(int protocol, const CString& data, CString& out, int lengthTest);
    static BOOL CheckDataLength(int protocol, int length);
};

// The data length a 2D block tests: the bytes less 4 for every "[>" of a marked range.
int BcdLengthWithoutMarkers(const CString& data);
