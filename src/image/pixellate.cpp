#include "image/pixellate.h"

#include <cmath>
#include <cstdint>
#include <vector>

#include "image/pixels.h"

namespace vm::image {
namespace {

// Index of the cell holding pixel i (counted from the anchor) for cells of size `cell`.
inline int cellOf(int i, double cell) {
    return static_cast<int>(std::floor((i + 0.5) / cell));
}

// First pixel of each cell along a side of `length` pixels, plus `length` at the end.
std::vector<int> cellStarts(int length, double cell) {
    std::vector<int> starts;
    for (int i = 0; i < length; ++i)
        if (i == 0 || cellOf(i, cell) != cellOf(i - 1, cell))
            starts.push_back(i);
    starts.push_back(length);
    return starts;
}

}  // namespace

void pixellate(QImage& image, QRect area, double cell, ThreadPool& pool) {
    area = area.intersected(image.rect());
    if (area.isEmpty() || !(cell >= 1.0))
        return;
    const int channels = channelsOf(image);
    const std::vector<int> columns = cellStarts(area.width(), cell);
    // Rows are counted upwards from the area's bottom row, where the cells are anchored.
    const std::vector<int> bands = cellStarts(area.height(), cell);
    uchar* base = image.bits();
    const qsizetype stride = image.bytesPerLine();
    auto rowPointer = [&](int fromBottom) {
        return base + (area.bottom() - fromBottom) * stride + area.left() * channels;
    };
    pool.parallelFor(static_cast<int>(bands.size()) - 1, 1, [&](int begin, int end) {
        std::vector<uint64_t> sums;
        for (int band = begin; band < end; ++band) {
            const int rows = bands[band + 1] - bands[band];
            sums.assign((columns.size() - 1) * channels, 0);
            for (int r = bands[band]; r < bands[band + 1]; ++r) {
                const uchar* pixels = rowPointer(r);
                for (size_t k = 0; k + 1 < columns.size(); ++k)
                    for (int x = columns[k]; x < columns[k + 1]; ++x)
                        for (int c = 0; c < channels; ++c)
                            sums[k * channels + c] += pixels[x * channels + c];
            }
            for (size_t k = 0; k + 1 < columns.size(); ++k) {
                const uint64_t count = static_cast<uint64_t>(rows) * (columns[k + 1] - columns[k]);
                for (int c = 0; c < channels; ++c)
                    sums[k * channels + c] = (sums[k * channels + c] + count / 2) / count;
            }
            for (int r = bands[band]; r < bands[band + 1]; ++r) {
                uchar* pixels = rowPointer(r);
                for (size_t k = 0; k + 1 < columns.size(); ++k)
                    for (int x = columns[k]; x < columns[k + 1]; ++x)
                        for (int c = 0; c < channels; ++c)
                            pixels[x * channels + c] = static_cast<uchar>(sums[k * channels + c]);
            }
        }
    });
}

}  // namespace vm::image
