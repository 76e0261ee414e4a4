// The shape half of zvbackdrop: builds the generated outlines into the
// rectangle a caller asks for.
#include "document/objects/zvbackdrop/shape_data.h"
#include "document/objects/zvbackdrop/shape_library.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <vector>

namespace zv::backdrop {
// Defined in zvbackdrop.cpp and declared here by hand, so the two signatures have to change
// together.
int BackdropTile(int id, int* width, int* height, unsigned int* pixels, int capacity);
}

namespace zv::backdrop::data {
#include "shape_data.inc"
}

namespace {

using namespace zv::backdrop;
using namespace zv::backdrop::data;

// A result with the storage its sets point into.
struct OwnedResult {
    // Has to stay the first member: Build hands out its address and Free casts that address back
    // to the whole OwnedResult.
    ShapeLibResult head;
    std::vector<ShapePolygonSet> sets;
    // Points into sets, so sets must not grow once these are taken.
    std::vector<ShapePolygonSet*> setPointers;
    std::vector<int> counts;
    std::vector<POINT> points;
};

// Binary search, which needs kShapes sorted by set and then by number. lower_bound gives the first
// record not below the key, so a number missing at the end of set 204 lands on the next set's
// first record or on the end; the test after the search turns both into null.
const ShapeRec* FindShape(int shapeSet, int shape) {
    const auto* begin = std::begin(kShapes);
    const auto* end = std::end(kShapes);
    const auto* it = std::lower_bound(begin, end, std::make_pair(shapeSet, shape),
                                      [](const ShapeRec& r, const std::pair<int, int>& key) {
                                          return std::make_pair(int(r.set), int(r.number)) < key;
                                      });
    if (it == end || it->set != shapeSet || it->number != shape)
        return nullptr;
    return it;
}

bool IsPictureSet(int shapeSet) {
    return shapeSet >= kPictureSetFirst && shapeSet <= kPictureSetLast;
}

class Library final : public ShapeLibrary {
public:
    ShapeLibResult* Build(int shapeSet, int shape, const RECT& rect, int rotation) override {
        auto* out = new (std::nothrow) OwnedResult{};
        // ShapeLibBuild replaces this null with its shared empty result.
        if (!out)
            return nullptr;
        const long w = long(rect.right) - rect.left, h = long(rect.bottom) - rect.top;
        const ShapeRec* rec = FindShape(shapeSet, shape);
        // An unknown shape or an empty or inverted rectangle skips Fill; the caller still gets a
        // result of its own with count 0, which it has to free.
        if (rec && w > 0 && h > 0)
            Fill(*out, *rec, shapeSet, rect, rotation);
        out->head.count = int(out->sets.size());
        out->setPointers.reserve(out->sets.size());
        for (auto& s : out->sets)
            out->setPointers.push_back(&s);
        out->head.sets = out->setPointers.empty() ? nullptr : out->setPointers.data();
        return &out->head;
    }

    void Free(ShapeLibResult* result) override {
        // head is the first member of the standard-layout owner.
        delete reinterpret_cast<OwnedResult*>(result);
    }

    int PartFlags(int shapeSet, int shape) const override {
        const ShapeRec* rec = FindShape(shapeSet, shape);
        return rec ? rec->flags : 0;
    }

    // Counts on past capacity, so the return value is the set's full size even when the buffer is
    // short or null. The order is that of kShapes.
    int ShapeNumbers(int shapeSet, int* numbers, int capacity) const override {
        int n = 0;
        for (const ShapeRec& r : kShapes)
            if (r.set == shapeSet) {
                if (numbers && n < capacity)
                    numbers[n] = r.number;
                ++n;
            }
        return n;
    }

    int Tile(int id, int* width, int* height, unsigned int* pixels, int capacity) const override {
        return BackdropTile(id, width, height, pixels, capacity);
    }

private:
    static void Fill(OwnedResult& out, const ShapeRec& rec, int shapeSet, const RECT& rect,
                     int rotation) {
        const double c = kDesign / 2.0;
        const double turn = double(rotation % 360) * M_PI / 180.0;
        double cs = std::cos(turn), sn = std::sin(turn);
        // Quarter turns exactly, so that a turned shape keeps its pixels.
        if (rotation % 90 == 0) {
            // cos of 90 degrees comes out near 6e-17 instead of 0; rounding leaves exactly 0, 1 or
            // -1.
            cs = std::round(cs);
            sn = std::round(sn);
        }
        const double w = double(rect.right) - rect.left, h = double(rect.bottom) - rect.top;
        // The turned design square fits the rectangle, centred.
        const double extent = kDesign * (std::fabs(cs) + std::fabs(sn));
        // A turned square needs more room: extent is 5500 at 0 degrees and about 7778 at 45, so in
        // a 100 x 100 rectangle the scale drops from about 0.0182 to 0.0129 and the corners stay
        // inside.
        const double scale = std::min(w, h) / extent;
        double ox = rect.left + w / 2.0, oy = rect.top + h / 2.0;
        // Picture parts come back in the frame the picture renderer maps from
        // its build square: turned quarter shapes sit above and beside it.
        if (IsPictureSet(shapeSet)) {
            // The % operator keeps the sign, so 360 is added before the second one: -90 becomes
            // 270.
            const int quarter = ((rotation % 360) + 360) % 360;
            if (rotation % 90 == 0 && quarter != 0) {
                const double s = w;
                const double shiftX = quarter == 90 ? -0.12 : quarter == 270 ? 0.12 : 0.0;
                // For a rectangle 100 wide the centre moves 12 left and 100 up at 90 degrees, 200
                // up at 180, and 12 right and 100 up at 270.
                ox += shiftX * s;
                oy -= quarter == 180 ? 2 * s : s;
            }
        }
        size_t totalPolys = 0, totalPoints = 0;
        for (int p = 0; p < rec.partCount; ++p) {
            const PartRec& part = kParts[rec.firstPart + p];
            totalPolys += size_t(part.polygonCount);
            for (int g = 0; g < part.polygonCount; ++g)
                totalPoints += size_t(kPolygons[part.firstPolygon + g].pointCount);
        }
        out.counts.reserve(totalPolys);
        out.points.reserve(totalPoints);
        std::vector<std::pair<size_t, size_t>> ranges; // (first count, first point) per part
        for (int p = 0; p < rec.partCount; ++p) {
            const PartRec& part = kParts[rec.firstPart + p];
            // Offsets are noted rather than addresses, because both vectors are still being
            // filled.
            ranges.emplace_back(out.counts.size(), out.points.size());
            for (int g = 0; g < part.polygonCount; ++g) {
                const PolygonRec& poly = kPolygons[part.firstPolygon + g];
                out.counts.push_back(poly.pointCount);
                for (int k = 0; k < poly.pointCount; ++k) {
                    // kPoints is a flat list of x, y pairs. Taking off half the design size puts
                    // the origin in the middle, so the turn is about the centre: (0, 0) becomes
                    // (-2750, -2750).
                    const double x = kPoints[2 * (poly.firstPoint + k)] - c;
                    const double y = kPoints[2 * (poly.firstPoint + k) + 1] - c;
                    // With y pointing down this turns clockwise: at 90 degrees the top middle (0,
                    // -2750) goes to (2750, 0), the right middle.
                    const double rx = x * cs - y * sn, ry = x * sn + y * cs;
                    out.points.push_back(POINT{int(std::lround(ox + rx * scale)),
                                               int(std::lround(oy + ry * scale))});
                }
            }
        }
        // Addresses are taken in this separate pass, when counts and points have reached their
        // final size. A part without polygons gets null for both.
        for (int p = 0; p < rec.partCount; ++p) {
            const PartRec& part = kParts[rec.firstPart + p];
            ShapePolygonSet set;
            set.polygonCount = part.polygonCount;
            set.pointCounts =
                part.polygonCount ? out.counts.data() + ranges[size_t(p)].first : nullptr;
            set.points = part.polygonCount ? out.points.data() + ranges[size_t(p)].second : nullptr;
            set.color = part.color;
            out.sets.push_back(set);
        }
    }
};

} // namespace

// Library holds no data of its own, so one static object can serve every caller; it must not be
// deleted.
extern "C" __attribute__((visibility("default"))) ShapeLibrary* ZvShapeLibrary(int version) {
    static Library library;
    return version == kShapeLibraryVersion ? &library : nullptr;
}
