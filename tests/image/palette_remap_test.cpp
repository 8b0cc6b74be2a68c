#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <vector>

#include "image/palette_remap.h"

namespace vm::image {
namespace {

long long distance(const PaletteColour& c, const unsigned char* pixel) {
    return colourDistance(c, {pixel[0], pixel[1], pixel[2]});
}

std::vector<PaletteColour> randomPalette(size_t size, std::mt19937& random) {
    std::vector<PaletteColour> palette(size);
    for (auto& c : palette) {
        c = {static_cast<unsigned char>(random()), static_cast<unsigned char>(random()),
             static_cast<unsigned char>(random())};
    }
    return palette;
}

TEST(PaletteRemap, WithoutDitheringEveryPixelTakesItsNearestColour) {
    std::mt19937 random(7);
    // A palette of one colour, two, an odd count, a full table, and a full table packed into
    // a narrow range where many colours compete for every pixel.
    std::vector<std::vector<PaletteColour>> palettes = {
        randomPalette(1, random), randomPalette(2, random), randomPalette(17, random),
        randomPalette(256, random)};
    std::vector<PaletteColour> packed(256);
    for (size_t i = 0; i < packed.size(); ++i) {
        packed[i] = {static_cast<unsigned char>(100 + i % 16),
                     static_cast<unsigned char>(100 + i / 16), 120};
    }
    palettes.push_back(packed);
    const int width = 61;
    const int height = 37;
    std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * 4);
    for (auto& v : pixels) {
        v = static_cast<unsigned char>(random());
    }
    for (size_t p = 0; p < palettes.size(); ++p) {
        SCOPED_TRACE(p);
        const auto& palette = palettes[p];
        std::vector<unsigned char> indices(static_cast<size_t>(width) * height, 255);
        remapToPalette(pixels.data(), width, height, width * 4, palette, 0, indices.data());
        for (size_t i = 0; i < indices.size(); ++i) {
            ASSERT_LT(indices[i], palette.size());
            const unsigned char* pixel = &pixels[i * 4];
            long long best = distance(palette[0], pixel);
            for (const auto& c : palette) {
                best = std::min(best, distance(c, pixel));
            }
            ASSERT_EQ(distance(palette[indices[i]], pixel), best) << "pixel " << i;
        }
    }
}

TEST(PaletteRemap, AColourThatKeepsThePixelsBrightnessIsNearerThanOneOfItsHue) {
    // Grey 100 between a lighter grey (7 levels up in every channel) and a tint that keeps
    // its brightness; the tint is the further in plain RGB (162 against 147).
    const std::vector<PaletteColour> palette = {{107, 107, 107}, {108, 93, 107}};
    EXPECT_LT(colourDistance(palette[1], {100, 100, 100}),
              colourDistance(palette[0], {100, 100, 100}));
    const std::vector<unsigned char> grey(4 * 4 * 4, 100);
    std::vector<unsigned char> indices(16, 255);
    remapToPalette(grey.data(), 4, 4, 16, palette, 0, indices.data());
    for (unsigned char index : indices) {
        EXPECT_EQ(index, 1);
    }
    // The distance is zero for the same colour alone, and the same both ways.
    EXPECT_EQ(colourDistance({9, 200, 31}, {9, 200, 31}), 0);
    EXPECT_GT(colourDistance({9, 200, 31}, {9, 200, 32}), 0);
    EXPECT_EQ(colourDistance({0, 0, 0}, {255, 255, 255}),
              colourDistance({255, 255, 255}, {0, 0, 0}));
}

// A picture of flat areas in `colours`, row stride padded past the width.
std::vector<unsigned char> flatAreas(int width, int height, int stride,
                                     const std::vector<PaletteColour>& colours) {
    std::vector<unsigned char> pixels(static_cast<size_t>(stride) * height, 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const auto& c = colours[(x / 9 + y / 7) % colours.size()];
            unsigned char* pixel = &pixels[static_cast<size_t>(y) * stride + x * 4];
            pixel[0] = c[0];
            pixel[1] = c[1];
            pixel[2] = c[2];
            pixel[3] = 255;
        }
    }
    return pixels;
}

TEST(PaletteRemap, ColoursOfThePaletteStayExactUnderDithering) {
    const std::vector<PaletteColour> palette = {
        {30, 60, 90}, {200, 200, 210}, {250, 240, 20}, {0, 0, 0}, {31, 60, 90}};
    const int width = 50;
    const int height = 30;
    const int stride = width * 4 + 12;
    const auto pixels = flatAreas(width, height, stride, palette);
    std::vector<unsigned char> indices(static_cast<size_t>(width) * height);
    remapToPalette(pixels.data(), width, height, stride, palette, 1.0, indices.data());
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const auto& c = palette[indices[static_cast<size_t>(y) * width + x]];
            const unsigned char* pixel = &pixels[static_cast<size_t>(y) * stride + x * 4];
            ASSERT_EQ(distance(c, pixel), 0) << x << "," << y;
        }
    }
}

TEST(PaletteRemap, DitheringMixesNeighbouringColoursToTheShadeBetween) {
    // A flat grey of 15, between black and a palette grey of 40: without dithering it
    // becomes black; fully dithered, three pixels in eight take the grey, so that the area
    // keeps its shade on average; half-strength dithering stays between the two.
    const std::vector<PaletteColour> palette = {{0, 0, 0}, {40, 40, 40}};
    const int width = 64;
    const int height = 64;
    const auto pixels = flatAreas(width, height, width * 4, {{15, 15, 15}});
    struct Case {
        double dithering;
        double low;
        double high;
    };
    for (const Case& c : {Case{0, 0, 0}, Case{1, 14, 16}, Case{0.5, 1, 14}}) {
        SCOPED_TRACE(c.dithering);
        std::vector<unsigned char> indices(static_cast<size_t>(width) * height);
        remapToPalette(pixels.data(), width, height, width * 4, palette, c.dithering,
                       indices.data());
        double sum = 0;
        for (unsigned char index : indices) {
            sum += palette[index][0];
        }
        const double mean = sum / static_cast<double>(indices.size());
        EXPECT_GE(mean, c.low);
        EXPECT_LE(mean, c.high);
    }
}

TEST(PaletteRemap, ASmoothShadeWithinTwoLevelsOfAColourTakesItUndithered) {
    // A shade rising from 98 to 102 and back, a level every 8 pixels, beside a palette grey
    // of 100 with neighbours 10 levels away: fully dithered, the error of the pixels two
    // levels off would build up and scatter the other greys over the shade as noise. Each
    // pixel takes 100 instead; a step that small shows no band.
    const std::vector<PaletteColour> palette = {{90, 90, 90}, {100, 100, 100}, {110, 110, 110}};
    const int width = 80;
    const int height = 24;
    std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * 4, 255);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int phase = (x / 8) % 8;
            const auto level = static_cast<unsigned char>(98 + (phase < 4 ? phase : 8 - phase));
            std::fill_n(&pixels[(static_cast<size_t>(y) * width + x) * 4], 3, level);
        }
    }
    std::vector<unsigned char> indices(static_cast<size_t>(width) * height);
    remapToPalette(pixels.data(), width, height, width * 4, palette, 1.0, indices.data());
    EXPECT_EQ(std::count(indices.begin(), indices.end(), 1), width * height);
}

TEST(PaletteRemap, OnlySmoothShadesAreDithered) {
    // Shades of grey around 15, between black and a palette grey of 40, fully dithered. A
    // smooth ramp (a level every eight pixels) keeps its shade on average; noise (neighbours
    // four levels apart) and ramps of two levels a pixel map to their nearest colours, as
    // they would without dithering.
    const std::vector<PaletteColour> palette = {{0, 0, 0}, {40, 40, 40}};
    const int width = 64;
    const int height = 48;
    struct Case {
        const char* name;
        int (*shade)(int x, int y);
        bool dithered;
    };
    const Case cases[] = {
        {"smooth ramp", [](int x, int) { return 12 + x / 8; }, true},
        {"noise", [](int x, int y) { return 13 + 4 * ((x + y) % 2); }, false},
        {"steep ramps", [](int x, int) { return 2 * (x % 16); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * 4);
        double shade = 0;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                unsigned char* pixel = &pixels[(static_cast<size_t>(y) * width + x) * 4];
                pixel[0] = pixel[1] = pixel[2] = static_cast<unsigned char>(c.shade(x, y));
                pixel[3] = 255;
                shade += pixel[0];
            }
        }
        shade /= width * height;
        std::vector<unsigned char> dithered(static_cast<size_t>(width) * height);
        std::vector<unsigned char> plain(dithered.size());
        remapToPalette(pixels.data(), width, height, width * 4, palette, 1.0, dithered.data());
        remapToPalette(pixels.data(), width, height, width * 4, palette, 0, plain.data());
        if (c.dithered) {
            double sum = 0;
            for (unsigned char index : dithered) {
                sum += palette[index][0];
            }
            EXPECT_NEAR(sum / static_cast<double>(dithered.size()), shade, 1.5);
            EXPECT_NE(dithered, plain);
        } else {
            EXPECT_EQ(dithered, plain);
        }
    }
}

TEST(PaletteRemap, TransparentPixelsNeitherTakeNorSpreadError) {
    // A dithered shade with a transparent left half and a transparent band across: the
    // pixels beside the transparent ones map as they would in pictures of their own. The
    // transparent pixels hold a colour far from the palette, whose error would show.
    const std::vector<PaletteColour> palette = {{0, 0, 0}, {40, 40, 40}};
    const int width = 64;
    const int height = 64;
    const int stride = width * 4;
    auto pixels = flatAreas(width, height, stride, {{15, 15, 15}});
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (x < 32 || (y >= 20 && y < 30)) {
                unsigned char* pixel = &pixels[static_cast<size_t>(y) * stride + x * 4];
                pixel[0] = pixel[1] = pixel[2] = 200;
                pixel[3] = 0;
            }
        }
    }
    const int transparent = static_cast<int>(palette.size());
    std::vector<unsigned char> indices(static_cast<size_t>(width) * height);
    remapToPalette(pixels.data(), width, height, stride, palette, 1.0, indices.data(), transparent);
    // The part above the band and the part below it, each alone (the part below starts on
    // an even row, so it runs in the same direction as a picture's first row).
    struct Part {
        int top;
        int height;
    };
    for (const Part& part : {Part{0, 20}, Part{30, 34}}) {
        SCOPED_TRACE(part.top);
        std::vector<unsigned char> alone(static_cast<size_t>(32) * part.height);
        remapToPalette(&pixels[static_cast<size_t>(part.top) * stride + 32 * 4], 32, part.height,
                       stride, palette, 1.0, alone.data());
        for (int y = 0; y < part.height; ++y) {
            for (int x = 0; x < 32; ++x) {
                ASSERT_EQ(indices[static_cast<size_t>(part.top + y) * width + 32 + x],
                          alone[static_cast<size_t>(y) * 32 + x])
                    << x << "," << y;
            }
        }
    }
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            ASSERT_EQ(indices[static_cast<size_t>(y) * width + x] == transparent,
                      x < 32 || (y >= 20 && y < 30))
                << x << "," << y;
        }
    }
}

}  // namespace
}  // namespace vm::image
