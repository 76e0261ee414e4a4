// Internal: offsets in the two layouts of the driver's private settings, shared by
// the label printer information's files.
#pragma once

#include <cstddef>

// First private layout
constexpr std::size_t P1_SIZE = 0, P1_REQUEST = 2, P1_STATE = 4, P1_TAPE = 6, P1_SPECIAL = 8,
                      P1_FEED = 10, P1_REPEAT = 12, P1_MEDIA_COUNT = 14, P1_LENGTH = 18,
                      P1_OPTIONS = 22, P1_MEDIA = 30;
constexpr int kMaxMediaFromDriver = 20;
// Second private layout
constexpr std::size_t P2_FLAGS = 80, P2_OPTION_WORD = 89, P2_OPTION_BYTE = 107,
                      P2_MEDIA_COUNT = 109, P2_MEDIA = 112, P2_MEDIA_SIZE = 73, P2_COLOR = 2650;
