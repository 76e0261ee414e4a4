// Area tests of shapes against rectangles, in the continuous plane: the shape
// and the rectangle meet when they share at least one point.
#pragma once

#include "platform/core/geometry.h"

// The ellipse inscribed in the box.
bool EllipseMeetsRect(const RECT& box, const RECT& rect);
// The rounded rectangle of the box whose corners are quarter ellipses of the
// full size ew by eh.
bool RoundRectMeetsRect(const RECT& box, int ew, int eh, const RECT& rect);
// A polygon under alternate (even-odd) filling.
bool PolygonMeetsRect(const POINT* points, int count, const RECT& rect);
