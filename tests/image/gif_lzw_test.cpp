#include <gtest/gtest.h>

#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "image/gif_lzw.h"

namespace vm::image {
namespace {

using Colour = std::array<unsigned char, 3>;

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<Colour> colours;
    std::vector<unsigned char> indices;
    int transparent = -1;
};

struct Reader {
    const std::vector<unsigned char>* bytes = nullptr;
    size_t at = 0;
};

int readFromBytes(GifFileType* gif, GifByteType* into, int length) {
    auto* reader = static_cast<Reader*>(gif->UserData);
    const size_t count = std::min(static_cast<size_t>(length), reader->bytes->size() - reader->at);
    std::memcpy(into, reader->bytes->data() + reader->at, count);
    reader->at += count;
    return static_cast<int>(count);
}

void appendWord(std::vector<unsigned char>& out, int value) {
    out.push_back(static_cast<unsigned char>(value & 0xFF));
    out.push_back(static_cast<unsigned char>(value >> 8));
}

// A whole GIF of one image around the pixel data the encoder makes.
// `limits`: empty, or the most each pixel may move.
std::vector<unsigned char> gifOf(const Picture& picture, int loss,
                                 const std::vector<unsigned char>& limits = {}) {
    std::vector<unsigned char> out = {'G', 'I', 'F', '8', '9', 'a'};
    appendWord(out, picture.width);
    appendWord(out, picture.height);
    out.insert(out.end(), {0, 0, 0});  // no global table
    int depth = 1;
    while ((1u << depth) < picture.colours.size()) {
        ++depth;
    }
    out.push_back(',');
    appendWord(out, 0);
    appendWord(out, 0);
    appendWord(out, picture.width);
    appendWord(out, picture.height);
    out.push_back(static_cast<unsigned char>(0x80 | (depth - 1)));
    for (int i = 0; i < (1 << depth); ++i) {
        const Colour c =
            i < static_cast<int>(picture.colours.size()) ? picture.colours[i] : Colour{0, 0, 0};
        out.insert(out.end(), c.begin(), c.end());
    }
    appendGifPixels(out, picture.indices, picture.colours, picture.transparent, loss, limits);
    out.push_back(';');
    return out;
}

// The indices giflib's decoder reads from the file, empty when it cannot read it.
std::vector<unsigned char> decoded(const std::vector<unsigned char>& file) {
    Reader reader{&file, 0};
    int error = 0;
    GifFileType* gif = DGifOpen(&reader, readFromBytes, &error);
    if (!gif) {
        ADD_FAILURE() << "DGifOpen: " << error;
        return {};
    }
    std::vector<unsigned char> pixels;
    if (DGifSlurp(gif) == GIF_OK && gif->ImageCount == 1) {
        const SavedImage& image = gif->SavedImages[0];
        pixels.assign(image.RasterBits,
                      image.RasterBits + image.ImageDesc.Width * image.ImageDesc.Height);
    } else {
        ADD_FAILURE() << "DGifSlurp: " << gif->Error;
    }
    DGifCloseFile(gif, &error);
    return pixels;
}

std::vector<Colour> greys(int count) {
    std::vector<Colour> colours;
    for (int i = 0; i < count; ++i) {
        const auto v = static_cast<unsigned char>(i * 255 / std::max(1, count - 1));
        colours.push_back({v, v, v});
    }
    return colours;
}

Picture random(int width, int height, int colourCount, unsigned seed) {
    std::mt19937 random(seed);
    Picture p{width, height, greys(colourCount), {}, -1};
    p.indices.resize(static_cast<size_t>(width) * height);
    for (auto& index : p.indices) {
        index = static_cast<unsigned char>(random() % colourCount);
    }
    return p;
}

TEST(GifLzw, LosslessDataDecodesToExactlyTheIndicesGiven) {
    struct Case {
        std::string name;
        Picture picture;
    };
    std::vector<Case> cases;
    cases.push_back({"one colour", {40, 30, greys(1), std::vector<unsigned char>(1200, 0), -1}});
    Picture all{64, 64, greys(256), {}, -1};
    for (int i = 0; i < 64 * 64; ++i) {
        all.indices.push_back(static_cast<unsigned char>(i % 256));
    }
    cases.push_back({"all 256 colours", all});
    // About one new code per pixel: the 4096-code table fills and starts again many times.
    cases.push_back({"noise", random(320, 200, 256, 1)});
    cases.push_back({"one pixel", {1, 1, greys(3), {2}, -1}});
    Picture odd{37, 11, greys(16), {}, -1};
    for (int y = 0; y < 11; ++y) {
        for (int x = 0; x < 37; ++x) {
            odd.indices.push_back(static_cast<unsigned char>((x * 7 + y * 3) / 5 % 16));
        }
    }
    cases.push_back({"odd width", odd});
    cases.push_back({"two colours", random(50, 20, 2, 2)});
    // Few colours make long strings, so the code size grows through every width to 12.
    cases.push_back({"five colours", random(300, 300, 5, 3)});
    cases.push_back({"transparent index",
                     {8, 2, greys(4), {3, 3, 3, 0, 1, 3, 2, 3, 3, 3, 3, 3, 3, 0, 0, 0}, 3}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = gifOf(c.picture, 0);
        EXPECT_TRUE(decoded(file) == c.picture.indices);
    }
}

TEST(GifLzw, LossyDataKeepsEveryPixelNearItsColourAndTransparencyExact) {
    // A noisy horizontal gradient over colours one step apart in each channel, with
    // transparent blocks: the kind of dithered shade that compresses worst. One pixel in
    // five may not move at all and comes out exactly; others have limits of their own
    // (some below the loss, some above it) and move no further than the lower of the two.
    constexpr int kTransparent = 255;
    Picture p{256, 96, {}, {}, kTransparent};
    for (int i = 0; i < 255; ++i) {
        p.colours.push_back({static_cast<unsigned char>(i), static_cast<unsigned char>(255 - i),
                             static_cast<unsigned char>(i / 2)});
    }
    p.colours.push_back({0, 0, 0});
    std::mt19937 random(7);
    const unsigned char kLimits[] = {1, 2, 4, 255};
    std::vector<unsigned char> limits;
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
            const bool hole = (x / 16 + y / 16) % 5 == 0;
            const int noisy = std::clamp(x + static_cast<int>(random() % 7) - 3, 0, 254);
            p.indices.push_back(static_cast<unsigned char>(hole ? kTransparent : noisy));
            limits.push_back(random() % 5 == 0 ? 0 : kLimits[random() % 4]);
        }
    }
    const size_t lossless = gifOf(p, 0).size();
    for (int loss : {1, 3, 6}) {
        SCOPED_TRACE(loss);
        const auto file = gifOf(p, loss, limits);
        const auto pixels = decoded(file);
        ASSERT_EQ(pixels.size(), p.indices.size());
        for (size_t i = 0; i < pixels.size(); ++i) {
            ASSERT_EQ(pixels[i] == kTransparent, p.indices[i] == kTransparent) << i;
            if (limits[i] == 0) {
                ASSERT_EQ(pixels[i], p.indices[i]) << i;
            }
            for (int c = 0; c < 3; ++c) {
                ASSERT_LE(std::abs(p.colours[pixels[i]][c] - p.colours[p.indices[i]][c]),
                          std::min<int>(loss, limits[i]))
                    << i;
            }
        }
        EXPECT_LT(file.size(), lossless);
    }
}

}  // namespace
}  // namespace vm::image
