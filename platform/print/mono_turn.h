// Quarter turns of one-bit pages. A label printed across the tape comes as a
// landscape page and is turned onto the tape when it is delivered, once per
// label of a job, so the turn works on 8 x 8 blocks of bits instead of pixels.
#pragma once

#include <QImage>

// The one-bit image (QImage::Format_Mono) turned a quarter to the left: the
// pixel at (x, y) goes to (y, width - 1 - x). The colour table is kept; bits
// past the turned width are 0. An image of another format, or a null image,
// comes back null.
QImage TurnMonoLeft(const QImage& page);
