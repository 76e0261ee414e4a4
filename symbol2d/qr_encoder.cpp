#include "symbol2d/qr_encoder.h"

#include <cstring>

namespace zvqr {

QrEncoder::QrEncoder() {
    std::memset(codewords_, 0, sizeof codewords_);
    std::memset(interleaved_, 0, sizeof interleaved_);
    std::memset(function_, 0, sizeof function_);
    std::memset(dataArea_, 0, sizeof dataArea_);
    std::memset(output_, 0, sizeof output_);
}

int QrEncoder::encode(const QrSegment* segments, int count, const EncodeParams& params) {
    params_ = params;
    version_ = 0;
    size_ = 0;
    codewordCount_ = 0;
    if (params.model < 0 || params.model > 1 || params.level < 0 || params.level > 3)
        return 0;
    if (!segmentsValid(segments, count))
        return 0;
    const int version = chooseVersion(segments, count, params);
    if (version == 0)
        return 0;

    model_ = params.model;
    level_ = params.level;
    version_ = version;
    codewordCount_ = writeBitStream(segments, count);
    if (model_ == 1)
        errorCorrectModel2();
    else
        errorCorrectModel1();

    buildFunctionPatterns(model_, version_);
    if (model_ == 1)
        placeModel2(interleaved_, total_);
    else
        placeModel1(codewords_, total_);

    // A mask of 8 or more once meant "no mask", which left the format modules all light:
    // no reader decodes such a symbol, so it takes the automatic choice as well.
    if (params.mask >= 0 && params.mask <= 7) {
        applyMask(params.mask);
        chosenMask_ = params.mask;
    } else {
        chosenMask_ = selectMask();
    }
    return size_;
}

void QrEncoder::copySymbol(BYTE (*modules)[kQrRowBytes]) const {
    for (int r = 0; r < kQrMaxModules; ++r)
        std::memcpy(modules[r], output_[r].w, kQrRowBytes);
}

} // namespace zvqr
