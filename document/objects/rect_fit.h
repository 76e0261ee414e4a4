// Rectangle scaling and proportional fitting used by the layout and the
// document's object placement.
#pragma once

#include "platform/core/geometry.h"

// Scales a rectangle taken as origin and size: x' = MulDiv(x, mx, dx),
// width' = MulDiv(x + width, mx, dx) - x' (likewise y with my, dy), so that
// scaled neighbours stay adjacent.
void ScaleRect(RECT& out, const RECT& in, int mx, int my, int dx, int dy);

// Fits a shape's proportions into a box (cover FALSE) or around it (cover
// TRUE). The result keeps the box's left and top and extends in the
// direction of the box's edges.
void FitRectKeepAspect(const RECT& box, const RECT& shape, RECT& out, BOOL cover);
