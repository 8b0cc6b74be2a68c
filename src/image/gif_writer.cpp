#include "image/gif_writer.h"

#include <gif_lib.h>
#include <libimagequant.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "image/gif_lzw.h"
#include "image/palette_remap.h"

namespace vm::image {

namespace {

Error gifError(int code, const std::string& what) {
    const char* text = GifErrorString(code);
    return {kGifErrorDomain, code, what + (text ? std::string(": ") + text : std::string()), {}};
}

Error quantizeError(liq_error code) {
    return {kGifErrorDomain,
            static_cast<int>(code),
            "The picture could not be reduced to 256 colours",
            {}};
}

struct AttrDeleter {
    void operator()(liq_attr* attr) const { liq_attr_destroy(attr); }
};
struct ImageDeleter {
    void operator()(liq_image* image) const { liq_image_destroy(image); }
};
struct ResultDeleter {
    void operator()(liq_result* result) const { liq_result_destroy(result); }
};

// The smallest power of two that holds `colours` (a GIF's colour table is one), at least 2.
int tableSize(int colours) {
    int size = 2;
    while (size < colours) {
        size *= 2;
    }
    return size;
}

// The smallest rectangle holding every pixel where two pictures of one size and 32-bit
// format differ; an empty one when they are the same.
QRect changedRect(const QImage& a, const QImage& b) {
    const int width = a.width();
    const int height = a.height();
    const auto rowBytes = static_cast<size_t>(width) * 4;
    auto sameRow = [&](int y) {
        return std::memcmp(a.constScanLine(y), b.constScanLine(y), rowBytes) == 0;
    };
    int top = 0;
    while (top < height && sameRow(top)) {
        ++top;
    }
    if (top == height) {
        return {};
    }
    int bottom = height - 1;
    while (bottom > top && sameRow(bottom)) {
        --bottom;
    }
    int left = width;
    int right = -1;
    for (int y = top; y <= bottom; ++y) {
        const auto* p = reinterpret_cast<const quint32*>(a.constScanLine(y));
        const auto* q = reinterpret_cast<const quint32*>(b.constScanLine(y));
        int l = 0;
        while (l < left && p[l] == q[l]) {
            ++l;
        }
        left = l;
        int r = width - 1;
        while (r > right && p[r] == q[r]) {
            --r;
        }
        right = r;
    }
    return {left, top, right - left + 1, bottom - top + 1};
}

// Sets the alpha of each pixel of `rgba` (the copy of `area` of `picture`) to 0 where it
// becomes transparent, being the same in `picture` and `previous` (one size, one 32-bit
// format), and to 255 elsewhere; true when some became transparent. Every unchanged pixel
// is left to the canvas, however short its run: with the pixels that only wavered held
// still beforehand, the transparent index is the commonest in a moving picture, and its
// runs between the changed pixels compress better than the colours they would repeat.
bool markUnchanged(const QImage& picture, const QImage& previous, const QRect& area, QImage& rgba) {
    bool some = false;
    for (int y = 0; y < area.height(); ++y) {
        const auto* p =
            reinterpret_cast<const quint32*>(picture.constScanLine(area.y() + y)) + area.x();
        const auto* q =
            reinterpret_cast<const quint32*>(previous.constScanLine(area.y() + y)) + area.x();
        unsigned char* out = rgba.scanLine(y);
        for (int x = 0; x < area.width(); ++x) {
            const bool same = p[x] == q[x];
            some = some || same;
            out[x * 4 + 3] = same ? 0 : 255;
        }
    }
    return some;
}

// giflib's output into the stdio stream its UserData points to.
int writeToStream(GifFileType* gif, const GifByteType* bytes, int length) {
    return static_cast<int>(
        std::fwrite(bytes, 1, static_cast<size_t>(length), static_cast<FILE*>(gif->UserData)));
}

void appendWord(std::vector<unsigned char>& out, int value) {
    out.push_back(static_cast<unsigned char>(value & 0xFF));
    out.push_back(static_cast<unsigned char>(value >> 8));
}

// How far, pixel by pixel, the compression may move each pixel of an RGBA picture (rows
// packed) mapped to `image`: 0 where the pixel's colour is that of one of its four
// neighbours (a flat area rather than noise or a shade) or a neighbour is left showing the
// earlier image, and its palette colour is that colour exactly (not a dithered stand-in);
// elsewhere, as far as the picture itself changes next to it (the most any channel differs
// from a neighbour). An error hides among pixels that differ by as much; on a smooth shade
// it shows as noise.
std::vector<unsigned char> lossLimits(const unsigned char* rgba, const GifImage& image) {
    const int width = image.width;
    const int height = image.height;
    std::vector<unsigned char> limits(static_cast<size_t>(width) * height, 0);
    auto at = [&](int x, int y) { return rgba + (static_cast<size_t>(y) * width + x) * 4; };
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const size_t i = static_cast<size_t>(y) * width + x;
            const int index = image.indices[i];
            if (index == image.transparent || index >= static_cast<int>(image.colours.size())) {
                continue;
            }
            const unsigned char* own = at(x, y);
            int step = 0;
            bool flat = false;
            auto beside = [&](int nx, int ny) {
                if (nx < 0 || ny < 0 || nx >= width || ny >= height) {
                    return;
                }
                const unsigned char* other = at(nx, ny);
                if (other[3] == 0) {
                    // The earlier image shows there, in a colour held from before rather than
                    // this frame's: it may be this pixel's colour, so the pixel counts as flat.
                    flat = true;
                    return;
                }
                const int apart =
                    std::max({std::abs(own[0] - other[0]), std::abs(own[1] - other[1]),
                              std::abs(own[2] - other[2])});
                flat = flat || apart == 0;
                step = std::max(step, apart);
            };
            beside(x - 1, y);
            beside(x + 1, y);
            beside(x, y - 1);
            beside(x, y + 1);
            const auto& c = image.colours[static_cast<size_t>(index)];
            const bool held = c[0] == own[0] && c[1] == own[1] && c[2] == own[2];
            limits[i] = static_cast<unsigned char>(flat && held ? 0 : step);
        }
    }
    return limits;
}

// The image as it stands in the file: its descriptor, its colour table (padded to a power
// of two) and its pixels, LZW-compressed by our own encoder with kLoss, each pixel moved no
// further than its limit in `limits` (if any). `written` (if any; it may be the image's own
// indices) receives the index each pixel is written as.
std::vector<unsigned char> compressedImage(const GifImage& image,
                                           std::span<const unsigned char> limits = {},
                                           std::span<unsigned char> written = {}) {
    const int size = tableSize(static_cast<int>(image.colours.size()));
    int depth = 1;
    while ((1 << depth) < size) {
        ++depth;
    }
    std::vector<unsigned char> bytes;
    bytes.reserve(10 + 3 * static_cast<size_t>(size) + image.indices.size() / 2);
    bytes.push_back(',');
    appendWord(bytes, image.x);
    appendWord(bytes, image.y);
    appendWord(bytes, image.width);
    appendWord(bytes, image.height);
    bytes.push_back(
        static_cast<unsigned char>(0x80 | (depth - 1)));  // a local table, not interlaced
    for (const auto& colour : image.colours) {
        bytes.insert(bytes.end(), colour.begin(), colour.end());
    }
    bytes.resize(bytes.size() + 3 * (static_cast<size_t>(size) - image.colours.size()), 0);
    appendGifPixels(bytes, image.indices, image.colours, image.transparent, GifWriter::kLoss,
                    limits, written);
    return bytes;
}

}  // namespace

struct GifWriter::State {
    FILE* stream = nullptr;
    GifFileType* file = nullptr;  // writes to `stream`
    int width = 0;
    int height = 0;
    int images = 0;
    std::optional<Error> failure;

    ~State() {
        if (file) {
            int error = 0;
            EGifCloseFile(file, &error);
        }
        if (stream) {
            std::fclose(stream);
        }
    }

    Result<void> fail(Error error) {
        failure = error;
        return error;
    }

    Result<void> writeLoopExtension() {
        // The application extension that browsers and viewers read as "repeat n times";
        // n = 0 repeats forever.
        static const char kName[] = "NETSCAPE2.0";
        const std::array<unsigned char, 3> loop{1, 0, 0};
        if (EGifPutExtensionLeader(file, APPLICATION_EXT_FUNC_CODE) != GIF_OK ||
            EGifPutExtensionBlock(file, 11, kName) != GIF_OK ||
            EGifPutExtensionBlock(file, static_cast<int>(loop.size()), loop.data()) != GIF_OK ||
            EGifPutExtensionTrailer(file) != GIF_OK) {
            return gifError(file->Error, "Could not write the loop count");
        }
        return {};
    }
};

Result<GifWriter> GifWriter::create(const std::filesystem::path& path, int width, int height) {
    if (width < 1 || height < 1 || width > 65535 || height > 65535) {
        return Error{kGifErrorDomain, 0, "A GIF needs a size of 1 to 65535 pixels a side", {}};
    }
    auto state = std::make_unique<State>();
    state->width = width;
    state->height = height;
    state->stream = std::fopen(path.c_str(), "wb");
    if (!state->stream) {
        return gifError(E_GIF_ERR_OPEN_FAILED, "Could not create " + path.string());
    }
    int error = 0;
    state->file = EGifOpen(state->stream, writeToStream, &error);
    if (!state->file) {
        return gifError(error, "Could not create " + path.string());
    }
    EGifSetGifVersion(state->file, true);
    if (EGifPutScreenDesc(state->file, width, height, 8, 0, nullptr) != GIF_OK) {
        return gifError(state->file->Error, "Could not write the GIF header");
    }
    if (auto loop = state->writeLoopExtension(); !loop) {
        return loop.error();
    }
    return GifWriter(std::move(state));
}

GifWriter::GifWriter(std::unique_ptr<State> state) : state_(std::move(state)) {}
GifWriter::GifWriter(GifWriter&&) noexcept = default;
GifWriter& GifWriter::operator=(GifWriter&&) noexcept = default;
GifWriter::~GifWriter() = default;

Result<GifImage> GifWriter::encode(const QImage& image, const QImage* previous, int width,
                                   int height) {
    if (width < 1 || height < 1) {
        return Error{kGifErrorDomain, 0, "A GIF needs a size of 1 to 65535 pixels a side", {}};
    }
    const QImage picture =
        image.size() == QSize(width, height)
            ? image
            : image.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const bool comparable = previous && previous->size() == picture.size() &&
                            previous->format() == picture.format() && picture.depth() == 32;
    QRect area(0, 0, width, height);
    if (comparable) {
        area = changedRect(picture, *previous);
        if (area.isEmpty()) {
            // Nothing changed: one transparent pixel, the smallest image a GIF can hold.
            GifImage out;
            out.width = 1;
            out.height = 1;
            out.colours = {{0, 0, 0}};
            out.indices = {0};
            out.transparent = 0;
            out.compressed = compressedImage(out);
            return out;
        }
    }
    QImage rgba = (area.size() == picture.size() ? picture : picture.copy(area))
                      .convertToFormat(QImage::Format_RGBA8888);
    if (rgba.isNull() || rgba.bytesPerLine() != area.width() * 4) {
        return Error{kGifErrorDomain, 0, "The picture could not be read", {}};
    }
    const bool someUnchanged = comparable && markUnchanged(picture, *previous, area, rgba);
    std::unique_ptr<liq_attr, AttrDeleter> attr(liq_attr_create());
    if (!attr) {
        return quantizeError(LIQ_OUT_OF_MEMORY);
    }
    // Speed 7, the fastest that refines the colours with K-means: about twice the encoding
    // time of the fastest setting, and worth it. Measured at 900 px, 15 fps, it made a
    // screen capture's GIF 0.0015 higher in SSIM (0.8968 against 0.8952) and the testsrc2
    // pattern's smaller (4.69 MB against 4.71) and a little higher (+0.00002); lower speeds
    // cost several times as long for less than that again.
    liq_set_speed(attr.get(), 7);
    std::unique_ptr<liq_image, ImageDeleter> liqImage(
        liq_image_create_rgba(attr.get(), rgba.constBits(), area.width(), area.height(), 0));
    if (!liqImage) {
        return quantizeError(LIQ_INVALID_POINTER);
    }
    liq_result* raw = nullptr;
    if (liq_error error = liq_image_quantize(liqImage.get(), attr.get(), &raw); error != LIQ_OK) {
        return quantizeError(error);
    }
    std::unique_ptr<liq_result, ResultDeleter> result(raw);
    GifImage out;
    out.x = area.x();
    out.y = area.y();
    out.width = area.width();
    out.height = area.height();
    const liq_palette* palette = liq_get_palette(result.get());
    if (!palette || palette->count == 0) {
        return quantizeError(LIQ_QUALITY_TOO_LOW);
    }
    // The unchanged pixels are all one transparent colour to libimagequant, which spends no
    // more than one entry on them; that entry becomes the transparent index, last in the
    // table, after at most 255 colours.
    out.colours.reserve(palette->count + 1);
    for (unsigned i = 0; i < palette->count; ++i) {
        const liq_color& c = palette->entries[i];
        if (!someUnchanged || c.a >= 128) {
            out.colours.push_back({c.r, c.g, c.b});
        }
    }
    if (someUnchanged) {
        if (out.colours.empty()) {
            return quantizeError(LIQ_QUALITY_TOO_LOW);
        }
        if (out.colours.size() > 255) {
            out.colours.resize(255);
        }
        out.transparent = static_cast<int>(out.colours.size());
        out.colours.push_back({0, 0, 0});
    }
    // Half-strength error diffusion of smooth shades alone: gradients still dither instead
    // of banding, with far less noise in flat areas and none added to edges or a movie's
    // own noise, which keeps the picture closer to the frame and the file smaller (noise
    // is what compresses worst). Our own remap rather than libimagequant's: as close to
    // the frame or closer, in about half the time, which was the larger part of a GIF
    // frame's.
    out.indices.resize(static_cast<size_t>(area.width()) * area.height());
    remapToPalette(rgba.constBits(), area.width(), area.height(), rgba.bytesPerLine(),
                   someUnchanged
                       ? std::vector<PaletteColour>(out.colours.begin(), out.colours.end() - 1)
                       : out.colours,
                   0.5, out.indices.data(), out.transparent);
    // Compressed here too, on the encoding thread, rather than by the one writing the file.
    // The picture's flat areas that the palette holds exactly are written so: a flat pixel
    // written a few levels off would be left so by every later frame that keeps it, a trail
    // of what passed over it. (Shades the palette only dithers are off anyway.) Elsewhere a
    // pixel moves no further than the picture changes around it. The indices become those
    // the file holds, so that the caller knows what the GIF shows.
    out.compressed = compressedImage(out, lossLimits(rgba.constBits(), out), out.indices);
    return out;
}

void drawGifImage(QImage& canvas, const GifImage& image) {
    const QRect area = QRect(image.x, image.y, image.width, image.height) & canvas.rect();
    if (canvas.depth() != 32 ||
        image.indices.size() != static_cast<size_t>(image.width) * image.height) {
        return;
    }
    for (int y = area.top(); y <= area.bottom(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(canvas.scanLine(y));
        const unsigned char* indices =
            image.indices.data() + static_cast<size_t>(y - image.y) * image.width;
        for (int x = area.left(); x <= area.right(); ++x) {
            const int index = indices[x - image.x];
            if (index != image.transparent && index < static_cast<int>(image.colours.size())) {
                const auto& c = image.colours[static_cast<size_t>(index)];
                row[x] = qRgb(c[0], c[1], c[2]);
            }
        }
    }
}

Result<void> GifWriter::add(const GifImage& image, int delayCentiseconds) {
    State& s = *state_;
    if (s.failure) {
        return *s.failure;
    }
    if (!s.file) {
        return s.fail({kGifErrorDomain, 0, "The GIF is already finished", {}});
    }
    if (image.width < 1 || image.height < 1 || image.x < 0 || image.y < 0 ||
        image.x + image.width > s.width || image.y + image.height > s.height ||
        image.indices.size() != static_cast<size_t>(image.width) * image.height ||
        image.colours.empty() || image.colours.size() > 256 || image.transparent < -1 ||
        image.transparent >= static_cast<int>(image.colours.size())) {
        return s.fail({kGifErrorDomain, 0, "The image does not fit the GIF", {}});
    }
    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSE_DO_NOT;
    control.UserInputFlag = false;
    control.DelayTime = std::clamp(delayCentiseconds, 0, 65535);
    control.TransparentColor = image.transparent < 0 ? NO_TRANSPARENT_COLOR : image.transparent;
    GifByteType extension[4];
    const size_t length = EGifGCBToExtension(&control, extension);
    if (EGifPutExtension(s.file, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension) !=
        GIF_OK) {
        return s.fail(gifError(s.file->Error, "Could not write a GIF image"));
    }
    // giflib wrote the control block into the same stream, so the image follows it there.
    const std::vector<unsigned char> own =
        image.compressed.empty() ? compressedImage(image) : std::vector<unsigned char>();
    const std::vector<unsigned char>& bytes = image.compressed.empty() ? own : image.compressed;
    if (std::fwrite(bytes.data(), 1, bytes.size(), s.stream) != bytes.size()) {
        return s.fail(gifError(E_GIF_ERR_WRITE_FAILED, "Could not write a GIF image"));
    }
    ++s.images;
    return {};
}

Result<void> GifWriter::finish() {
    State& s = *state_;
    if (s.failure) {
        return *s.failure;
    }
    if (!s.file) {
        return s.fail({kGifErrorDomain, 0, "The GIF is already finished", {}});
    }
    if (s.images == 0) {
        return s.fail({kGifErrorDomain, 0, "A GIF needs at least one image", {}});
    }
    int error = 0;
    const int closed = EGifCloseFile(s.file, &error);
    s.file = nullptr;
    if (closed != GIF_OK) {
        return s.fail(gifError(error, "Could not finish the GIF"));
    }
    // The stream's buffer reaches the file only now: a full disk shows here.
    const int flushed = std::fclose(s.stream);
    s.stream = nullptr;
    if (flushed != 0) {
        return s.fail(gifError(E_GIF_ERR_CLOSE_FAILED, "Could not finish the GIF"));
    }
    return {};
}

}  // namespace vm::image
