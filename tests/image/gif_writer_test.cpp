#include <gtest/gtest.h>

#include <gif_lib.h>

#include <unistd.h>

#include <QImage>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "image/gif_writer.h"
#include "image/palette_remap.h"

namespace vm::image {
namespace {

// A file in the temporary folder that is this process's own: the same tests of another
// checkout may be running beside this one.
std::filesystem::path scratchFile(const std::string& name) {
    return std::filesystem::temp_directory_path() /
           ("vm-gif-writer-" + std::to_string(::getpid()) + "-" + name);
}

// Whether two colours differ by at most 2 in every channel: flat colours come through the
// palette at most that far off.
bool near(QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) <= 2 && std::abs(qGreen(a) - qGreen(b)) <= 2 &&
           std::abs(qBlue(a) - qBlue(b)) <= 2;
}

// A 64 × 48 picture of two flat colours with a light square, as a screen shows it.
QImage screen(int squareX, int squareY) {
    QImage picture(64, 48, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const bool square = x >= squareX && x < squareX + 6 && y >= squareY && y < squareY + 6;
            picture.setPixel(x, y,
                             square   ? qRgb(250, 240, 20)
                             : x < 32 ? qRgb(30, 60, 90)
                                      : qRgb(200, 200, 210));
        }
    }
    return picture;
}

TEST(GifWriter, KeepsOnlyTheRectangleThatChanged) {
    const QImage before = screen(10, 10);
    QImage twoPixels = before;
    twoPixels.setPixel(3, 40, qRgb(0, 0, 0));
    twoPixels.setPixel(50, 5, qRgb(0, 0, 0));
    struct Case {
        const char* name;
        QImage picture;
        const QImage* previous;
        QRect rect;
    };
    const QImage otherSize = screen(10, 10).scaled(32, 24);
    const Case cases[] = {
        {"the first picture is whole", before, nullptr, {0, 0, 64, 48}},
        {"the square moved", screen(20, 12), &before, {10, 10, 16, 8}},
        {"two pixels far apart", twoPixels, &before, {3, 5, 48, 36}},
        {"nothing changed: one pixel", before, &before, {0, 0, 1, 1}},
        {"a previous picture of another size", before, &otherSize, {0, 0, 64, 48}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto encoded = GifWriter::encode(c.picture, c.previous, 64, 48);
        ASSERT_TRUE(encoded) << encoded.error().message;
        EXPECT_EQ(QRect(encoded->x, encoded->y, encoded->width, encoded->height), c.rect);
        ASSERT_EQ(encoded->indices.size(), static_cast<size_t>(c.rect.width() * c.rect.height()));
        ASSERT_FALSE(encoded->colours.empty());
        for (int y = 0; y < encoded->height; ++y) {
            for (int x = 0; x < encoded->width; ++x) {
                const int index = encoded->indices[y * encoded->width + x];
                const QPoint at(encoded->x + x, encoded->y + y);
                if (index == encoded->transparent) {
                    // Shows what the canvas holds: only where the picture did not change.
                    ASSERT_TRUE(c.previous) << x << "," << y;
                    ASSERT_EQ(c.picture.pixel(at), c.previous->pixel(at)) << x << "," << y;
                    continue;
                }
                const auto& rgb = encoded->colours[index];
                ASSERT_TRUE(near(qRgb(rgb[0], rgb[1], rgb[2]), c.picture.pixel(at)))
                    << x << "," << y;
            }
        }
    }
}

// Writes the pictures as an animation, each encoded against the one before, and decodes
// it as a viewer shows it: every image drawn over the canvas, its transparent pixels
// keeping what was there. Returns the canvas shown after each image.
std::vector<QImage> writtenAndShown(const std::vector<QImage>& pictures,
                                    const std::filesystem::path& path) {
    std::vector<QImage> shown;
    {
        auto writer = GifWriter::create(path, 64, 48);
        EXPECT_TRUE(writer);
        if (!writer) {
            return shown;
        }
        for (size_t i = 0; i < pictures.size(); ++i) {
            auto encoded = GifWriter::encode(pictures[i], i ? &pictures[i - 1] : nullptr, 64, 48);
            EXPECT_TRUE(encoded);
            if (!encoded || !writer->add(*encoded, 10)) {
                return shown;
            }
        }
        EXPECT_TRUE(writer->finish());
    }
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    EXPECT_TRUE(gif);
    if (!gif) {
        return shown;
    }
    EXPECT_EQ(DGifSlurp(gif), GIF_OK);
    EXPECT_EQ(gif->ImageCount, static_cast<int>(pictures.size()));
    QImage canvas(64, 48, QImage::Format_RGB32);
    canvas.fill(Qt::black);
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage& image = gif->SavedImages[i];
        GraphicsControlBlock control{};
        EXPECT_EQ(DGifSavedExtensionToGCB(gif, i, &control), GIF_OK);
        EXPECT_EQ(control.DisposalMode, DISPOSE_DO_NOT);  // what is not covered stays shown
        const GifImageDesc& d = image.ImageDesc;
        for (int y = 0; y < d.Height; ++y) {
            for (int x = 0; x < d.Width; ++x) {
                const int index = image.RasterBits[y * d.Width + x];
                if (index == control.TransparentColor) {
                    continue;
                }
                const GifColorType c = d.ColorMap->Colors[index];
                canvas.setPixel(d.Left + x, d.Top + y, qRgb(c.Red, c.Green, c.Blue));
            }
        }
        shown.push_back(canvas.copy());
    }
    DGifCloseFile(gif, &error);
    std::filesystem::remove(path);
    return shown;
}

void expectShown(const std::vector<QImage>& shown, const std::vector<QImage>& pictures) {
    ASSERT_EQ(shown.size(), pictures.size());
    for (size_t i = 0; i < shown.size(); ++i) {
        SCOPED_TRACE(i);
        for (int y = 0; y < 48; ++y) {
            for (int x = 0; x < 64; ++x) {
                ASSERT_TRUE(near(shown[i].pixel(x, y), pictures[i].pixel(x, y))) << x << "," << y;
            }
        }
    }
}

TEST(GifWriter, ImagesOfChangesDrawnOverTheCanvasShowEveryPicture) {
    const auto path = scratchFile("changes.gif");
    const std::vector<QImage> pictures = {screen(0, 0), screen(8, 4), screen(8, 4), screen(40, 30)};
    expectShown(writtenAndShown(pictures, path), pictures);

    auto writer = GifWriter::create(path, 64, 48);
    ASSERT_TRUE(writer);
    GifImage outside;
    outside.x = 60;
    outside.width = 8;
    outside.height = 1;
    outside.colours = {{0, 0, 0}};
    outside.indices.assign(8, 0);
    EXPECT_FALSE(writer->add(outside, 10));
    auto noSuchTransparent = GifWriter::create(path, 64, 48);
    ASSERT_TRUE(noSuchTransparent);
    GifImage beyond = outside;
    beyond.x = 0;
    beyond.transparent = 1;
    EXPECT_FALSE(noSuchTransparent->add(beyond, 10));
    std::filesystem::remove(path);
}

TEST(GifWriter, PixelsThatStayInAChangedRectangleAreTransparent) {
    // A square moving over a still picture of many colours: the rectangle of each change
    // spans both places of the square, and the still picture between them is left to the
    // canvas.
    auto frame = [](int squareX, int squareY) {
        QImage picture(64, 48, QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) {
                const bool square =
                    x >= squareX && x < squareX + 6 && y >= squareY && y < squareY + 6;
                picture.setPixel(x, y,
                                 square ? qRgb(250, 240, 20)
                                        : qRgb(x / 4 * 15, y / 4 * 20, 100 + (x / 4 + y / 4) * 5));
            }
        }
        return picture;
    };
    const std::vector<QImage> pictures = {frame(4, 4), frame(24, 14), frame(44, 30), frame(44, 30),
                                          frame(4, 30)};
    for (size_t i = 1; i < pictures.size(); ++i) {
        SCOPED_TRACE(i);
        auto encoded = GifWriter::encode(pictures[i], &pictures[i - 1], 64, 48);
        ASSERT_TRUE(encoded) << encoded.error().message;
        ASSERT_GE(encoded->transparent, 0);
        ASSERT_LE(encoded->colours.size(), 256u);
        int transparent = 0;
        for (int y = 0; y < encoded->height; ++y) {
            for (int x = 0; x < encoded->width; ++x) {
                if (encoded->indices[y * encoded->width + x] == encoded->transparent) {
                    ++transparent;
                    const QPoint at(encoded->x + x, encoded->y + y);
                    ASSERT_EQ(pictures[i].pixel(at), pictures[i - 1].pixel(at)) << x << "," << y;
                }
            }
        }
        // Beyond the two squares (72 pixels at most), the rectangle is the still picture.
        EXPECT_GE(transparent, encoded->width * encoded->height - 72);
    }
    const auto path = scratchFile("square.gif");
    expectShown(writtenAndShown(pictures, path), pictures);
}

TEST(GifWriter, CompressionMovesAPixelNoFurtherThanThePictureChangesAroundIt) {
    // Noise on the left, where the compression may move pixels to other colours of the
    // palette; on the right a shade with no flat pixel, changing by up to two levels from
    // each pixel to the next, where it may move them no more than that: on a shade this
    // smooth, more would show as noise.
    QImage picture(64, 48, QImage::Format_ARGB32_Premultiplied);
    std::mt19937 random(11);
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const int r = static_cast<int>(random() % 40);
            picture.setPixel(
                x, y,
                x < 32 ? qRgb(60 + r, 70 + r / 2, 90) : qRgb(2 * x + y % 2, 2 * y + x % 2, 90));
        }
    }
    auto encoded = GifWriter::encode(picture, nullptr, 64, 48);
    ASSERT_TRUE(encoded) << encoded.error().message;
    const auto path = scratchFile("shade.gif");
    {
        auto writer = GifWriter::create(path, 64, 48);
        ASSERT_TRUE(writer);
        ASSERT_TRUE(writer->add(*encoded, 10));
        ASSERT_TRUE(writer->finish());
    }
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    ASSERT_TRUE(gif);
    ASSERT_EQ(DGifSlurp(gif), GIF_OK);
    ASSERT_EQ(gif->ImageCount, 1);
    const SavedImage& image = gif->SavedImages[0];
    ASSERT_EQ(image.ImageDesc.Width, 64);
    ASSERT_EQ(image.ImageDesc.Height, 48);
    // The image's indices are what the file holds; the remap's are found again beside them.
    EXPECT_TRUE(std::equal(encoded->indices.begin(), encoded->indices.end(), image.RasterBits));
    const QImage rgba = picture.convertToFormat(QImage::Format_RGBA8888);
    std::vector<unsigned char> remapped(encoded->indices.size());
    remapToPalette(rgba.constBits(), 64, 48, rgba.bytesPerLine(), encoded->colours, 0.5,
                   remapped.data());
    int movedInNoise = 0;
    int farthestInShade = 0;
    for (int y = 0; y < 48; ++y) {
        for (int x = 0; x < 64; ++x) {
            const size_t i = static_cast<size_t>(y) * 64 + x;
            const auto& mapped = encoded->colours[remapped[i]];
            const auto& written = encoded->colours[image.RasterBits[i]];
            int off = 0;
            for (int c = 0; c < 3; ++c) {
                off = std::max(off, std::abs(mapped[c] - written[c]));
            }
            if (x < 32) {
                movedInNoise += off > 0;
            } else if (x > 32) {  // the column beside the noise changes as much as it
                farthestInShade = std::max(farthestInShade, off);
            }
        }
    }
    DGifCloseFile(gif, &error);
    std::filesystem::remove(path);
    EXPECT_GT(movedInNoise, 0);
    EXPECT_LE(farthestInShade, 2);
}

TEST(GifWriter, ImagesCompressedWhileEncodedMakeTheSameFileAsTheWriterWould) {
    // encode() compresses on the encoding thread; the file must be byte for byte the one
    // the writer makes when it compresses the same images itself.
    QImage shaded(64, 48, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < shaded.height(); ++y) {
        for (int x = 0; x < shaded.width(); ++x) {
            shaded.setPixel(x, y, qRgb(x * 4, y * 5, (x * y) % 256));
        }
    }
    const std::vector<QImage> pictures = {screen(0, 0), screen(8, 4), shaded, shaded, screen(1, 1)};
    std::vector<GifImage> images;
    for (size_t i = 0; i < pictures.size(); ++i) {
        auto encoded = GifWriter::encode(pictures[i], i ? &pictures[i - 1] : nullptr, 64, 48);
        ASSERT_TRUE(encoded) << encoded.error().message;
        ASSERT_FALSE(encoded->compressed.empty());
        images.push_back(std::move(encoded.value()));
    }
    std::vector<std::string> files;
    for (bool precompressed : {true, false}) {
        const auto path = scratchFile(precompressed ? "precompressed.gif" : "plain.gif");
        auto writer = GifWriter::create(path, 64, 48);
        ASSERT_TRUE(writer);
        for (GifImage image : images) {
            if (!precompressed) {
                image.compressed.clear();
            }
            ASSERT_TRUE(writer->add(image, 7));
        }
        ASSERT_TRUE(writer->finish());
        std::ifstream in(path, std::ios::binary);
        files.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        std::filesystem::remove(path);
    }
    EXPECT_GT(files[0].size(), 100u);
    EXPECT_TRUE(files[0] == files[1]);
}

}  // namespace
}  // namespace vm::image
