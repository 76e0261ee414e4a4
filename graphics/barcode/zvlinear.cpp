// The linear barcode library over zint: see zvlinear.h for the protocol mapping.
#include "graphics/barcode/zvlinear.h"

#include <zint.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// The values index kProtocols, so both orders must stay the same. kProtocolCount is the table size
// and the upper bound that validProtocol tests.
enum Protocol {
    kCode39 = 0,
    kIndustrial25 = 1,
    kUpcA = 2,
    kUpcE = 3,
    kEan13 = 4,
    kEan8 = 5,
    kCodabar = 6,
    kCode128 = 7,
    kGs1128 = 8,
    kPostnet = 9,
    kInterleaved25 = 10,
    kEan13Addon2 = 11,
    kEan13Addon5 = 12,
    kProtocolCount = 13
};

// The row of rules and zint settings for one protocol. minimum and maximum count the data as the
// user gives it, without a computed check digit. twoPass marks the protocols for which
// Bcd_GetBarcode accepts the second-pass bit.
struct ProtocolInfo {
    int symbology;
    int minimum;
    int maximum;
    bool hasRatio;      // wide and narrow elements
    bool optionalCheck; // the check digit is the user's choice
    bool twoPass;
};

// BARCODE_EANX serves four protocols: zint tells EAN-13 from EAN-8 by the number of digits, so the
// exact lengths here decide which symbol comes out. The twoPass rows all have hasRatio false, and
// modulesForPass depends on that.
constexpr ProtocolInfo kProtocols[kProtocolCount] = {
    {BARCODE_CODE39, 1, 30, true, true, false},    {BARCODE_C25IND, 1, 30, true, true, false},
    {BARCODE_UPCA, 11, 11, false, false, true},    {BARCODE_UPCE, 6, 6, false, false, true},
    {BARCODE_EANX, 12, 12, false, false, true},    {BARCODE_EANX, 7, 7, false, false, true},
    {BARCODE_CODABAR, 3, 30, true, true, false},   {BARCODE_CODE128, 1, 30, false, false, false},
    {BARCODE_GS1_128, 1, 30, false, false, false}, {BARCODE_POSTNET, 5, 11, false, false, true},
    {BARCODE_C25INTER, 3, 15, true, true, false},  {BARCODE_EANX, 14, 14, false, false, true},
    {BARCODE_EANX, 17, 17, false, false, true},
};

bool validProtocol(int protocol) {
    return protocol >= 0 && protocol < kProtocolCount;
}

// Indexes the table directly, so the protocol must have passed validProtocol. The range is tested
// first, then the gaps inside it: POSTNET refuses 6 although it lies within 5 to 11, and
// Interleaved 2 of 5 refuses 4.
bool lengthAllowed(int protocol, int length) {
    const ProtocolInfo& info = kProtocols[protocol];
    if (length < info.minimum || length > info.maximum)
        return false;
    if (protocol == kPostnet)
        return length == 5 || length == 9 || length == 11;
    if (protocol == kInterleaved25)
        return length % 2 == 1; // the check digit makes the pair count whole
    return true;
}

bool isDigit(unsigned char c) {
    return c >= '0' && c <= '9';
}

// Judges characters only, not length. Empty data would pass the all_of tests, so callers must
// refuse it beforehand.
bool charsetAllowed(int protocol, const std::string& data) {
    auto all = [&](auto pred) {
        return std::all_of(data.begin(), data.end(),
                           [&](char c) { return pred(static_cast<unsigned char>(c)); });
    };
    switch (protocol) {
    case kCode39:
        // Lower case is refused, not converted. strchr also matches its string's end byte, so data
        // must hold no zero byte; both callers take their data from before the first one.
        return all([](unsigned char c) {
            return isDigit(c) || (c >= 'A' && c <= 'Z') || std::strchr("-. $/+%", c) != nullptr;
        });
    case kCodabar: {
        // The size test must come first: front, back and the shortened range below need two
        // characters.
        if (data.size() < 2)
            return false;
        auto isStartStop = [](unsigned char c) { return c >= 'A' && c <= 'D'; };
        if (!isStartStop(data.front()) || !isStartStop(data.back()))
            return false;
        return std::all_of(data.begin() + 1, data.end() - 1, [](char ch) {
            auto c = static_cast<unsigned char>(ch);
            return isDigit(c) || std::strchr("-$:/.+", c) != nullptr;
        });
    }
    case kCode128:
    case kGs1128:
        return true; // every byte but the end byte; GS1 syntax is checked by encoding
    default:
        return all(isDigit);
    }
}

// Lets unique_ptr release zint's symbols through zint's own call, so early returns in encode leak
// nothing.
struct SymbolDeleter {
    void operator()(zint_symbol* s) const { ZBarcode_Delete(s); }
};
using Symbol = std::unique_ptr<zint_symbol, SymbolDeleter>;

// Encodes data with zint; null when zint refuses it.
Symbol encode(int protocol, const std::string& data, bool checkDigit) {
    const ProtocolInfo& info = kProtocols[protocol];
    Symbol symbol(ZBarcode_Create());
    if (!symbol)
        return nullptr;
    symbol->symbology = info.symbology;
    // DATA_MODE makes zint take the input as raw bytes instead of UTF-8, which Code 128 data with
    // bytes above 0x7F needs.
    symbol->input_mode = DATA_MODE;
    std::string input = data;
    switch (protocol) {
    case kGs1128:
        symbol->input_mode = GS1_MODE | GS1PARENS_MODE;
        break;
    case kEan13Addon2:
    case kEan13Addon5:
        // "12345678901299" becomes "123456789012+99". The data must have at least 12 characters or
        // substr throws; lengthAllowed ensures this in Bcd_GetBarcode.
        input = data.substr(0, 12) + "+" + data.substr(12); // zint's add-on separator
        break;
    default:
        break;
    }
    // zint gives option_2 a different meaning in each symbology, so it is set only where the table
    // says the check digit is optional.
    if (info.optionalCheck && checkDigit)
        symbol->option_2 = 1;
    // The length is passed explicitly. Results below ZINT_ERROR are warnings that still come with
    // a symbol, and all but the noncompliance warning are accepted.
    const int rc =
        ZBarcode_Encode(symbol.get(), reinterpret_cast<const unsigned char*>(input.data()),
                        static_cast<int>(input.size()));
    // A symbol that breaks its standard (a GS1 key with a wrong check digit) is refused.
    if (rc >= ZINT_ERROR || rc == ZINT_WARN_NONCOMPLIANT)
        return nullptr;
    return symbol;
}

// zint packs eight modules to a byte, lowest bit first: column 10 is bit 2 of byte 1.
bool moduleSet(const zint_symbol& s, int row, int column) {
    return (s.encoded_data[row][column >> 3] >> (column & 7)) & 1;
}

// The guard modules that run below the digits, and for UPC-A the outer digits too.
bool isLongBar(int protocol, int module) {
    // Bounds are inclusive module numbers from the left edge. EAN-13 has a 3-module guard, six
    // digits of 7 modules (3 to 44), the centre guard at 45 to 49, six more digits, and the end
    // guard at 92 to 94. Add-on modules come after 94 and so are never long.
    auto in = [module](int first, int last) { return module >= first && module <= last; };
    switch (protocol) {
    case kUpcA:
        return in(0, 9) || in(45, 49) || in(85, 94);
    case kUpcE:
        return in(0, 2) || in(45, 50);
    case kEan8:
        return in(0, 2) || in(31, 35) || in(64, 66);
    case kEan13:
    case kEan13Addon2:
    case kEan13Addon5:
        return in(0, 2) || in(45, 49) || in(92, 94);
    default:
        return false;
    }
}

// The module row zint made for one pass.
std::vector<bool> modulesForPass(int protocol, const zint_symbol& s, bool secondPass) {
    std::vector<bool> modules(static_cast<size_t>(s.width));
    if (protocol == kPostnet) {
        // zint's first row holds the tall bars' upper part, the last row every bar.
        const int row = secondPass ? s.rows - 1 : 0;
        for (int c = 0; c < s.width; ++c)
            modules[c] = moduleSet(s, row, c);
        return modules;
    }
    const int row = s.rows - 1; // EAN/UPC add-ons put their digits on one row
    // Masked modules become spaces instead of being dropped, so both passes have the same width
    // and line up. Masking changes run lengths, which is harmless only because two-pass protocols
    // scale each module equally.
    for (int c = 0; c < s.width; ++c)
        modules[c] = moduleSet(s, row, c) && (!secondPass || isLongBar(protocol, c));
    return modules;
}

// Turns modules into dots. Symbologies of two element widths draw each run of one
// module narrow and each longer run wide, at the record's ratio.
bool modulesToDots(const std::vector<bool>& modules, int narrow, double ratio, bool hasRatio,
                   BcdBarcodeParam& param) {
    // Bars are only ORed in below, so bits from an earlier call must be cleared first.
    std::memset(param.pattern, 0, sizeof(param.pattern));
    // Rounded once so that all wide elements are equal: narrow 3 at 2.5 is 7.5 and gives 8 dots,
    // narrow 2 gives 5.
    const int wide = static_cast<int>(std::lround(narrow * ratio));
    size_t dot = 0;
    for (size_t i = 0; i < modules.size();) {
        size_t run = 1;
        while (i + run < modules.size() && modules[i + run] == modules[i])
            ++run;
        // With two element widths the run's exact length does not matter beyond being more than
        // one. Otherwise a run of 3 modules at narrow 2 takes 6 dots.
        const size_t dots = hasRatio ? (run > 1 ? wide : narrow) : run * narrow;
        // Tested before writing, so the last index stays within the pattern. On failure the
        // pattern may be partly filled and dotCount keeps its old value.
        if (dot + dots > static_cast<size_t>(kBcdMaxDots))
            return false;
        if (modules[i])
            for (size_t k = dot; k < dot + dots; ++k)
                param.pattern[k >> 3] |= static_cast<uint8_t>(1u << (k & 7));
        dot += dots;
        i += run;
    }
    param.dotCount = static_cast<uint16_t>(dot);
    return true;
}

// Takes the text from zint, which includes computed check digits, except for Code 128 and POSTNET.
// The add-on separator is dropped, so the add-on digits follow the main ones directly. POSTNET
// ends with an empty text and length 0.
bool setText(int protocol, const std::string& data, const zint_symbol& s, BcdBarcodeParam& param) {
    std::string text;
    if (protocol == kCode128) {
        text = data; // the caller's own bytes, not zint's UTF-8 rendering of them
    } else {
        for (const unsigned char* p = s.text; *p; ++p)
            if (*p != '+' || (protocol != kEan13Addon2 && protocol != kEan13Addon5))
                text.push_back(static_cast<char>(*p));
    }
    if (protocol == kPostnet)
        text.clear();
    // Exactly kBcdTextSize characters are allowed, since the field has no end byte; readers must
    // use textLength.
    if (text.size() > static_cast<size_t>(kBcdTextSize))
        return false;
    std::memset(param.text, 0, sizeof(param.text));
    std::memcpy(param.text, text.data(), text.size());
    param.textLength = static_cast<uint16_t>(text.size());
    return true;
}

// The two marker pairs exclude each other: with alternativeMarkers set, 0xD5 and 0xD6 count as
// ordinary data.
bool isMarker(unsigned char c, int alternativeMarkers) {
    return alternativeMarkers ? (c == '>' || c == '<') : (c == 0xD5 || c == 0xD6);
}

} // namespace

ZVLINEAR_API int Bcd_CheckProtocol(int protocol) {
    return validProtocol(protocol) ? 1 : 0;
}

ZVLINEAR_API int Bcd_GetProtocolLimit(int protocol, int* minimum, int* maximum) {
    if (!validProtocol(protocol))
        return 0;
    if (minimum)
        *minimum = kProtocols[protocol].minimum;
    if (maximum)
        *maximum = kProtocols[protocol].maximum;
    return 1;
}

ZVLINEAR_API int Bcd_CheckDataLength(int protocol, int length) {
    return validProtocol(protocol) && lengthAllowed(protocol, length) ? 1 : 0;
}

// Strips the markers, hands back the result, then tests it. Once the arguments are valid, out is
// filled even when the answer is 0, so a caller must go by the return value.
ZVLINEAR_API int Bcd_CheckData(int protocol, const char* data, char* out, int lengthTest,
                               int alternativeMarkers) {
    if (out)
        out[0] = '\0';
    if (!validProtocol(protocol) || !data || !out)
        return 0;
    std::string plain;
    for (const char* p = data; *p; ++p)
        if (!isMarker(static_cast<unsigned char>(*p), alternativeMarkers))
            plain.push_back(*p);
    // One byte is kept for the end byte: 120 plain characters give 99 in out, and the call then
    // returns 0 because they exceed kBcdMaxDataLength.
    const size_t kept = std::min(plain.size(), static_cast<size_t>(kBcdCheckOutSize - 1));
    std::memcpy(out, plain.data(), kept);
    out[kept] = '\0';
    if (plain.empty() || plain.size() > static_cast<size_t>(kBcdMaxDataLength))
        return 0;
    // With lengthTest zero the protocol's own limits are skipped, but the empty and overall
    // maximum tests above still apply.
    if (lengthTest && !lengthAllowed(protocol, static_cast<int>(plain.size())))
        return 0;
    if (!charsetAllowed(protocol, plain))
        return 0;
    // A trial encoding whose symbol is discarded at once. It runs last because it costs far more
    // than the other tests.
    if (protocol == kGs1128 && !encode(protocol, plain, false))
        return 0;
    return 1;
}

ZVLINEAR_API int Bcd_GetBarcode(BcdBarcodeParam* param) {
    if (!param)
        return 0;
    // The pass bit is split off before the protocol is tested: 0x82 is UPC-A's second pass. Any
    // other extra bit leaves a number that validProtocol refuses.
    const bool secondPass = (param->protocol & kBcdSecondPass) != 0;
    const int protocol = param->protocol & ~kBcdSecondPass;
    if (!validProtocol(protocol) || param->widthIndex > 2)
        return 0;
    const ProtocolInfo& info = kProtocols[protocol];
    if (secondPass && !info.twoPass)
        return 0;
    // strnlen keeps the search inside the field when it has no end byte. A dataLength reaching
    // past the first zero byte is refused.
    const size_t stored = strnlen(param->data, sizeof(param->data));
    if (param->dataLength == 0 || param->dataLength > kBcdMaxDataLength ||
        param->dataLength > stored)
        return 0;
    const std::string data(param->data, param->dataLength);
    if (!lengthAllowed(protocol, static_cast<int>(data.size())) || !charsetAllowed(protocol, data))
        return 0;
    // The caller asks for the same symbol at several widths and for both passes: the last
    // encoding is kept (per thread) and only scaled again.
    struct LastSymbol {
        int protocol = -1;
        bool check = false;
        std::string data;
        Symbol symbol;
    };
    thread_local LastSymbol last;
    const bool check = param->checkDigit != 0;
    // The key holds all that encode depends on; width, ratio and pass only affect the scaling
    // below. A refused encoding leaves a null symbol, so the same data is tried again on the next
    // call.
    if (!last.symbol || last.protocol != protocol || last.check != check || last.data != data) {
        last.symbol = encode(protocol, data, check);
        last.protocol = protocol;
        last.check = check;
        last.data = data;
    }
    if (!last.symbol)
        return 0;
    const Symbol& symbol = last.symbol;
    // Like the options page, any ratio but 1 and 2 is the widest, 3:1.
    const double ratio = param->ratio == 1 ? 2.5 : param->ratio == 2 ? 2.0 : 3.0;
    // Width index 0, 1 or 2 gives 2, 3 or 4 dots; the test at the top keeps larger indexes out.
    const int narrow = 2 + param->widthIndex;
    if (!modulesToDots(modulesForPass(protocol, *symbol, secondPass), narrow, ratio, info.hasRatio,
                       *param))
        return 0;
    return setText(protocol, data, *symbol, *param) ? 1 : 0;
}

ZVLINEAR_API int Bcd_GetControlParam(int protocol, BcdControlParam* out) {
    if (!validProtocol(protocol) || !out)
        return 0;
    const ProtocolInfo& info = kProtocols[protocol];
    const bool fixedLength = info.minimum == info.maximum;
    // twoPass covers UPC/EAN and POSTNET together, so POSTNET has to be taken out again.
    const bool ean = info.twoPass && protocol != kPostnet;
    auto shown = [](bool on) { return on ? 5 : 0; };
    // UPC-A, for example, shows only fields 3 and 5 and has fields 8 and 9 set to 0, while POSTNET
    // shows only field 0.
    out->field[0] = shown(!fixedLength);
    out->field[1] = shown(info.optionalCheck);
    out->field[2] = shown(info.hasRatio);
    out->field[3] = shown(protocol != kPostnet);
    out->field[4] = shown(!ean && protocol != kPostnet);
    out->field[5] = shown(protocol != kPostnet);
    out->field[6] = shown(protocol == kCode128);
    out->field[7] = shown(protocol == kCodabar);
    // For variable lengths these two fields are not written, so the caller must set them before
    // the call.
    if (fixedLength) {
        out->field[8] = 0;
        out->field[9] = 0;
    }
    return 1;
}
