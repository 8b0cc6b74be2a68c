#include "image/palette_remap.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

namespace vm::image {

namespace {

// The largest error, in levels per channel, that a pixel takes from its neighbours.
constexpr int kMostError = 32;

// The most a channel may differ from the pixel to the right or below for a pixel to be
// dithered: smooth shades (gradients, shadows) dither, while edges, text and a decoded
// movie's compression noise, which hide banding on their own, take their nearest colours.
// Noise dithered again differs from frame to frame and is what a GIF compresses worst.
constexpr int kSmoothStep = 1;

// How close, in levels per channel, a palette colour stands in for a smooth shade without
// dithering: a step that small shows no band, and dithering across it only adds noise,
// which shows on a smooth shade (and compresses worst).
constexpr int kUnditheredStep = 2;

bool near(const PaletteColour& colour, const unsigned char* pixel) {
    return std::abs(colour[0] - pixel[0]) <= kUnditheredStep &&
           std::abs(colour[1] - pixel[1]) <= kUnditheredStep &&
           std::abs(colour[2] - pixel[2]) <= kUnditheredStep;
}

// The nearest palette colour of any RGB colour, exact. RGB space is cut into cubes of
// 8 × 8 × 8 levels; the first time a cube is needed it lists the palette colours that can
// be nearest to some point inside it (those whose distance to the cube is at most the
// smallest farthest-distance of any colour), so a look-up compares a handful of colours
// rather than all of them. The colours met last are kept in a small cache, since screen
// pictures repeat the same few colours.
class NearestColour {
  public:
    explicit NearestColour(const std::vector<PaletteColour>& palette)
        : palette_(palette),
          cubeStart_(kCubes * kCubes * kCubes, -1),
          cubeCount_(kCubes * kCubes * kCubes, 0),
          nearest_(palette.size()),
          farthest_(palette.size()) {
        // For each channel, each of the cubes' ranges along it and each colour: the squared
        // distance from the range to the colour's level, and from the range's farther end.
        const size_t count = palette.size();
        for (size_t k = 0; k < 3; ++k) {
            near_[k].resize(kCubes * count);
            far_[k].resize(kCubes * count);
            for (int c = 0; c < kCubes; ++c) {
                const int low = c << kShift;
                const int high = low + (1 << kShift) - 1;
                for (size_t i = 0; i < count; ++i) {
                    const int v = palette[i][k];
                    const int inside = v < low ? low - v : v > high ? v - high : 0;
                    const int far = std::max(std::abs(v - low), std::abs(v - high));
                    near_[k][static_cast<size_t>(c) * count + i] = inside * inside;
                    far_[k][static_cast<size_t>(c) * count + i] = far * far;
                }
            }
        }
        cacheKeys_.fill(kEmpty);
    }

    int find(int r, int g, int b) {
        const auto key = static_cast<uint32_t>(r << 16 | g << 8 | b);
        const uint32_t slot = (key * 2654435761u) >> (32 - kCacheBits);
        if (cacheKeys_[slot] == key) {
            return cacheValues_[slot];
        }
        const int cube = ((r >> kShift) * kCubes + (g >> kShift)) * kCubes + (b >> kShift);
        if (cubeStart_[cube] < 0) {
            fill(cube, r >> kShift, g >> kShift, b >> kShift);
        }
        const unsigned char* candidate = candidates_.data() + cubeStart_[cube];
        const unsigned char* end = candidate + cubeCount_[cube];
        int best = *candidate;
        int bestDistance = std::numeric_limits<int>::max();
        for (; candidate != end; ++candidate) {
            const PaletteColour& c = palette_[*candidate];
            const int dr = c[0] - r;
            const int dg = c[1] - g;
            const int db = c[2] - b;
            const int distance = dr * dr + dg * dg + db * db;
            if (distance < bestDistance) {
                bestDistance = distance;
                best = *candidate;
            }
        }
        cacheKeys_[slot] = key;
        cacheValues_[slot] = static_cast<unsigned char>(best);
        return best;
    }

  private:
    static constexpr int kShift = 3;
    static constexpr int kCubes = 256 >> kShift;
    static constexpr int kCacheBits = 12;
    static constexpr uint32_t kEmpty = 0xffffffffu;

    void fill(int cube, int cr, int cg, int cb) {
        const int count = static_cast<int>(palette_.size());
        // The squared distances per channel come from tables made once per palette, so the
        // sums over the whole palette, which every cube a picture meets needs, are plain
        // additions the compiler vectorises.
        const int* nearR = &near_[0][static_cast<size_t>(cr) * count];
        const int* nearG = &near_[1][static_cast<size_t>(cg) * count];
        const int* nearB = &near_[2][static_cast<size_t>(cb) * count];
        const int* farR = &far_[0][static_cast<size_t>(cr) * count];
        const int* farG = &far_[1][static_cast<size_t>(cg) * count];
        const int* farB = &far_[2][static_cast<size_t>(cb) * count];
        for (int i = 0; i < count; ++i) {
            nearest_[i] = nearR[i] + nearG[i] + nearB[i];
            farthest_[i] = farR[i] + farG[i] + farB[i];
        }
        int bound = std::numeric_limits<int>::max();
        for (int i = 0; i < count; ++i) {
            bound = std::min(bound, farthest_[i]);
        }
        cubeStart_[cube] = static_cast<int>(candidates_.size());
        for (int i = 0; i < count; ++i) {
            if (nearest_[i] <= bound) {
                candidates_.push_back(static_cast<unsigned char>(i));
            }
        }
        cubeCount_[cube] = static_cast<int>(candidates_.size()) - cubeStart_[cube];
    }

    const std::vector<PaletteColour>& palette_;
    std::vector<int> cubeStart_;
    std::vector<int> cubeCount_;
    std::vector<unsigned char> candidates_;
    std::array<std::vector<int>, 3> near_;  // per channel: kCubes rows of one per colour
    std::array<std::vector<int>, 3> far_;
    std::vector<int> nearest_;
    std::vector<int> farthest_;
    std::array<uint32_t, 1 << kCacheBits> cacheKeys_{};
    std::array<unsigned char, 1 << kCacheBits> cacheValues_{};
};

}  // namespace

void remapToPalette(const unsigned char* rgba, int width, int height, std::ptrdiff_t bytesPerLine,
                    const std::vector<PaletteColour>& palette, double dithering,
                    unsigned char* indices, int transparentIndex) {
    if (width < 1 || height < 1 || palette.empty()) {
        return;
    }
    NearestColour nearest(palette);
    // Errors are kept in 1/4096 of a level: the weights 7, 3, 5 and 1 sixteenths times the
    // strength in 1/256.
    const int strength = static_cast<int>(std::lround(std::clamp(dithering, 0.0, 1.0) * 256));
    const auto columns = static_cast<size_t>(width) + 2;  // one spare column at each end
    std::vector<int> current(columns * 3, 0);
    std::vector<int> next(columns * 3, 0);
    // Whether a pixel is dithered: every channel within kSmoothStep of the pixels to its
    // right and below, where those are inside the picture and not transparent.
    auto smooth = [&](const unsigned char* row, int x, int y) {
        const unsigned char* pixel = row + static_cast<ptrdiff_t>(x) * 4;
        auto alike = [&](const unsigned char* other) {
            if (transparentIndex >= 0 && other[3] == 0) {
                return true;
            }
            for (int k = 0; k < 3; ++k) {
                if (std::abs(pixel[k] - other[k]) > kSmoothStep) {
                    return false;
                }
            }
            return true;
        };
        return (x + 1 == width || alike(pixel + 4)) &&
               (y + 1 == height || alike(pixel + bytesPerLine));
    };
    for (int y = 0; y < height; ++y) {
        const unsigned char* row = rgba + y * bytesPerLine;
        unsigned char* out = indices + static_cast<size_t>(y) * width;
        const bool backwards = y % 2 == 1;
        const int step = backwards ? -1 : 1;
        std::fill(next.begin(), next.end(), 0);
        for (int i = 0; i < width; ++i) {
            const int x = backwards ? width - 1 - i : i;
            const unsigned char* pixel = row + static_cast<ptrdiff_t>(x) * 4;
            if (transparentIndex >= 0 && pixel[3] == 0) {
                // What reached this pixel is dropped rather than passed on.
                out[x] = static_cast<unsigned char>(transparentIndex);
                continue;
            }
            int* error = &current[(static_cast<size_t>(x) + 1) * 3];
            const int own = nearest.find(pixel[0], pixel[1], pixel[2]);
            if (!smooth(row, x, y) || near(palette[own], pixel)) {
                // Neither the error that reached this pixel nor its own goes on.
                out[x] = static_cast<unsigned char>(own);
                continue;
            }
            int target[3];
            for (int k = 0; k < 3; ++k) {
                const int spread = std::clamp((error[k] + 2048) >> 12, -kMostError, kMostError);
                target[k] = std::clamp(pixel[k] + spread, 0, 255);
            }
            const int index = nearest.find(target[0], target[1], target[2]);
            out[x] = static_cast<unsigned char>(index);
            if (strength == 0) {
                continue;
            }
            const PaletteColour& chosen = palette[index];
            int* ahead = error + step * 3;
            int* below = &next[(static_cast<size_t>(x) + 1) * 3];
            for (int k = 0; k < 3; ++k) {
                const int miss = (target[k] - chosen[k]) * strength;
                if (miss != 0) {
                    ahead[k] += miss * 7;
                    below[k - step * 3] += miss * 3;
                    below[k] += miss * 5;
                    below[k + step * 3] += miss;
                }
            }
        }
        std::swap(current, next);
    }
}

}  // namespace vm::image
