#pragma once

#include <QImage>
#include <QRect>

#include "image/thread_pool.h"

namespace vm::image {

// Replaces every cell of `area` in `image` (colour image or mask) with the mean of the
// cell's pixels. Cells are `cell` pixels square (a fractional size is allowed; a pixel
// belongs to the cell that holds its centre) and are anchored at the area's lower-left
// corner: they run rightwards and upwards from there, so partial cells lie along the top
// and right edges and average only the pixels inside the area. `area` is clipped to the
// image; a cell below 1 pixel leaves the image unchanged.
void pixellate(QImage& image, QRect area, double cell, ThreadPool& pool = ThreadPool::shared());

}  // namespace vm::image
