// Public interface of the PDF417 library libzvpdf417.so, the 2D symbol library's
// PDF417 entry points. The barcode panel probes for the library by calling
// PDFSetDefaults and resolves every entry point by name, so the exports are plain C.
//
// Use: PDFSetDefaults, then the settings calls, MakeMemoryObject over the input data
// (kind 1) and over the caller's output buffer (kind 2), PDFOutputAsPatterns,
// PDFEncode with the input, PDFMakeImage with the output. The symbol is encoded by
// zint. The settings and the last encoded symbol are the library's own state: one
// caller at a time.
//
// The output is text: one line per row ended by CR LF; each digit is the width in
// modules of the next run, runs alternating bar and space from a bar.
#pragma once
#include <cstddef>
#include <cstdint>

#if defined(ZVPDF417_BUILDING)
#define ZVPDF417_API extern "C" __attribute__((visibility("default")))
#else
#define ZVPDF417_API extern "C"
#endif

enum PdfMemoryKind : int32_t { PdfMemoryInput = 1, PdfMemoryOutput = 2 };

// A buffer owned by the caller. For output, `length` receives the bytes written.
struct PdfMemoryObject {
    char* buffer;
    int32_t length;
    int32_t capacity;
    int32_t kind;
};

// Back to the defaults: full symbol, automatic level, rows and columns chosen by the
// encoder. Returns 0.
ZVPDF417_API int PDFSetDefaults(void);
// 1 = truncated (compact) symbol, 0 = full. Returns 0, or -1 for another value.
ZVPDF417_API int PDFSetSymbolStyle(int truncated);
// 0 = automatic, 1-8 = that error correction level. Returns 0, or -1 out of range.
ZVPDF417_API int PDFSetECCLevel(int level);
// 0 = rows and columns as given by PDFSetRowCol. Returns 0, or -1 for another value.
ZVPDF417_API int PDFSetDimType(int type);
// rows 3-90 or 0 (automatic), data columns 1-30 or 0 (automatic); when the data needs
// more room than the rows give, the encoder adds rows. Returns 0 or -1.
ZVPDF417_API int PDFSetRowCol(int rows, int columns);
// Height to width of the symbol as "h:w" (both 1-99) when rows and columns are
// automatic; the encoder picks the column count closest to it. Returns 0 or -1.
ZVPDF417_API int PDFSetAspect(const char* aspect);
// Fills object over buffer (capacity bytes; for input the data length). Returns 0 or -1.
ZVPDF417_API int MakeMemoryObject(PdfMemoryObject* object, int kind, char* buffer, int capacity);
// Patterns are the only output form; both arguments are reserved (0). Returns 0.
ZVPDF417_API int PDFOutputAsPatterns(int reserved1, int reserved2);
// Encodes length bytes of input. Returns the row count, or a negative value on failure.
ZVPDF417_API int PDFEncode(PdfMemoryObject* input, int length);
// Writes the last encoded symbol's pattern text; flags reserved (0). Returns 0, or
// nonzero when there is no symbol or the text does not fit the output's capacity.
ZVPDF417_API int PDFMakeImage(PdfMemoryObject* output, int flags);
