#pragma once

#include <QImage>

#include <filesystem>

namespace vm {

// The frame of `movie` showing at `seconds`, upright and scaled down to fit within
// maxWidth × maxHeight; a null image when it cannot be made. Blocking; any thread.
QImage movieStill(const std::filesystem::path& movie, double seconds, int maxWidth, int maxHeight);

}  // namespace vm
