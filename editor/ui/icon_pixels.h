// Quillon's icon drawn at any size: a white ring with a tail (a "Q") on a rounded teal square. The build writes
// it as PNG files for the desktop; the program uses it as its window icon. desktop/quillon.svg draws the same.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

// size x size pixels, each 0xAABBGGRR as bytes R, G, B, A in memory order.
inline std::vector<uint8_t> QuillonIconPixels(int size) {
    std::vector<uint8_t> rgba(size_t(size) * size * 4);
    const int samples = 4;
    auto inside = [](double x, double y, bool* white) {
        // Unit square coordinates 0..1.
        const double r = 0.18, m = 0.04;
        double dx = std::max({m + r - x, 0.0, x - (1 - m - r)});
        double dy = std::max({m + r - y, 0.0, y - (1 - m - r)});
        if (x < m || x > 1 - m || y < m || y > 1 - m || dx * dx + dy * dy > r * r)
            return false;
        const double cx = x - 0.47, cy = y - 0.46;
        const double d = std::sqrt(cx * cx + cy * cy);
        const bool ring = d < 0.30 && d > 0.19;
        // The tail: a thick stroke from the ring's lower right towards the corner.
        const double tx = x - 0.60, ty = y - 0.60;
        const double along = (tx + ty) / std::sqrt(2.0), across = (tx - ty) / std::sqrt(2.0);
        const bool tail = along > -0.05 && along < 0.26 && std::fabs(across) < 0.055;
        *white = ring || tail;
        return true;
    };
    for (int py = 0; py < size; ++py)
        for (int px = 0; px < size; ++px) {
            int covered = 0, whites = 0;
            for (int sy = 0; sy < samples; ++sy)
                for (int sx = 0; sx < samples; ++sx) {
                    bool white = false;
                    if (inside((px + (sx + 0.5) / samples) / size, (py + (sy + 0.5) / samples) / size, &white)) {
                        ++covered;
                        whites += white;
                    }
                }
            const int n = samples * samples;
            uint8_t* p = &rgba[(size_t(py) * size + px) * 4];
            if (covered == 0)
                continue;
            // Teal 0x1F6F8B blended with white by the white share of the covered samples.
            const double w = double(whites) / covered;
            p[0] = uint8_t(0x1F + (255 - 0x1F) * w + 0.5);
            p[1] = uint8_t(0x6F + (255 - 0x6F) * w + 0.5);
            p[2] = uint8_t(0x8B + (255 - 0x8B) * w + 0.5);
            p[3] = uint8_t(255.0 * covered / n + 0.5);
        }
    return rgba;
}
