// zvbackdrop, the shape library: its fill tiles (the outlines are in
// shapes.cpp). The tiles of the tiled picture fills: ids 530-549 are colour tiles for fill indexes
// 1-20, ids 560-579 the same drawings in black and white. Each tile is a 32 x 32 drawing made here
// from a small rule per index.
#include <cmath>
#include <cstdint>

namespace {
constexpr int kSize = 32;

// Whether a pixel of drawing n (1-20) is ink.
bool Ink(int n, int x, int y) {
    const int cx = x - 16, cy = y - 16;
    switch (n) {
    case 1: // bricks
        return y % 8 == 7 || ((y / 8) % 2 == 0 ? x % 16 == 15 : (x + 8) % 16 == 15);
    case 2: // checks
        return ((x / 8) + (y / 8)) % 2 == 0;
    case 3: // diagonal stripes
        return (x + y) % 8 < 3;
    case 4: { // waves
        const int wave = 16 + int(std::lround(6 * std::sin(2 * M_PI * x / kSize)));
        return y >= wave - 1 && y <= wave + 1;
    }
    case 5: { // polka dots
        const int ax = x % 16 - 8, ay = y % 16 - 8;
        return ax * ax + ay * ay <= 12;
    }
    case 6: { // rings
        const int d = cx * cx + cy * cy;
        return d >= 81 && d <= 169;
    }
    case 7: { // diamonds
        const int d = std::abs(cx) + std::abs(cy);
        return d >= 10 && d <= 12;
    }
    case 8: // grid
        return x % 8 == 0 || y % 8 == 0;
    case 9: // diagonal cross-hatch
        return (x + y) % 8 == 0 || (x - y + 32) % 8 == 0;
    case 10: // plus signs
        return (std::abs(cx) <= 1 && std::abs(cy) <= 6) || (std::abs(cy) <= 1 && std::abs(cx) <= 6);
    case 11: // vertical stripes
        return x % 8 < 3;
    case 12: { // scales
        const int ax = x % 16 - 8, ay = y % 16;
        const int d = ax * ax + ay * ay;
        return d >= 49 && d <= 64;
    }
    case 13: // zigzag
        return (y % 8) == std::abs((x % 8) - 4) + 2;
    case 14: // triangles
        return y % 16 >= std::abs(x % 16 - 8) * 2 - 1 && y % 16 < 15;
    case 15: // fine dots
        return x % 4 == 0 && y % 4 == 0;
    case 16: { // nested squares
        const int d = std::abs(cx) > std::abs(cy) ? std::abs(cx) : std::abs(cy);
        return d % 5 == 0;
    }
    case 17: // weave
        return ((x / 8 + y / 8) % 2 == 0) ? (y % 4 < 2) : (x % 4 < 2);
    case 18: // steps
        return (x / 4) == (y / 4) || (x / 4) == (y / 4) + 1;
    case 19: // rain
        return (x + 2 * y) % 16 == 0 && (y % 8) < 5;
    case 20: { // confetti: a fixed scatter
        std::uint32_t h = std::uint32_t(x * 73856093u) ^ std::uint32_t(y * 19349663u);
        h ^= h >> 13;
        h *= 0x5bd1e995u;
        h ^= h >> 15;
        return (h & 15u) == 0;
    }
    }
    return false;
}

// Ink and paper colours of the colour tiles, as 0xRRGGBB.
constexpr std::uint32_t kColours[20][2] = {
    {0x9C3B24, 0xE8D6C0}, {0x2D5F8B, 0xFFFFFF}, {0x3B7A3B, 0xF0F7E8}, {0x1F6FB2, 0xDDEEFF},
    {0xC2185B, 0xFFF0F5}, {0x6A1B9A, 0xF3E5F5}, {0xEF6C00, 0xFFF3E0}, {0x607D8B, 0xFFFFFF},
    {0x5D4037, 0xEFEBE9}, {0xD32F2F, 0xFFFFFF}, {0x00796B, 0xE0F2F1}, {0x0277BD, 0xE1F5FE},
    {0xAFB42B, 0xFFFDE7}, {0x455A64, 0xECEFF1}, {0x424242, 0xFAFAFA}, {0x8D6E63, 0xFFF8E1},
    {0x7B1FA2, 0xEDE7F6}, {0x2E7D32, 0xFFFFFF}, {0x1565C0, 0xE3F2FD}, {0xF9A825, 0x37474F},
};
} // namespace

namespace zv::backdrop {
int BackdropTile(int id, int* width, int* height, unsigned int* pixels, int capacity) {
    int index = 0;
    bool mono = false;
    if (id >= 530 && id <= 549) {
        index = id - 529;
    } else if (id >= 560 && id <= 579) {
        index = id - 559;
        mono = true;
    } else {
        return 0;
    }
    if (width)
        *width = kSize;
    if (height)
        *height = kSize;
    if (!pixels)
        return 1;
    if (capacity < kSize * kSize)
        return 0;
    const std::uint32_t ink = mono ? 0x000000u : kColours[index - 1][0];
    const std::uint32_t paper = mono ? 0xFFFFFFu : kColours[index - 1][1];
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            pixels[y * kSize + x] = 0xFF000000u | (Ink(index, x, y) ? ink : paper);
    return 1;
}
} // namespace zv::backdrop
