#include "image/palette_remap.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

namespace vm::image {

namespace {

// How much a difference of brightness counts against one of colour in colourDistance:
// the eye sees a step of brightness sooner than one of hue, so a colour that keeps a
// pixel's brightness stands in for it better than one as far off in plain RGB. Measured
// on GIFs at 900 px, 15 fps, brightness counting 2.5 times as much (5 : 2) was closest to the
// frames (by SSIM in YUV) on both a screen capture and the testsrc2 pattern, with files
// no larger; plain RGB distance, equal weights and 5 : 1 were all further off.
constexpr long long kBrightnessWeight = 5;
constexpr long long kColourWeight = 2;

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

// A colour as brightness and the two colour-difference signals (BT.601, 256 times the
// 8-bit levels), each scaled so that plain squared distances between these points are
// colourDistance.
struct Weighted {
    long long y;
    long long u;
    long long v;
};

Weighted weighted(int r, int g, int b) {
    return {66LL * r + 129LL * g + 25LL * b, -38LL * r - 74LL * g + 112LL * b,
            112LL * r - 94LL * g - 18LL * b};
}

long long distanceBetween(const Weighted& a, const Weighted& b) {
    const long long dy = a.y - b.y;
    const long long du = a.u - b.u;
    const long long dv = a.v - b.v;
    return kBrightnessWeight * dy * dy + kColourWeight * (du * du + dv * dv);
}

// The nearest palette colour of any RGB colour by colourDistance, exact. RGB space is cut
// into cubes of 8 × 8 × 8 levels; the first time a cube is needed it lists the palette
// colours that can be nearest to some point inside it, so a look-up compares a handful of
// colours rather than all of them. In the weighted space the cube lies within a ball of
// radius R around its centre, so a colour nearer to that centre than d can be no farther
// than d + R from any point of the cube, and only colours within the smallest such distance
// plus 2R can be nearest to one. The colours met last are kept in a small cache, since
// screen pictures repeat the same few colours.
class NearestColour {
  public:
    explicit NearestColour(const std::vector<PaletteColour>& palette)
        : palette_(palette.size()),
          scaled_(palette.size()),
          centreDistance_(palette.size()),
          cubeStart_(kCubes * kCubes * kCubes, -1),
          cubeCount_(kCubes * kCubes * kCubes, 0) {
        for (size_t i = 0; i < palette.size(); ++i) {
            palette_[i] = weighted(palette[i][0], palette[i][1], palette[i][2]);
            scaled_[i] = scaledPoint(palette[i][0], palette[i][1], palette[i][2]);
        }
        // The cube's corners, from its centre, are ±half a side in each channel.
        const double half = ((1 << kShift) - 1) / 2.0;
        for (int corner = 0; corner < 8; ++corner) {
            const auto p = scaledPoint(corner & 1 ? half : -half, corner & 2 ? half : -half,
                                       corner & 4 ? half : -half);
            radius_ = std::max(radius_, std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]));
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
        const Weighted pixel = weighted(r, g, b);
        const unsigned char* candidate = candidates_.data() + cubeStart_[cube];
        const unsigned char* end = candidate + cubeCount_[cube];
        int best = *candidate;
        long long bestDistance = std::numeric_limits<long long>::max();
        for (; candidate != end; ++candidate) {
            const long long distance = distanceBetween(palette_[*candidate], pixel);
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

    // A point of the weighted space as doubles, where colourDistance is the squared
    // Euclidean distance.
    static std::array<double, 3> scaledPoint(double r, double g, double b) {
        static const double kY = std::sqrt(static_cast<double>(kBrightnessWeight));
        static const double kC = std::sqrt(static_cast<double>(kColourWeight));
        return {kY * (66 * r + 129 * g + 25 * b), kC * (-38 * r - 74 * g + 112 * b),
                kC * (112 * r - 94 * g - 18 * b)};
    }

    void fill(int cube, int cr, int cg, int cb) {
        const double half = ((1 << kShift) - 1) / 2.0;
        const auto centre =
            scaledPoint((cr << kShift) + half, (cg << kShift) + half, (cb << kShift) + half);
        const size_t count = palette_.size();
        double nearest = std::numeric_limits<double>::max();
        for (size_t i = 0; i < count; ++i) {
            const double dy = scaled_[i][0] - centre[0];
            const double du = scaled_[i][1] - centre[1];
            const double dv = scaled_[i][2] - centre[2];
            centreDistance_[i] = dy * dy + du * du + dv * dv;
            nearest = std::min(nearest, centreDistance_[i]);
        }
        // A hair beyond the bound, so that rounding never leaves out the nearest colour.
        const double reach = (std::sqrt(nearest) + 2 * radius_) * (1 + 1e-9) + 1;
        const double reachSquared = reach * reach;
        cubeStart_[cube] = static_cast<int>(candidates_.size());
        for (size_t i = 0; i < count; ++i) {
            if (centreDistance_[i] <= reachSquared) {
                candidates_.push_back(static_cast<unsigned char>(i));
            }
        }
        cubeCount_[cube] = static_cast<int>(candidates_.size()) - cubeStart_[cube];
    }

    std::vector<Weighted> palette_;
    std::vector<std::array<double, 3>> scaled_;
    std::vector<double> centreDistance_;
    double radius_ = 0;
    std::vector<int> cubeStart_;
    std::vector<int> cubeCount_;
    std::vector<unsigned char> candidates_;
    std::array<uint32_t, 1 << kCacheBits> cacheKeys_{};
    std::array<unsigned char, 1 << kCacheBits> cacheValues_{};
};

}  // namespace

long long colourDistance(const PaletteColour& a, const PaletteColour& b) {
    return distanceBetween(weighted(a[0], a[1], a[2]), weighted(b[0], b[1], b[2]));
}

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
