// The layout of the shape tables that scripts/shapes/make-shape-data.py
// generates from the path data in data/ at build time.
#pragma once

#include <cstdint>

namespace zv::backdrop::data {

// Every shape is drawn in a design square of this many units a side.
inline constexpr int kDesign = 5500;

struct ShapeRec {
    std::int16_t set;
    std::int16_t number;
    std::uint8_t flags;
    std::int32_t firstPart;
    std::int16_t partCount;
};

struct PartRec {
    std::uint32_t color; // 0x00BBGGRR
    std::int32_t firstPolygon;
    std::int32_t polygonCount;
};

struct PolygonRec {
    std::int32_t firstPoint;
    std::int32_t pointCount;
};

} // namespace zv::backdrop::data
