// Rectangle mapping and quarter-turn rotation shared by the object kinds and
// the editor's scaling commands.
#pragma once

#include "platform/core/geometry.h"

// Maps a rectangle from the source frame onto the target frame per axis
// (x' = MulDiv(x - source left, target width, source width) + target left);
// an axis on which the source has no extent goes to the middle of the target.
void MapRect(const RECT& target, const RECT& source, RECT& rect);

// Maps points the same way.
void MapPoints(const RECT& target, const RECT& source, POINT* points, int count);

// Turns points about the frame's centre by a quarter-turn angle (90, 180,
// 270 and their negatives); any other angle leaves them unchanged. The
// centre is taken in halves and results are truncated toward zero.
void RotatePoints(const RECT& frame, POINT* points, int count, int angle);
