// What the model information library knows and draws, as plain functions so that both
// the library's export and the tests reach them: the tape width names, the tape text,
// the placement of pictures in their controls, and the transparent copy of a picture.
#pragma once

#include "platform/core/geometry.h"

#include <cstdint>
#include <functional>
#include <string>

class CDC;

namespace zv::monitor {

#pragma pack(push, 1)
// One row of the width-name table: a width code and its names in millimetres and inches.
struct TapeWidthName {
    std::int16_t widthCode;
    char millimetreName[100];
    char inchName[100];
};
#pragma pack(pop)
static_assert(sizeof(TapeWidthName) == 202);
static_assert(offsetof(TapeWidthName, millimetreName) == 2);
static_assert(offsetof(TapeWidthName, inchName) == 102);

// The table in its stored order, ended by a row whose code is -1.
extern const TapeWidthName kTapeWidthNames[6];

// The name of a width code, in inches or millimetres; empty when no row has the code.
std::string TapeWidthText(std::int16_t widthCode, bool inches);

// The tape text of the library's "show tape text" call: the width name of b, a blank,
// and, unless the low word of c is 1, the kind text (string number = high word of c,
// looked up through `kindText`) and another blank. Inch names when d is above 0xFFFF.
std::string BuildTapeText(std::intptr_t b, std::intptr_t c, std::intptr_t d,
                          const std::function<std::string(unsigned)>& kindText);

// Top-left corner of a picture centred in a client area, and of one that is right-aligned
// and vertically centred. Divisions truncate toward zero.
CPoint CentredPosition(CSize client, CSize picture);
CPoint RightAlignedPosition(CSize client, CSize picture);

// Copies `source` (w x h from its origin) to (x, y) of `target`, leaving out every pixel
// of the colour of the source's top-left pixel. Nothing is drawn when either is null.
void DrawTransparent(CDC* target, int x, int y, int w, int h, CDC* source);

} // namespace zv::monitor
