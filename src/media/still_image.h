#pragma once

#include <filesystem>

#include "base/error.h"
#include "media/movie_info.h"
#include "media/video_frame.h"

namespace vm::media {

// The size a picture shown at `shown` gets when scaled down (never up) to fit within
// maxWidth × maxHeight with its aspect ratio kept; each side rounded, at least 1.
struct PixelSize {
    int width = 0;
    int height = 0;
    bool operator==(const PixelSize&) const = default;
};
PixelSize fittedSize(SizeD shown, int maxWidth, int maxHeight);

// Converts and scales any view into a BGRA image of width × height (bicubic). Any thread.
// Fails for a size below 1 or a view without pixels.
Result<BgraImage> convertToBgra(const ImageView& source, int width, int height);

// One picture of the movie's first video track: the frame showing at `seconds`, turned
// upright by the track's display transform (quarter turns and mirrors) and scaled to
// fittedSize of its shown size. Blocking; any thread. Fails with the decoder's error, or
// notAMovie when the track yields no frame.
Result<BgraImage> stillImage(const std::filesystem::path& movie, double seconds, int maxWidth,
                             int maxHeight);

// As above for a movie already probed: `info` is what probeMovie said of it, so a caller that
// needs its facts too opens the file once for them.
Result<BgraImage> stillImage(const std::filesystem::path& movie, const MovieInfo& info,
                             double seconds, int maxWidth, int maxHeight);

}  // namespace vm::media
