// The model information library's one export. `window` is the monitor window (a
// QWidget*) to act on; the six arguments are pointer-wide so that code 1 can carry the
// text library (a CResourceLibrary*). Always answers 1.
#pragma once

#include <cstdint>

extern "C" {
using InfDllProcFn = int (*)(void* window, int code, std::intptr_t a, std::intptr_t b,
                             std::intptr_t c, std::intptr_t d, std::intptr_t e, std::intptr_t f);
}

namespace zv::monitor {

enum InfCode : int {
    kInfSetResourceModule = 1,
    kInfSetControlIds = 2,
    kInfDrawState = 3,
    kInfShowTapeText = 4,
    kInfDrawTapeKind = 5,
    kInfDrawFileIcon = 6,
    kInfEraseControl = 7,
};

// Arguments of code 7.
enum InfEraseTarget : int {
    kEraseProgress = 1,
    kEraseTapePicture1 = 2,
    kEraseTapePicture2 = 3,
    kEraseStatePicture = 4,
};

} // namespace zv::monitor
