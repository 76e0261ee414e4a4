// Public interface of the linear barcode library libzvlinear.so.
//
// The barcode panel loads the library at run time and resolves every entry point by
// name, so the exports are plain C functions. The symbols themselves are encoded by
// zint; this library picks the symbology for each protocol number, checks the data,
// and turns zint's modules into printer dots (1 dot = 1/180 inch) for the caller's
// fixed record.
//
// Protocols and their symbologies:
//
// | protocol | symbology                 | data                          | check digit       |
// |----------|---------------------------|-------------------------------|-------------------|
// | 0        | Code 39                   | 1-30 of 0-9 A-Z - . space $/+% | optional, mod 43 |
// | 1        | Industrial 2 of 5         | 1-30 digits                   | optional, mod 10  |
// | 2        | UPC-A                     | 11 digits                     | always (12th)     |
// | 3        | UPC-E (number system 0)   | 6 digits                      | always            |
// | 4        | EAN-13                    | 12 digits                     | always (13th)     |
// | 5        | EAN-8                     | 7 digits                      | always (8th)      |
// | 6        | Codabar                   | 3-30, A-D at both ends, 0-9 -$:/.+ between | optional,
// mod 16 | | 7        | Code 128 (automatic sets) | 1-30 bytes 0x01-0xFF          | always (mod
// 103)  | | 8        | GS1-128                   | 1-30, AIs in parentheses "(01)..." | always | |
// 9        | POSTNET                   | 5, 9 or 11 digits             | always            | | 10
// | Interleaved 2 of 5        | 3-15 digits, odd count        | optional, mod 10  | | 11       |
// EAN-13 with 2-digit add-on| 12 + 2 digits                 | always            | | 12       |
// EAN-13 with 5-digit add-on| 12 + 5 digits                 | always            |
//
// Module widths: width index 0, 1, 2 gives a narrow module of 2, 3 or 4 dots. Code 39,
// Industrial 2 of 5, Codabar and Interleaved 2 of 5 draw their wide elements at the
// record's ratio: 1 = 2.5:1, 2 = 2:1, any other value 3:1 (rounded to whole dots).
//
// Two drawing passes: with bit 0x80 set in `protocol`, Bcd_GetBarcode gives the second
// pattern: for UPC/EAN (2-5, 11, 12) the guard bars that reach below the digits (UPC-A
// also its first and last digit's bars); for POSTNET (9) the lower part of every bar,
// the first pass giving the upper part of the tall bars only.
//
// Human-readable text: UPC/EAN give one character per digit position including the
// check digit (for 11 and 12 the add-on digits follow the 13 main ones directly);
// Code 39 shows its "*" start/stop characters; the others show their data.
#pragma once
#include <cstddef>
#include <cstdint>

#if defined(ZVLINEAR_BUILDING)
#define ZVLINEAR_API extern "C" __attribute__((visibility("default")))
#else
#define ZVLINEAR_API extern "C"
#endif

inline constexpr int kBcdDataSize = 92; // data bytes plus the end byte
inline constexpr int kBcdMaxDataLength = 91;
inline constexpr int kBcdPatternBytes = 512;
inline constexpr int kBcdMaxDots = kBcdPatternBytes * 8;
inline constexpr int kBcdTextSize = 48;
inline constexpr int kBcdCheckOutSize = 100; // room of Bcd_CheckData's out buffer
inline constexpr uint16_t kBcdSecondPass = 0x80;

#pragma pack(push, 1)
// One record per barcode object, owned by the caller.
struct BcdBarcodeParam {
    uint16_t protocol;   // in; bit 0x80 asks for the second pass's pattern
    uint16_t widthIndex; // in: 0, 1, 2
    uint16_t checkDigit; // in: nonzero adds the optional check digit
    uint16_t ratio;      // in: 1 = wide:narrow 2.5, 2 = 2, others 3
    char data[kBcdDataSize];
    uint16_t dataLength;               // in
    uint8_t pattern[kBcdPatternBytes]; // out: dot k is bit (k & 7) of byte k >> 3, 1 = bar
    uint16_t dotCount;                 // out
    char text[kBcdTextSize];           // out: no end byte
    uint16_t textLength;               // out
};
#pragma pack(pop)

static_assert(sizeof(BcdBarcodeParam) == 666);
static_assert(offsetof(BcdBarcodeParam, protocol) == 0);
static_assert(offsetof(BcdBarcodeParam, widthIndex) == 2);
static_assert(offsetof(BcdBarcodeParam, checkDigit) == 4);
static_assert(offsetof(BcdBarcodeParam, ratio) == 6);
static_assert(offsetof(BcdBarcodeParam, data) == 8);
static_assert(offsetof(BcdBarcodeParam, dataLength) == 100);
static_assert(offsetof(BcdBarcodeParam, pattern) == 102);
static_assert(offsetof(BcdBarcodeParam, dotCount) == 614);
static_assert(offsetof(BcdBarcodeParam, text) == 616);
static_assert(offsetof(BcdBarcodeParam, textLength) == 664);

// Show commands and enable flags of the barcode pages' controls. Fields:
// 0 length-automatic box and spin, 1 check digit box, 2 ratio group, 3 characters box,
// 4 alignment group, 5 width group, 6 control-character palette, 7 start/stop letters
// (5 shown, 0 hidden); 8 length edit enabled, 9 spin enabled (left as the caller preset
// them for protocols of variable length, 0 for fixed lengths).
struct BcdControlParam {
    int32_t field[10];
};
static_assert(sizeof(BcdControlParam) == 40);

ZVLINEAR_API int Bcd_CheckProtocol(int protocol);
ZVLINEAR_API int Bcd_GetProtocolLimit(int protocol, int* minimum, int* maximum);
ZVLINEAR_API int Bcd_CheckDataLength(int protocol, int length);
// out must hold kBcdCheckOutSize bytes; it receives the data without numbering markers
// (0xD5 and 0xD6, or ">" and "<" with alternativeMarkers), cut to fit and always ended.
ZVLINEAR_API int Bcd_CheckData(int protocol, const char* data, char* out, int lengthTest,
                               int alternativeMarkers);
ZVLINEAR_API int Bcd_GetBarcode(BcdBarcodeParam* param);
ZVLINEAR_API int Bcd_GetControlParam(int protocol, BcdControlParam* out);
