// The PDF417 entry points over zint: see zvpdf417.h.
#include "graphics/barcode/zvpdf417.h"

#include <zint.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {

struct SymbolDeleter {
    void operator()(zint_symbol* s) const { ZBarcode_Delete(s); }
};
using Symbol = std::unique_ptr<zint_symbol, SymbolDeleter>;

struct Settings {
    bool truncated = false;
    int level = 0;     // 0 = automatic
    int rows = 0;      // 0 = automatic
    int columns = 0;   // 0 = automatic
    double aspect = 0; // height / width; 0 = the encoder's own choice
};

// The library's state between its calls, as its interface has it: the settings the calls
// make for the next encoding, and the pattern text of the last encoded symbol.
Settings g_settings;
std::string g_pattern;

bool moduleSet(const zint_symbol& s, int row, int column) {
    return (s.encoded_data[row][column >> 3] >> (column & 7)) & 1;
}

Symbol encodeWith(const unsigned char* data, int length, int rows, int columns) {
    Symbol symbol(ZBarcode_Create());
    if (!symbol)
        return nullptr;
    symbol->symbology = g_settings.truncated ? BARCODE_PDF417COMP : BARCODE_PDF417;
    symbol->input_mode = DATA_MODE;
    symbol->option_1 = g_settings.level == 0 ? -1 : g_settings.level;
    symbol->option_2 = columns;
    symbol->option_3 = rows;
    if (ZBarcode_Encode(symbol.get(), data, length) >= ZINT_ERROR)
        return nullptr;
    return symbol;
}

// Rows are drawn three modules high, as the encoder's own raster does.
double symbolAspect(const zint_symbol& s) {
    return 3.0 * s.rows / s.width;
}

// What one encoding tells of the symbol's codeword count n (data, length descriptor and
// error correction, which the column count does not change): the encoder lays n codewords
// into ceil(n / columns) rows, at least 3, so the rows of one column count bound n; and the
// width less 17 modules a column is the start, stop and row indicator columns.
struct CodewordBounds {
    int low = 1, high = 928 * 2;
    int overhead = -1;
    void Learn(const zint_symbol& s, int columns) {
        if (s.rows > 3)
            low = std::max(low, (s.rows - 1) * columns + 1);
        high = std::min(high, s.rows * columns);
        overhead = s.width - 17 * columns;
    }
    // 1 when every n within the bounds puts `columns` at or below the aspect, 0 when none
    // does, -1 when the bounds leave it open.
    int Predict(int columns, double aspect) const {
        if (overhead < 0 || low > high)
            return -1;
        auto fits = [&](int n) {
            const int rows = std::max(3, (n + columns - 1) / columns);
            return rows <= 90 && 3.0 * rows / (17 * columns + overhead) <= aspect;
        };
        const bool a = fits(low), b = fits(high);
        if (a != b)
            return -1;
        // More codewords never give fewer rows: the answer at both ends holds between them.
        return a ? 1 : 0;
    }
    // TRUE when, for every n within the bounds, `columns` gives a symbol above the aspect
    // whose aspect is farther from it than `nearest`: that count is neither the one found
    // nor the one chosen, and need not be encoded.
    bool NeverNearer(int columns, double aspect, double nearest) const {
        if (overhead < 0 || low > high)
            return false;
        for (int n = low; n <= high; ++n) {
            const int rows = std::max(3, (n + columns - 1) / columns);
            if (rows > 90)
                continue;
            const double a = 3.0 * rows / (17 * columns + overhead);
            if (a <= aspect || std::fabs(a - aspect) <= std::fabs(nearest - aspect))
                return false;
        }
        return true;
    }
};

Symbol encode(const unsigned char* data, int length) {
    if (g_settings.aspect <= 0 || g_settings.rows != 0 || g_settings.columns != 0)
        return encodeWith(data, length, g_settings.rows, g_settings.columns);
    // The aspect falls as columns grow (fewer rows, wider rows), and a column count too
    // small for the data fails: the first count at or below the asked aspect is found by
    // halving, then it and the count before it are compared. Each encoding bounds the
    // symbol's codeword count, and halving steps whose answer the bounds already settle
    // are not encoded; the count found always is, and when it does not fit (or the count
    // before it, encoded unless the bounds rule it out, does) the halving runs again
    // encoding every step.
    const double target = g_settings.aspect;
    Symbol made[31];
    double aspects[31];
    bool tried[31] = {};
    CodewordBounds bounds;
    auto aspectAt = [&](int columns) {
        if (!tried[columns]) {
            tried[columns] = true;
            made[columns] = encodeWith(data, length, 0, columns);
            aspects[columns] = made[columns] ? symbolAspect(*made[columns]) : 1e9;
            if (made[columns])
                bounds.Learn(*made[columns], columns);
        }
        return aspects[columns];
    };
    auto search = [&](bool predict) {
        int lo = 1, hi = 30;
        while (lo < hi) {
            const int mid = (lo + hi) / 2;
            const int known = predict && !tried[mid] ? bounds.Predict(mid, target) : -1;
            const bool fits = known >= 0 ? known == 1 : aspectAt(mid) <= target;
            if (fits)
                hi = mid;
            else
                lo = mid + 1;
        }
        return lo;
    };
    // A first encoding at the count that an estimate of the codeword count gives (text
    // compaction, two characters a codeword, and the check codewords of the level): when
    // it is right, it is one of the two counts compared at the end anyway.
    {
        int level = g_settings.level;
        const int dataWords = (length + 1) / 2 + 1;
        if (level == 0)
            level = dataWords <= 40 ? 2 : dataWords <= 160 ? 3 : dataWords <= 320 ? 4 : 5;
        CodewordBounds guess;
        guess.low = guess.high = dataWords + (2 << level);
        guess.overhead = g_settings.truncated ? 35 : 69;
        int columns = 30;
        for (int c = 1; c <= 30; ++c)
            if (guess.Predict(c, target) == 1) {
                columns = c;
                break;
            }
        aspectAt(columns);
    }
    int lo = search(true);
    bool confirmed = aspectAt(lo) <= target || lo == 30;
    // The count before the one found is encoded unless the bounds show that it neither
    // fits the aspect nor comes nearer to it.
    bool beforeSettled = false;
    if (confirmed && lo > 1 && !tried[lo - 1] && made[lo])
        beforeSettled = bounds.NeverNearer(lo - 1, target, aspects[lo]);
    if (confirmed && lo > 1 && !beforeSettled)
        confirmed = aspectAt(lo - 1) > target;
    if (!confirmed) {
        lo = search(false);
        beforeSettled = false;
    }
    const double a = aspectAt(lo);
    if (lo > 1 && !beforeSettled) {
        const double b = aspectAt(lo - 1);
        if (made[lo - 1] && (!made[lo] || std::fabs(b - target) <= std::fabs(a - target)))
            return std::move(made[lo - 1]);
    }
    return std::move(made[lo]);
}

std::string patternText(const zint_symbol& s) {
    std::string text;
    text.reserve(size_t(s.rows) * size_t(s.width + 2));
    for (int row = 0; row < s.rows; ++row) {
        int column = 0;
        bool bar = true;
        while (column < s.width) {
            int run = 0;
            while (column < s.width && moduleSet(s, row, column) == bar && run < 9) {
                ++run;
                ++column;
            }
            text.push_back(static_cast<char>('0' + run)); // a 0 run keeps bar and space alternating
            bar = !bar;
        }
        text += "\r\n";
    }
    return text;
}

} // namespace

ZVPDF417_API int PDFSetDefaults(void) {
    g_settings = Settings{};
    g_pattern.clear();
    return 0;
}

ZVPDF417_API int PDFSetSymbolStyle(int truncated) {
    if (truncated != 0 && truncated != 1)
        return -1;
    g_settings.truncated = truncated == 1;
    return 0;
}

ZVPDF417_API int PDFSetECCLevel(int level) {
    if (level < 0 || level > 8)
        return -1;
    g_settings.level = level;
    return 0;
}

ZVPDF417_API int PDFSetDimType(int type) {
    return type == 0 ? 0 : -1;
}

ZVPDF417_API int PDFSetRowCol(int rows, int columns) {
    if ((rows != 0 && (rows < 3 || rows > 90)) || columns < 0 || columns > 30)
        return -1;
    g_settings.rows = rows;
    g_settings.columns = columns;
    g_settings.aspect = 0;
    return 0;
}

ZVPDF417_API int PDFSetAspect(const char* aspect) {
    int height = 0;
    int width = 0;
    char end = 0;
    if (!aspect || std::sscanf(aspect, "%d:%d%c", &height, &width, &end) != 2 || height < 1 ||
        height > 99 || width < 1 || width > 99)
        return -1;
    g_settings.aspect = static_cast<double>(height) / width;
    g_settings.rows = 0;
    g_settings.columns = 0;
    return 0;
}

ZVPDF417_API int MakeMemoryObject(PdfMemoryObject* object, int kind, char* buffer, int capacity) {
    if (!object || (kind != PdfMemoryInput && kind != PdfMemoryOutput) || !buffer || capacity < 0)
        return -1;
    object->buffer = buffer;
    object->length = kind == PdfMemoryInput ? capacity : 0;
    object->capacity = capacity;
    object->kind = kind;
    return 0;
}

ZVPDF417_API int PDFOutputAsPatterns(int, int) {
    return 0;
}

ZVPDF417_API int PDFEncode(PdfMemoryObject* input, int length) {
    g_pattern.clear();
    if (!input || input->kind != PdfMemoryInput || !input->buffer || length <= 0 ||
        length > input->capacity)
        return -1;
    Symbol symbol = encode(reinterpret_cast<const unsigned char*>(input->buffer), length);
    if (!symbol)
        return -1;
    g_pattern = patternText(*symbol);
    return symbol->rows;
}

ZVPDF417_API int PDFMakeImage(PdfMemoryObject* output, int) {
    if (!output || output->kind != PdfMemoryOutput || !output->buffer || g_pattern.empty())
        return 1;
    if (g_pattern.size() > static_cast<size_t>(output->capacity))
        return 2;
    std::memcpy(output->buffer, g_pattern.data(), g_pattern.size());
    output->length = static_cast<int32_t>(g_pattern.size());
    return 0;
}
