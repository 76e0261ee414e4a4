// The interface between the program and the shape library `zvbackdrop`: the
// vector outlines of picture shapes, frames, clip shapes and built-in clip art,
// and the fill tiles. The library exports one C entry, ZvShapeLibrary, that
// hands out a process-wide ShapeLibrary object when the program asks for the
// interface version it was built against.
#pragma once

#include "platform/core/geometry.h"
#include "platform/core/wintypes.h"

namespace zv::backdrop {

inline constexpr int kShapeLibraryVersion = 1;

// Shape sets by user.
inline constexpr int kPictureSetFirst = 201; // picture object parts, 201-203
inline constexpr int kPictureSetLast = 203;
inline constexpr int kFrameSet = 204;        // vector frames, shapes 1-45
inline constexpr int kClipShapeSet = 205;    // image clip shapes
inline constexpr int kClipArtSetFirst = 206; // built-in clip art, 206-229
inline constexpr int kClipArtSetLast = 229;

// One part of a built shape: its polygons back to back, in the coordinates of
// the rectangle the shape was built in.
struct ShapePolygonSet {
    int polygonCount = 0;
    const int* pointCounts = nullptr;
    const POINT* points = nullptr;
    COLORREF color = 0;
};

// A build result, owned by the library until Free.
struct ShapeLibResult {
    int count = 0;
    ShapePolygonSet** sets = nullptr;
};

class ShapeLibrary {
public:
    // The parts of a shape fitted into rect (uniform scale, centred), turned by
    // rotation degrees clockwise, as the program turns pictures. Never null; count 0 when the set
    // or shape is unknown or the rectangle is empty.
    virtual ShapeLibResult* Build(int shapeSet, int shape, const RECT& rect, int rotation) = 0;
    // Releases a result of Build; null is ignored.
    virtual void Free(ShapeLibResult* result) = 0;
    // Drawing hints of a shape; bits 0-2 ask for the light parts to be outlined.
    virtual int PartFlags(int shapeSet, int shape) const = 0;
    // The shape numbers of a set in ascending order: writes at most capacity of
    // them and returns how many there are.
    virtual int ShapeNumbers(int shapeSet, int* numbers, int capacity) const = 0;
    // A fill tile's 32-bit pixels (0xAARRGGBB rows); with pixels null only its
    // size. 0 for an unknown id or a buffer that is too small.
    virtual int Tile(int id, int* width, int* height, unsigned int* pixels, int capacity) const = 0;

protected:
    ~ShapeLibrary() = default;
};

} // namespace zv::backdrop

// The library's entry: null when it does not speak the asked version.
using ZvShapeLibraryEntry = zv::backdrop::ShapeLibrary* (*)(int version);
inline constexpr const char* kZvShapeLibrarySymbol = "ZvShapeLibrary";
