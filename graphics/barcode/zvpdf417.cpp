// The PDF417 entry points over zint: see zvpdf417.h.
#include "graphics/barcode/zvpdf417.h"

#include <zint.h>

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

Settings g_settings;
std::string g_pattern; // pattern text of the last encoded symbol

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

Symbol encode(const unsigned char* data, int length) {
    if (g_settings.aspect <= 0 || g_settings.rows != 0 || g_settings.columns != 0)
        return encodeWith(data, length, g_settings.rows, g_settings.columns);
    // The aspect falls as columns grow (fewer rows, wider rows), and a column count too
    // small for the data fails: the first count at or below the asked aspect is found by
    // halving, then it and the count before it are compared.
    auto aspectAt = [&](int columns, Symbol& out) {
        out = encodeWith(data, length, 0, columns);
        return out ? symbolAspect(*out) : 1e9;
    };
    int lo = 1, hi = 30;
    Symbol probe;
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (aspectAt(mid, probe) <= g_settings.aspect)
            hi = mid;
        else
            lo = mid + 1;
    }
    Symbol best, before;
    const double a = aspectAt(lo, best);
    if (lo > 1) {
        const double b = aspectAt(lo - 1, before);
        if (before &&
            (!best || std::fabs(b - g_settings.aspect) <= std::fabs(a - g_settings.aspect)))
            return before;
    }
    return best;
}

std::string patternText(const zint_symbol& s) {
    std::string text;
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
