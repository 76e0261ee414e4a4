// The two exported entry points over one module-wide encoder state.
#include "symbol2d/zvmatrix.h"

#include "symbol2d/qr_encoder.h"
#include "symbol2d/qr_segmenter.h"

namespace {

// The library's working state lives for the process: the append position handed from
// auto_convEx to the next qrcodeEx, and the buffers of the last symbol.
struct LibraryState {
    // Set by auto_convEx and read by qrcodeEx, so a conversion for another record in between would
    // change the append position this symbol gets.
    BYTE appendPosition = 0;
    zvqr::QrSegmenter segmenter;
    zvqr::QrEncoder encoder;
};

// Built on the first call instead of at library load, and shared by both entry points; nothing
// here locks it, so callers must take turns.
LibraryState& state() {
    static LibraryState s;
    return s;
}

} // namespace

extern "C" ZVMATRIX_API DWORD auto_convEx(QrSegment* segments, const BYTE* data, BYTE* copyBuffer,
                                          QrSymbolRecord* record, BYTE appendPosition) {
    if (record == nullptr)
        return 0;
    LibraryState& s = state();
    // Cleared before the conversion, so null data or buffers leave a record without symbol or
    // segments. moduleCount 0 is what says so, as versionIndex 0 alone would read as version 1.
    record->moduleCount = 0;
    record->codewordCount = 0;
    record->versionIndex = 0;
    record->reserved9 = 0;
    record->symbolIndex = 1;
    record->symbolCount = 1;
    s.appendPosition = appendPosition;

    DWORD consumed = 0;
    int count = 0;
    if (data != nullptr && copyBuffer != nullptr && segments != nullptr) {
        const auto result = s.segmenter.run(data, copyBuffer, segments);
        consumed = result.consumed;
        count = result.segmentCount;
    }
    record->segmentCount = SHORT(count);
    return consumed;
}

extern "C" ZVMATRIX_API DWORD qrcodeEx(const QrSegment* segments, QrSymbolRecord* record) {
    if (record == nullptr)
        return 0;
    LibraryState& s = state();
    record->symbolIndex = 1;
    record->symbolCount = 1;

    zvqr::EncodeParams params;
    params.model = record->model;
    params.level = record->ecLevel;
    params.mask = record->mask;
    params.structuredAppend = record->structuredAppend != 0;
    params.appendPosition = s.appendPosition;
    params.parity = record->parity;

    const int size = s.encoder.encode(segments, record->segmentCount, params);
    if (size == 0) {
        record->moduleCount = 0;
        record->codewordCount = 0;
        // The modules array is not touched on this path and may still hold an earlier symbol, so a
        // caller has to test the result or moduleCount.
        record->versionIndex = -1;
        return 0;
    }
    s.encoder.copySymbol(record->modules);
    record->moduleCount = SHORT(size);
    // Version 7, for example, is stored as 6, which matches its 21 + 4 * 6 = 45 modules per side.
    record->versionIndex = static_cast<signed char>(s.encoder.version() - 1);
    record->codewordCount = SHORT(s.encoder.codewordCount());
    return DWORD(size);
}
