#include "editor/movie_still.h"

#include "media/still_image.h"

namespace vm {

QImage movieStill(const std::filesystem::path& movie, double seconds, int maxWidth, int maxHeight) {
    auto still = media::stillImage(movie, seconds, maxWidth, maxHeight);
    if (!still)
        return {};
    return QImage(still->pixels.data(), still->width, still->height, still->width * 4,
                  QImage::Format_ARGB32)
        .copy();
}

}  // namespace vm
