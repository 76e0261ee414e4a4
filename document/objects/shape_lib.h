// The program's side of the shape library `zvbackdrop`: bound on first use
// through the trusted loader; without the library (or with one that speaks
// another interface version) every build comes back empty, flags are 0 and
// no tile is found, and the program goes on drawing the rest.
#pragma once

#include "document/objects/zvbackdrop/shape_library.h"

#include <vector>

using zv::backdrop::ShapeLibResult;
using zv::backdrop::ShapePolygonSet;

// Never null: an empty result (count 0) when nothing can be built.
ShapeLibResult* ShapeLibBuild(int shapeSet, int shape, const RECT* rect, int rotation);
// Once per build result, also for an empty one.
void ShapeLibFree(ShapeLibResult* result);
int ShapeLibPartFlags(int shapeSet, int shape);
// The shape numbers of a set, ascending (empty without the library).
std::vector<int> ShapeLibShapeNumbers(int shapeSet);

// The library in use: the bound one, or the one a test installed. Null when
// none is there.
zv::backdrop::ShapeLibrary* ShapeLibInstance();
// Tests put a library of their own in place of the bound one (null restores it).
void SetShapeLibraryForTesting(zv::backdrop::ShapeLibrary* library);
