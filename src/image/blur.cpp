#include "image/blur.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "image/pixels.h"

namespace vm::image {
namespace {

// Below this sigma the odd box widths cannot get close to the wanted variance, and a kernel
// of at most 25 taps is cheap anyway.
constexpr double kDirectKernelLimit = 4.0;
constexpr int kStripPixels = 16;
constexpr int kBandRows = 16;

struct BlurPlan {
    std::vector<float> kernel;   // Gaussian taps -reach … reach; empty for boxes
    std::array<int, 3> radii{};  // box radii when kernel is empty
    int reach = 0;               // how far one output pixel looks, in pixels
};

BlurPlan planFor(double sigma) {
    BlurPlan plan;
    if (sigma <= kDirectKernelLimit) {
        // Each tap is the Gaussian's integral over its pixel, not its value at the centre:
        // at small sigmas point samples would misplace an edge by a visible amount.
        plan.reach = static_cast<int>(std::ceil(3.0 * sigma));
        auto cdf = [&](double x) { return 0.5 * std::erfc(-x / (sigma * std::sqrt(2.0))); };
        double sum = 0;
        for (int k = -plan.reach; k <= plan.reach; ++k) {
            const double w = cdf(k + 0.5) - cdf(k - 0.5);
            plan.kernel.push_back(static_cast<float>(w));
            sum += w;
        }
        for (float& w : plan.kernel)
            w = static_cast<float>(w / sum);
        return plan;
    }
    // Three boxes of odd widths wl and wl + 2; m of them narrow, chosen so the summed
    // variance (w² − 1) / 12 per box comes closest to sigma².
    constexpr int n = 3;
    int wl = static_cast<int>(std::floor(std::sqrt(12.0 * sigma * sigma / n + 1.0)));
    if (wl % 2 == 0)
        --wl;
    const double mIdeal =
        (12.0 * sigma * sigma - n * wl * wl - 4.0 * n * wl - 3.0 * n) / (-4.0 * wl - 4.0);
    const int m = std::clamp(static_cast<int>(std::lround(mIdeal)), 0, n);
    for (int i = 0; i < n; ++i) {
        plan.radii[i] = ((i < m ? wl : wl + 2) - 1) / 2;
        plan.reach += plan.radii[i];
    }
    return plan;
}

// Runs the plan along a line of `length` samples of `lanes` floats each, stored
// lane-contiguous in `line` with `plan.reach` clamped samples of padding on both sides.
// The result for sample i ends up in out[(i + reach) * lanes ...].
void blurLine(const BlurPlan& plan, int length, int lanes, std::vector<float>& line,
              std::vector<float>& scratch, std::vector<float>& sums) {
    const int total = length + 2 * plan.reach;
    scratch.assign(static_cast<size_t>(total) * lanes, 0.0f);
    if (!plan.kernel.empty()) {
        const int taps = static_cast<int>(plan.kernel.size());
        const float* __restrict in = line.data();
        for (int i = 0; i < length; ++i) {
            float* __restrict out = scratch.data() + static_cast<size_t>(i + plan.reach) * lanes;
            for (int k = 0; k < taps; ++k) {
                const float w = plan.kernel[k];
                const float* __restrict tap = in + static_cast<size_t>(i + k) * lanes;
                for (int c = 0; c < lanes; ++c)
                    out[c] += w * tap[c];
            }
        }
        line.swap(scratch);
        return;
    }
    int lo = 0;
    int hi = total;
    sums.resize(lanes);
    for (int r : plan.radii) {
        const float inv = 1.0f / static_cast<float>(2 * r + 1);
        const float* __restrict in = line.data();
        float* __restrict out = scratch.data();
        float* __restrict sum = sums.data();
        std::fill(sums.begin(), sums.end(), 0.0f);
        for (int j = lo; j <= lo + 2 * r; ++j)
            for (int c = 0; c < lanes; ++c)
                sum[c] += in[static_cast<size_t>(j) * lanes + c];
        for (int c = 0; c < lanes; ++c)
            out[static_cast<size_t>(lo + r) * lanes + c] = sum[c] * inv;
        for (int i = lo + r + 1; i < hi - r; ++i) {
            const float* add = in + static_cast<size_t>(i + r) * lanes;
            const float* sub = in + static_cast<size_t>(i - r - 1) * lanes;
            float* result = out + static_cast<size_t>(i) * lanes;
            for (int c = 0; c < lanes; ++c) {
                sum[c] += add[c] - sub[c];
                result[c] = sum[c] * inv;
            }
        }
        lo += r;
        hi -= r;
        line.swap(scratch);
    }
}

inline unsigned char toByte(float v) {
    return static_cast<unsigned char>(std::clamp(v + 0.5f, 0.0f, 255.0f));
}

// Workers address rows through one raw pointer: QImage::scanLine() may detach and is not
// meant to be called from several threads at once. A band of rows is blurred together, the
// rows side by side in one line of samples, so the running sums of the box passes advance
// many independent lanes at once instead of one short chain per row.
void blurRows(QImage& image, QRect area, const BlurPlan& plan, ThreadPool& pool) {
    const int channels = channelsOf(image);
    const int width = area.width();
    const int bands = (area.height() + kBandRows - 1) / kBandRows;
    uchar* base = image.bits();
    const qsizetype stride = image.bytesPerLine();
    pool.parallelFor(bands, 1, [&](int begin, int end) {
        std::vector<float> line, scratch, sums;
        for (int band = begin; band < end; ++band) {
            const int y0 = area.top() + band * kBandRows;
            const int rows = std::min(kBandRows, area.bottom() + 1 - y0);
            const int lanes = rows * channels;
            line.resize(static_cast<size_t>(width + 2 * plan.reach) * lanes);
            for (int r = 0; r < rows; ++r) {
                const uchar* pixels = base + (y0 + r) * stride + area.left() * channels;
                for (int i = 0; i < width + 2 * plan.reach; ++i) {
                    const int x = std::clamp(i - plan.reach, 0, width - 1);
                    for (int c = 0; c < channels; ++c)
                        line[static_cast<size_t>(i) * lanes + r * channels + c] =
                            pixels[x * channels + c];
                }
            }
            blurLine(plan, width, lanes, line, scratch, sums);
            for (int r = 0; r < rows; ++r) {
                uchar* pixels = base + (y0 + r) * stride + area.left() * channels;
                for (int i = 0; i < width; ++i)
                    for (int c = 0; c < channels; ++c)
                        pixels[i * channels + c] = toByte(
                            line[static_cast<size_t>(i + plan.reach) * lanes + r * channels + c]);
            }
        }
    });
}

void blurColumns(QImage& image, QRect area, const BlurPlan& plan, ThreadPool& pool) {
    const int channels = channelsOf(image);
    const int height = area.height();
    const int strips = (area.width() + kStripPixels - 1) / kStripPixels;
    uchar* base = image.bits();
    const qsizetype stride = image.bytesPerLine();
    pool.parallelFor(strips, 1, [&](int begin, int end) {
        std::vector<float> line, scratch, sums;
        for (int strip = begin; strip < end; ++strip) {
            const int x0 = area.left() + strip * kStripPixels;
            const int lanes = (std::min(kStripPixels, area.right() + 1 - x0)) * channels;
            line.resize(static_cast<size_t>(height + 2 * plan.reach) * lanes);
            for (int i = 0; i < height + 2 * plan.reach; ++i) {
                const int y = area.top() + std::clamp(i - plan.reach, 0, height - 1);
                const uchar* pixels = base + y * stride + x0 * channels;
                for (int c = 0; c < lanes; ++c)
                    line[static_cast<size_t>(i) * lanes + c] = pixels[c];
            }
            blurLine(plan, height, lanes, line, scratch, sums);
            for (int i = 0; i < height; ++i) {
                uchar* pixels = base + (area.top() + i) * stride + x0 * channels;
                const float* in = &line[static_cast<size_t>(i + plan.reach) * lanes];
                for (int c = 0; c < lanes; ++c)
                    pixels[c] = toByte(in[c]);
            }
        }
    });
}

}  // namespace

void gaussianBlur(QImage& image, QRect area, double sigma, ThreadPool& pool) {
    area = area.intersected(image.rect());
    if (area.isEmpty() || !(sigma >= 0.1))
        return;
    const BlurPlan plan = planFor(sigma);
    blurRows(image, area, plan, pool);
    blurColumns(image, area, plan, pool);
}

}  // namespace vm::image
