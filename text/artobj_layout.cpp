// The six guide layouts of arranged text. Each takes the characters measured at the
// reference size and the guide's handle points in the unrotated frame, and gives every
// character an anchor, a size across the guide (its font size), an extent along it and
// an angle. Lengths are label units, y grows down the page, integer divisions and
// conversions truncate toward zero.
#include "text/art_internal.h"
#include "text/artobj.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

using artmath::kPi;
using artmath::kTenthsPerRadian;
using artmath::kTenthsPerRadianF;
using artmath::Trunc;

// ---------------------------------------------------------------- geometry

float ArtAngle(ArtFloatPoint a, ArtFloatPoint b) {
    // The angle is measured from straight down toward the right, since dx goes in as the first
    // argument of atan2: down gives 0, right gives pi/2 and up gives pi. ArtPointAt uses the same
    // convention, so a change to one must be matched in the other.
    const float dx = b.x - a.x, dy = b.y - a.y;
    // Two equal points have no direction, so a marker value is returned that ArtPointAt recognises
    // by exact comparison.
    if (dx == 0 && dy == 0)
        return kArtNoAngle;
    return std::atan2(dx, dy);
}

ArtFloatPoint ArtPointAt(ArtFloatPoint p, float angle, float d) {
    // Without a direction the point stays where it is, whatever the distance. A guide line shrunk
    // to one point therefore yields that point for every character.
    if (angle == kArtNoAngle)
        return p;
    return ArtFloatPoint{p.x + d * std::sin(angle), p.y + d * std::cos(angle)};
}

double ArtDistance(ArtFloatPoint a, ArtFloatPoint b) {
    const double dx = double(a.x) - b.x, dy = double(a.y) - b.y;
    return std::sqrt(dx * dx + dy * dy);
}

ArtFloatPoint ArtMakePoint(int x, int y) {
    return ArtFloatPoint{float(x), float(y)};
}

namespace {
struct IntPoint {
    int x = 0, y = 0;
};
double Distance(int x1, int y1, int x2, int y2) {
    return std::hypot(double(x2) - x1, double(y2) - y1);
}
} // namespace

// ---------------------------------------------------------------- shared steps

float CArtObj::GetAnchorFraction(BOOL across) const {
    // The two fractions place the anchor within a character's share: one across the band from its
    // lower line, the other along the guide from the share's start. Orientations 2 and 4 trade the
    // roles of the two axes, and 3 and 4 use 0.85 where 1 and 2 use 0.15.
    switch (m_nOrientation) {
    case 2:
        return across ? 0.5f : 0.15f;
    case 3:
        return across ? 0.85f : 0.5f;
    case 4:
        return across ? 0.5f : 0.85f;
    default:
        return across ? 0.15f : 0.5f;
    }
}

// Reads the cell's measured size, which SizeChar later overwrites with the final one. Each layout
// loop must therefore take a character's extent before it sizes that character.
int CArtObj::Extent(int i) const {
    const ArtCharCell& c = m_cells[size_t(i)];
    return IsVertical() ? c.cellHeight : c.cellWidth;
}

// Square text is scaled so that its extents fill the length, with no gap and no offset; bandHeight
// is ignored and out.total is not set. Other text is scaled to the band height and then centred on
// the length.
bool CArtObj::StartLayout(float length, double bandHeight, int total, Start& out) const {
    if (m_bSquare) {
        if (total <= 0)
            return false;
        out.scale = length / float(total);
        out.pos = 0;
        out.gap = 0;
        return true;
    }
    // The first character's height sets the scale; without one nothing can be sized.
    const int h0 = m_nCount > 0 ? m_cells[0].cellHeight : 0;
    if (h0 == 0)
        return false;
    out.scale = float(bandHeight / h0);
    float sum = 0;
    for (int i = 0; i < m_nCount; ++i)
        sum += out.scale * float(Extent(i));
    const float k = 1.0f + 0.3f * float(m_nSpacing);
    if (m_nCount > 1) {
        // The extra spacing is 0.3 of the summed extents per spacing step, split evenly over the
        // gaps in whole units. With spacing 1, a sum of 1000 and 5 characters, 300 / 4 gives gaps
        // of 75 and a total of 1300.
        out.gap = Trunc(double(float(m_nSpacing) * sum * 0.3f)) / (m_nCount - 1);
        out.total = sum + float(out.gap) * float(m_nCount - 1);
    } else {
        out.gap = 0;
        // A lone character has no gap to widen, so the spacing goes into the total and only shifts
        // the centring.
        out.total = sum * k;
    }
    // Half of what is left over goes before the text. A total of 1300 on a length of 2000 starts
    // at 350; on a length of 1000 it starts at -150, so callers must cope with negative positions.
    out.pos = Trunc(double(length) - Trunc(out.total)) / 2;
    return true;
}

// Replaces the measured cell with the final one for band height H and share a along the guide, and
// returns how far to advance, or -1 when nothing can be drawn. It must run once per character,
// because a second call would scale an already scaled cell.
int CArtObj::SizeChar(int i, double H, int a) {
    ArtCharCell& c = m_cells[size_t(i)];
    int w = c.cellWidth, h = c.cellHeight;
    const bool vert = IsVertical();
    const double k = 1.0 + 0.3 * m_nSpacing;
    if (m_bSquare && vert)
        h = h == 0 ? 1 : std::max(1, Trunc(double(h) * H / h));
    else
        w = h == 0 ? 1 : std::max(1, Trunc(double(w) * H / h));
    // The size including its spacing. For square text it is the divisor below, so zero has to be
    // ruled out first; for other text it serves only as that zero test.
    const int d = Trunc(k * (m_bSquare ? (vert ? h : w) : a));
    if (d == 0)
        return -1;
    h = Trunc(H);
    int advance;
    if (m_bSquare) {
        // A square character fills its share less the spacing along the guide and the
        // band's whole height across it; turned a quarter, its width lies across.
        if (vert) {
            h = Trunc(double(h) * a / d);
            w = std::max(1, Trunc(H));
        } else {
            // The width cancels out except for rounding, leaving the share divided by the spacing
            // factor. With spacing 1, a share of 130 and a width of 50, d is 65 and the new width
            // 130 * 50 / 65 = 100; the remaining 30 is the spacing.
            w = Trunc(double(a) * w / d);
        }
        advance = a;
    } else {
        // Vertical text moves on by the band height actually met at this character, not by its
        // share, so a band of varying height also varies the steps.
        advance = vert ? Trunc(H) : a;
    }
    c.cellWidth = w;
    c.cellHeight = h;
    if (w == 0)
        return -1;
    return advance;
}

// Mode 0 swaps width and height in every case, mode 1 only for vertical text, and any other mode
// leaves them. It must follow SizeChar, whose result it swaps, and it assigns the angle afresh, so
// a caller adds the guide's own turn afterwards.
int CArtObj::SetCharAngle(int i, int exchangeMode) {
    ArtCharCell& c = m_cells[size_t(i)];
    if (exchangeMode == 0 || (exchangeMode == 1 && IsVertical())) {
        std::swap(c.cellWidth, c.cellHeight);
        // A double-byte character stands in a cell twice as wide as it turns.
        if (c.code >= 256)
            c.cellWidth /= 2;
    }
    c.angle = -10 * m_nRotation;
    // Orientations 1 to 4 give 0, -900, -1800 and -2700 tenths of a degree. Orientations 0 and 5
    // get no fixed turn here because they follow the guide.
    if (m_nOrientation != 0 && m_nOrientation != 5)
        c.angle += 900 - 900 * m_nOrientation;
    return m_nOrientation;
}

BOOL CArtObj::LayoutGuide(int total) {
    switch (m_nGuideStyle) {
    case kLines:
        return LayoutLines(total);
    case kBroken:
        return LayoutBroken(total);
    case kEllipse:
        return LayoutEllipse(total);
    case kRectangle:
        return LayoutRectangle(total);
    case kArch:
        return LayoutArch(total);
    case kWave:
        return LayoutWave(total);
    default:
        return FALSE;
    }
}

namespace {
// A guide handle in the unrotated frame.
POINT FrameHandle(const CArtObj& o, int n) {
    POINT p;
    o.GetHandle(p, n, ZV_TRACK_SELECT);
    return o.RotatePoint(p.x, p.y, false);
}
ArtFloatPoint FloatHandle(const CArtObj& o, int n) {
    const POINT p = FrameHandle(o, n);
    return ArtMakePoint(p.x, p.y);
}
IntPoint IntHandle(const CArtObj& o, int n) {
    const POINT p = FrameHandle(o, n);
    return IntPoint{p.x, p.y};
}
int Share(float scale, int extent) {
    // Rounds to the nearest whole unit for positive sizes, so 12.6 becomes 13.
    return Trunc(double(scale * float(extent) + 0.5f));
}
} // namespace

// A character of the straight guides between its points on the lower and the upper line:
// anchored across the band, sized by it, turned with the lower line's direction when it
// follows the guide. The advance, or -1.
int CArtObj::StandBetween(int i, int a, ArtFloatPoint lower, ArtFloatPoint upper,
                          float lowerDirection) {
    // The distance between the two points is the character's height here, so a band that narrows
    // along its length gives characters of decreasing size.
    const double H = ArtDistance(lower, upper);
    const float fC = GetAnchorFraction(TRUE);
    const ArtFloatPoint anchor = ArtPointAt(lower, ArtAngle(lower, upper), float(fC * H));
    ArtCharCell& cell = m_cells[size_t(i)];
    cell.x = Trunc(anchor.x);
    cell.y = Trunc(anchor.y);
    const int advance = SizeChar(i, H, a);
    if (advance < 0)
        return -1;
    // A line running to the right has direction pi/2, so subtracting that leaves 0 for a level
    // guide and a positive turn for a rising one.
    if (SetCharAngle(i, 1) == 0 || m_nOrientation == 5)
        cell.angle += Trunc(double((lowerDirection - float(kPi / 2)) * kTenthsPerRadianF));
    return advance;
}

// ---------------------------------------------------------------- style 0: two lines

BOOL CArtObj::LayoutLines(int total) {
    const ArtFloatPoint A = FloatHandle(*this, 9), B = FloatHandle(*this, 10);
    const ArtFloatPoint C = FloatHandle(*this, 11), D = FloatHandle(*this, 12);
    // The lower line alone gives the length for centring and filling, and it must be at least one
    // unit long. The band height is the mean of the distances at the two ends.
    const int L = Trunc(ArtDistance(C, D));
    if (L <= 0)
        return FALSE;
    const float angB = ArtAngle(C, D), angT = ArtAngle(A, B);
    const double href = (ArtDistance(D, B) + ArtDistance(C, A)) / 2;
    Start st;
    if (!StartLayout(float(L), href, total, st))
        return FALSE;
    const float fA = GetAnchorFraction(FALSE);
    int pos = st.pos;
    // Both lines are walked the same distance from their left ends; characters may run
    // past the ends.
    for (int i = 0; i < m_nCount; ++i) {
        const int a = Share(st.scale, Extent(i));
        const float t = fA * float(a) + float(pos);
        const ArtFloatPoint Pu = ArtPointAt(A, angT, t), Pl = ArtPointAt(C, angB, t);
        const int advance = StandBetween(i, a, Pl, Pu, angB);
        if (advance < 0)
            return FALSE;
        pos += advance + st.gap;
    }
    return TRUE;
}

// ---------------------------------------------------------------- style 1: broken line

BOOL CArtObj::LayoutBroken(int total) {
    const ArtFloatPoint T1 = FloatHandle(*this, 9), T2 = FloatHandle(*this, 10),
                        T3 = FloatHandle(*this, 11);
    const ArtFloatPoint B1 = FloatHandle(*this, 12), B2 = FloatHandle(*this, 13),
                        B3 = FloatHandle(*this, 14);
    // Both halves are measured by the right-hand lower segment.
    const int half = Trunc(ArtDistance(B2, B3));
    const int L = 2 * half;
    if (L <= 0)
        return FALSE;
    const float aB1 = ArtAngle(B1, B2), aB2 = ArtAngle(B2, B3);
    const float aT1 = ArtAngle(T1, T2), aT2 = ArtAngle(T2, T3);
    // The mean of both halves' mean heights, which is why the middle distance counts twice:
    // heights of 100, 200 and 100 give 600 / 4 = 150.
    const double href = (2 * ArtDistance(B2, T2) + ArtDistance(B3, T3) + ArtDistance(B1, T1)) / 4;
    Start st;
    if (!StartLayout(float(L), href, total, st))
        return FALSE;
    const float fA = GetAnchorFraction(FALSE);
    int pos = st.pos;
    for (int i = 0; i < m_nCount; ++i) {
        // Text that outruns the line is cut at the first character starting past the end. A
        // character that starts before the end and reaches over it is kept.
        if (pos > L) {
            m_nCount = i;
            return TRUE;
        }
        const int a = Share(st.scale, Extent(i));
        const float t = fA * float(a) + float(pos);
        // The anchor point decides the half, and the whole character then follows that half's
        // direction, so a character at the bend is not split. On the second half the distance
        // restarts from the bend.
        const bool first = t < float(half);
        ArtFloatPoint Pu, Pl;
        if (first) {
            Pu = ArtPointAt(T1, aT1, t);
            Pl = ArtPointAt(B1, aB1, t);
        } else {
            const float t2 = t - float(L / 2);
            Pu = ArtPointAt(T2, aT2, t2);
            Pl = ArtPointAt(B2, aB2, t2);
        }
        const int advance = StandBetween(i, a, Pl, Pu, first ? aB1 : aB2);
        if (advance < 0)
            return FALSE;
        pos += advance + st.gap;
    }
    return TRUE;
}

// ---------------------------------------------------------------- style 2: ellipse ring

BOOL CArtObj::LayoutEllipse(int total) {
    ArtFloatPoint O = FloatHandle(*this, 9), I = FloatHandle(*this, 10);
    const POINT centre = GetCentre();
    const ArtFloatPoint C = ArtMakePoint(centre.x, centre.y);
    const bool along = m_nOrientation == 0 || m_nOrientation == 5;
    // Standing characters: the outer handle is the one farther out on each axis.
    if (!along) {
        if (O.x > I.x)
            std::swap(O.x, I.x);
        if (O.y > I.y)
            std::swap(O.y, I.y);
    }
    // The offsets from the centre to a handle are the half-axes of that handle's ellipse. They are
    // kept as a distance and a unit vector, whose product gives the half-axes back in the loop.
    const double rO = ArtDistance(C, O), rI = ArtDistance(C, I);
    if (rO <= 0 || rI <= 0)
        return FALSE;
    const double uOx = (C.x - O.x) / rO, uOy = (C.y - O.y) / rO;
    // A nominal length, the circle with the handle's distance as radius, not the ellipse's true
    // circumference. Positions are divided by it to get an angle, so a quarter of it is always a
    // quarter turn.
    const float circ = float(rI) * float(2 * kPi);
    const float fA = GetAnchorFraction(FALSE), fC = GetAnchorFraction(TRUE);
    // The ellipse the anchors run on.
    double Mx = C.x, My = C.y, rA = rI, uAx = (C.x - I.x) / rI, uAy = (C.y - I.y) / rI;
    if (!along) {
        // Standing characters run on an ellipse midway between the two, moved so that anchors sit
        // at the same fraction of the band at top and bottom. In orientation 1, with O.y 0, I.y
        // 100 and centre 500, Ay is 85, the half-axis 450 and the centre 535, so the anchors lie
        // at 85 and 985.
        const int Ax = Trunc(O.x + Trunc((I.x - O.x) * fA));
        const int Ay = Trunc(O.y + Trunc((I.y - O.y) * (1 - fC)));
        const int dAx = Trunc((2 * double(C.x) - I.x - O.x) / 2);
        const int dAy = Trunc((2 * double(C.y) - I.y - O.y) / 2);
        Mx = double(Ax) + dAx;
        My = double(Ay) + dAy;
        rA = std::hypot(double(dAx), double(dAy));
        if (rA <= 0)
            return FALSE;
        uAx = dAx / rA;
        uAy = dAy / rA;
    }
    Start st;
    if (m_bSquare) {
        if (!StartLayout(circ, 0, total, st))
            return FALSE;
    } else {
        if (!StartLayout(circ, rO - rA, total, st))
            return FALSE;
        // Horizontal text is centred again with the difference truncated only once. For a length
        // of 100.5 and a total of 90.7 this gives 9 / 2 = 4, where StartLayout gives 10 / 2 = 5.
        st.pos = IsVertical() ? Trunc(double(circ) - Trunc(st.total)) / 2
                              : Trunc(double(circ - st.total)) / 2;
    }
    int pos = st.pos;
    for (int i = 0; i < m_nCount; ++i) {
        const int a = Share(st.scale, Extent(i));
        const int c = a / 2 + pos;
        // The middle of the share sets the angle. With the inner handle up and left of the centre,
        // 0 is the bottom and growing angles pass left, top and right; orientation 5 starts at the
        // top and passes left to the bottom.
        double theta = double(float(c) / circ * float(2 * kPi));
        if (m_nOrientation == 5)
            theta = kPi - theta;
        const double s = std::sin(theta), co = std::cos(theta);
        const double Qx = Mx - s * uAx * rA, Qy = My + co * uAy * rA;
        const double Rx = Mx - s * uOx * rO, Ry = My + co * uOy * rO;
        ArtCharCell& cell = m_cells[size_t(i)];
        cell.x = Trunc(Qx);
        cell.y = Trunc(Qy);
        const double H = std::hypot(Rx - Qx, Ry - Qy);
        const int advance = SizeChar(i, H, a);
        if (advance < 0)
            return FALSE;
        pos += advance + st.gap;
        cell.angle = -10 * m_nRotation;
        if (along) {
            const float dir =
                ArtAngle(ArtFloatPoint{float(Qx), float(Qy)}, ArtFloatPoint{float(Rx), float(Ry)});
            // An outward direction pointing straight up is 1800 tenths, so the subtraction leaves
            // a character at the top of the ring upright.
            cell.angle += Trunc(double(dir) * kTenthsPerRadian - 1800);
        } else {
            cell.angle += 900 - 900 * m_nOrientation;
            // Standing characters take a cell that widens toward the ring's sides.
            const int d = Trunc(a - H), hh = Trunc(H), m = std::min(a, hh);
            // As s goes from 0 at top and bottom to 1 at the sides, e + m goes from the smaller of
            // a and hh to the larger. With a 80 and hh 50, orientation 1 gets a cell 80 wide and
            // 100 high at the top, and 50 by 160 at the side. Heights are doubled because H spans
            // only half the ring's depth here.
            const int e = std::abs(Trunc(s * d));
            if (m_nOrientation == 1 || m_nOrientation == 3) {
                cell.cellHeight = 2 * (e + m);
                cell.cellWidth = hh - (e + m) + a;
            } else {
                cell.cellWidth = e + m;
                cell.cellHeight = 2 * (hh - (e + m) + a);
            }
        }
        // Text longer than the ring ends at the first character that starts beyond it.
        if (pos - std::abs(advance + st.gap) > circ) {
            m_nCount = std::max(1, i);
            return TRUE;
        }
    }
    return TRUE;
}

// ---------------------------------------------------------------- style 3: rectangle ring

BOOL CArtObj::LayoutRectangle(int total) {
    const POINT centre = GetCentre();
    const int Cx = centre.x, Cy = centre.y;
    IntPoint O = IntHandle(*this, 9), In = IntHandle(*this, 10);
    const bool along = m_nOrientation == 0 || m_nOrientation == 5;
    if (!along) {
        if (O.x > In.x)
            std::swap(O.x, In.x);
        if (O.y > In.y)
            std::swap(O.y, In.y);
    }
    // The inner rectangle's far corner is the handle mirrored through the centre.
    const int Il = In.x, It = In.y, Ir = 2 * Cx - In.x, Ib = 2 * Cy - In.y;
    const int W = std::abs(Ir - Il);
    if (W <= 0)
        return FALSE;
    const int Hh = std::abs(Ib - It);
    Start st;
    if (m_bSquare) {
        if (!StartLayout(float(2 * (W + Hh)), 0, total, st))
            return FALSE;
    } else {
        if (!StartLayout(float(W), Distance(Il, It, O.x, O.y), total, st))
            return FALSE;
        // Text other than square is centred on one side of length W. When it is longer, the
        // position starts negative and the text begins on the side before.
        st.pos = (W - Trunc(st.total)) / 2;
    }
    const bool mirrored = m_nOrientation == 5;
    const bool standing = !along;
    const bool oneOrThree = m_nOrientation == 1 || m_nOrientation == 3;
    const bool twoOrFour = m_nOrientation == 2 || m_nOrientation == 4;
    int pos = st.pos;
    for (int i = 0; i < m_nCount; ++i) {
        const int a = Share(st.scale, Extent(i));
        const int half = a / 2;
        const int c = half + pos;
        // Fetched anew for each character, because the cases below alter them to suit their side.
        float fA = GetAnchorFraction(FALSE), fC = GetAnchorFraction(TRUE);
        const int depthTB = std::abs(O.y - It), depthLR = std::abs(O.x - Il);
        ArtCharCell& cell = m_cells[size_t(i)];
        int depth, mode, turn = 0;
        enum { bottom, left, top, right } side;
        // Positions run from the inner top left corner along top, right, bottom and left, with
        // negative ones going back down the left side and on to the bottom. With W 400 and Hh 200,
        // 100 is top, 500 right, 700 bottom, 1100 left, -50 left and -250 bottom. Orientation 5
        // exchanges the top and bottom edges, so it starts along the bottom edge.
        if (c < -Hh || (c >= W + Hh && c < 2 * W + Hh))
            side = bottom;
        else if (c < 0 || c >= 2 * W + Hh)
            side = left;
        else if (c < W)
            side = top;
        else
            side = right;
        switch (side) {
        case bottom:
            depth = depthTB;
            if (standing) {
                // This side is walked from right to left with the band below the edge, so for
                // upright characters both fractions count from the opposite end.
                fA = 1 - fA;
                fC = 1 - fC;
            }
            cell.x = c < -Hh ? Il - Trunc(a * fA) - Hh - pos : Ir + W + Hh - pos - Trunc(a * fA);
            cell.y = mirrored ? It - Trunc(depth * fC) : Ib + Trunc(depth * fC);
            mode = 1;
            turn = (mirrored ? O.y > It : O.y < It) ? 1800 : 0;
            break;
        case left:
            depth = depthLR;
            if (standing) {
                // On a vertical side the guide runs along the height of an upright character, so
                // the two fractions change places.
                std::swap(fA, fC);
                if (twoOrFour)
                    fC = 1 - fC;
            }
            cell.x = Il - Trunc(depth * fC);
            if (c < 0)
                cell.y = mirrored ? Ib + pos + Trunc(a * fA) : It - Trunc(a * fA) - pos;
            else
                cell.y = mirrored ? It + pos - 2 * W - Hh + Trunc(a * fA)
                                  : Ib + Hh + 2 * W - pos - Trunc(a * fA);
            mode = oneOrThree ? 0 : 2;
            if (mirrored)
                turn = O.x > Il ? -900 : 900;
            else
                turn = O.x <= Il ? 900 : -900;
            break;
        case top:
            depth = depthTB;
            cell.x = Il + pos + Trunc(a * fA);
            cell.y = mirrored ? Ib + Trunc(depth * fC) : It - Trunc(depth * fC);
            mode = 1;
            turn = (mirrored ? O.y < It : O.y > It) ? 1800 : 0;
            break;
        case right:
        default: {
            depth = depthLR;
            float g = standing ? fC : fA, q = standing ? fA : fC;
            if (oneOrThree)
                g = 1 - g;
            cell.x = Ir + Trunc(depth * q);
            cell.y = mirrored ? Ib + W - pos - Trunc(a * g) : It + pos - W + Trunc(a * g);
            // Orientations 1 and 3 stay upright, so their width lies across a side band and the
            // cell must be swapped; the others keep the cell as SizeChar left it.
            mode = oneOrThree ? 0 : 2;
            if (mirrored)
                turn = O.x >= Il ? 900 : -900;
            else
                turn = O.x < Il ? -900 : 900;
            break;
        }
        }
        const int advance = SizeChar(i, depth, a);
        if (advance < 0)
            return FALSE;
        SetCharAngle(i, mode);
        if (along)
            cell.angle += turn;
        // A character whose middle lies a full perimeter or more from the start would cover the
        // beginning again, so the text ends before it.
        if (c >= 2 * (W + Hh)) {
            m_nCount = i;
            return TRUE;
        }
        pos += advance + st.gap;
    }
    return TRUE;
}

// ---------------------------------------------------------------- styles 4 and 5

// The arch is a half sine over the whole length, rising from the end points to the
// middle handles (each half with its own rise); the wave one full period, its crest at
// the first quarter, the right-hand points' heights left out so that its ends stay
// level. Characters are spaced by horizontal distance, not by arc length.
BOOL CArtObj::LayoutSine(int total, int periods) {
    const IntPoint T1 = IntHandle(*this, 9), T2 = IntHandle(*this, 10), T3 = IntHandle(*this, 11);
    const IntPoint B1 = IntHandle(*this, 12), B2 = IntHandle(*this, 13), B3 = IntHandle(*this, 14);
    // The length is the horizontal distance between the lower end points, so the right one must
    // lie to the right of the left one.
    const int L = B3.x - B1.x;
    if (L <= 0)
        return FALSE;
    const bool wave = periods == 2;
    const int mid = L / 2;
    // Rises of the left and right halves (the wave has one of each line).
    const int u1 = T1.y - T2.y, l1 = B1.y - B2.y;
    const int u3 = wave ? u1 : T3.y - T2.y, l3 = wave ? l1 : B3.y - B2.y;
    Start st;
    if (!StartLayout(float(L), Distance(B1.x, B1.y, T1.x, T1.y), total, st))
        return FALSE;
    const float fA = GetAnchorFraction(FALSE), fC = GetAnchorFraction(TRUE);
    int pos = st.pos;
    for (int i = 0; i < m_nCount; ++i) {
        if (pos > L) {
            m_nCount = i;
            return TRUE;
        }
        const int a = Share(st.scale, Extent(i));
        const int half = a / 2;
        const int c = half + pos;
        const double s = std::sin(double(c) / L * periods * kPi);
        // At the middle the sine is 1 and both halves of the arch reach the middle handle's
        // height, so they join even when the ends differ.
        const bool left = wave || c < mid;
        const int upper = left ? T1.y - Trunc(u1 * s) : T3.y - Trunc(u3 * s);
        const int lower = left ? B1.y - Trunc(l1 * s) : B3.y - Trunc(l3 * s);
        const int H = std::abs(upper - lower);
        ArtCharCell& cell = m_cells[size_t(i)];
        cell.x = T1.x + pos + Trunc(a * fA);
        cell.y = lower - Trunc(fC * H);
        const int advance = SizeChar(i, H, a);
        if (advance < 0)
            return FALSE;
        if (SetCharAngle(i, 1) == 0 || m_nOrientation == 5) {
            const int amp = pos < mid ? l1 : l3;
            const int y1 = Trunc(std::sin(pos * periods * kPi / L) * amp);
            const int y2 = Trunc(std::sin((pos + 2.0 * half) * periods * kPi / L) * amp);
            // The turn is the slope of the chord across the character's share, with heights
            // counted upward. For an arch of length 1000 and rise 100, a share from 0 to 100 rises
            // from 0 to 30 and turns by 166 tenths.
            cell.angle += Trunc(std::atan2(double(y2 - y1), 2.0 * half) * kTenthsPerRadian);
        }
        pos += advance + st.gap;
    }
    return TRUE;
}

BOOL CArtObj::LayoutArch(int total) {
    return LayoutSine(total, 1);
}

BOOL CArtObj::LayoutWave(int total) {
    return LayoutSine(total, 2);
}
