#include "media/still_image.h"

#include <algorithm>
#include <cmath>

#include "media/media_error.h"
#include "media/pixel_format.h"
#include "media/video_decoder.h"

namespace vm::media {

namespace {

// A display transform reduced to a quarter-turn or mirror matrix of −1, 0 and 1; the
// identity for anything else (shears and free angles are not shown turned).
struct Turn {
    int a = 1, b = 0, c = 0, d = 1;
    bool swapsSides() const { return a == 0; }
};

Turn turnOf(const Transform& t) {
    Turn turn{static_cast<int>(std::lround(t.a)), static_cast<int>(std::lround(t.b)),
              static_cast<int>(std::lround(t.c)), static_cast<int>(std::lround(t.d))};
    bool quarter = (turn.a == 0 && turn.d == 0 && std::abs(turn.b) == 1 && std::abs(turn.c) == 1) ||
                   (turn.b == 0 && turn.c == 0 && std::abs(turn.a) == 1 && std::abs(turn.d) == 1);
    return quarter ? turn : Turn{};
}

// Applies the turn to a w × h picture: stored pixel (x, y) lands at (a·x + c·y, b·x + d·y),
// moved so the result starts at (0, 0).
BgraImage applyTurn(const BgraImage& in, Turn t) {
    if (t.a == 1 && t.d == 1) {
        return in;
    }
    int w = in.width, h = in.height;
    int outW = t.swapsSides() ? h : w;
    int outH = t.swapsSides() ? w : h;
    int offX = -std::min({0, t.a * (w - 1), t.c * (h - 1), t.a * (w - 1) + t.c * (h - 1)});
    int offY = -std::min({0, t.b * (w - 1), t.d * (h - 1), t.b * (w - 1) + t.d * (h - 1)});
    BgraImage out{outW, outH, std::vector<uint8_t>(in.pixels.size())};
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            int X = t.a * x + t.c * y + offX;
            int Y = t.b * x + t.d * y + offY;
            std::copy_n(&in.pixels[(static_cast<size_t>(y) * w + x) * 4], 4,
                        &out.pixels[(static_cast<size_t>(Y) * outW + X) * 4]);
        }
    }
    return out;
}

}  // namespace

PixelSize fittedSize(SizeD shown, int maxWidth, int maxHeight) {
    double scale = std::min({1.0, maxWidth / shown.width, maxHeight / shown.height});
    return {std::max(1, static_cast<int>(std::lround(shown.width * scale))),
            std::max(1, static_cast<int>(std::lround(shown.height * scale)))};
}

Result<BgraImage> convertToBgra(const ImageView& source, int width, int height) {
    if (width < 1 || height < 1 || source.width < 1 || source.height < 1 || !source.data[0]) {
        return mediaError(MediaErrorCode::badArgument, "Cannot convert an empty picture");
    }
    BgraImage image{width, height, std::vector<uint8_t>(size_t(width) * height * 4)};
    auto scaler = Scaler::make(toAv(source.format), source.width, source.height, source.fullRange,
                               AV_PIX_FMT_BGRA, width, height);
    if (!scaler) {
        return scaler.error();
    }
    uint8_t* dst[4] = {image.pixels.data(), nullptr, nullptr, nullptr};
    int dstStride[4] = {width * 4, 0, 0, 0};
    scaler->run(source.data.data(), source.stride.data(), dst, dstStride);
    return image;
}

Result<BgraImage> stillImage(const std::filesystem::path& movie, double seconds, int maxWidth,
                             int maxHeight) {
    auto info = probeMovie(movie);
    if (!info) {
        return info.error();
    }
    return stillImage(movie, *info, seconds, maxWidth, maxHeight);
}

Result<BgraImage> stillImage(const std::filesystem::path& movie, const MovieInfo& info,
                             double seconds, int maxWidth, int maxHeight) {
    const TrackInfo* track = info.firstTrack(TrackKind::video);
    if (!track) {
        return mediaError(MediaErrorCode::noSuchTrack, "The movie has no video track");
    }
    auto decoder = VideoDecoder::open(movie, {0, track->index});
    if (!decoder) {
        return decoder.error();
    }
    auto frame = decoder->frameAt(seconds);
    if (!frame) {
        return frame.error();
    }
    if (!frame.value()) {
        return mediaError(MediaErrorCode::notAMovie, "The movie holds no picture");
    }
    Turn turn = turnOf(track->preferredTransform);
    PixelSize size = fittedSize(transformedSize(track->naturalSize, track->preferredTransform),
                                maxWidth, maxHeight);
    int storedW = turn.swapsSides() ? size.height : size.width;
    int storedH = turn.swapsSides() ? size.width : size.height;
    auto image = convertToBgra(frame.value()->view(), storedW, storedH);
    if (!image) {
        return image.error();
    }
    return applyTurn(*image, turn);
}

}  // namespace vm::media
