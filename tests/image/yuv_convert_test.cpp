#include <gtest/gtest.h>

#include <array>
#include <random>
#include <tuple>
#include <vector>

#include "image/swscale_converter.h"
#include "image/yuv_convert.h"

namespace vm::image {
namespace {

// BT.709 limited-range code values of an RGB colour in 0 … 1.
struct Yuv {
    int y, u, v;
};
Yuv encode709(double r, double g, double b) {
    const double luma = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    return {static_cast<int>(std::lround(16 + 219 * luma)),
            static_cast<int>(std::lround(128 + 224 * (b - luma) / 1.8556)),
            static_cast<int>(std::lround(128 + 224 * (r - luma) / 1.5748))};
}

// A frame of one colour in both layouts, with strides wider than the picture.
struct Planes {
    int width, height;
    std::vector<uint8_t> y, uv, u, v;
    YuvFrameView view(ChromaLayout layout) const {
        const int cw = (width + 1) / 2;
        YuvFrameView f{layout, width, height, y.data(), width + 7, nullptr, 0, nullptr, 0};
        if (layout == ChromaLayout::nv12) {
            f.u = uv.data();
            f.uStride = 2 * cw + 5;
        } else {
            f.u = u.data();
            f.uStride = cw + 3;
            f.v = v.data();
            f.vStride = cw + 3;
        }
        return f;
    }
};

Planes planes(int width, int height, auto lumaAt, auto chromaAt) {
    Planes p{width, height, {}, {}, {}, {}};
    const int cw = (width + 1) / 2, ch = (height + 1) / 2;
    p.y.assign(static_cast<size_t>(width + 7) * height, 0);
    p.uv.assign(static_cast<size_t>(2 * cw + 5) * ch, 0);
    p.u.assign(static_cast<size_t>(cw + 3) * ch, 0);
    p.v.assign(static_cast<size_t>(cw + 3) * ch, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            p.y[y * (width + 7) + x] = lumaAt(x, y);
    for (int y = 0; y < ch; ++y)
        for (int x = 0; x < cw; ++x) {
            const auto [u, v] = chromaAt(x, y);
            p.uv[y * (2 * cw + 5) + 2 * x] = u;
            p.uv[y * (2 * cw + 5) + 2 * x + 1] = v;
            p.u[y * (cw + 3) + x] = u;
            p.v[y * (cw + 3) + x] = v;
        }
    return p;
}

TEST(YuvToBgra, KnownColoursComeBackInBothLayouts) {
    struct Case {
        double r, g, b;
    };
    for (const Case& c : {Case{0, 0, 0}, Case{1, 1, 1}, Case{1, 0, 0}, Case{0, 1, 0}, Case{0, 0, 1},
                          Case{0.5, 0.25, 0.75}}) {
        SCOPED_TRACE(testing::Message() << c.r << " " << c.g << " " << c.b);
        const Yuv code = encode709(c.r, c.g, c.b);
        const Planes p = planes(
            5, 3, [&](int, int) { return code.y; },
            [&](int, int) { return std::pair<uint8_t, uint8_t>(code.u, code.v); });
        for (ChromaLayout layout : {ChromaLayout::nv12, ChromaLayout::yuv420p}) {
            const QImage image = yuvToImage(p.view(layout));
            ASSERT_EQ(image.size(), QSize(5, 3));
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < 5; ++x) {
                    const QRgb px = image.pixel(x, y);
                    ASSERT_NEAR(qRed(px), 255 * c.r, 2);
                    ASSERT_NEAR(qGreen(px), 255 * c.g, 2);
                    ASSERT_NEAR(qBlue(px), 255 * c.b, 2);
                    ASSERT_EQ(qAlpha(px), 255);
                }
        }
    }
}

TEST(YuvToBgra, EachTwoByTwoBlockTakesItsOwnChromaSample) {
    // Chroma samples alternate between red and blue; luma is that of each block's colour.
    const Yuv red = encode709(1, 0, 0), blue = encode709(0, 0, 1);
    auto isRed = [](int cx, int cy) { return (cx + cy) % 2 == 0; };
    const Planes p = planes(
        7, 5, [&](int x, int y) { return isRed(x / 2, y / 2) ? red.y : blue.y; },
        [&](int cx, int cy) {
            const Yuv& c = isRed(cx, cy) ? red : blue;
            return std::pair<uint8_t, uint8_t>(c.u, c.v);
        });
    const QImage image = yuvToImage(p.view(ChromaLayout::nv12));
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x) {
            const bool r = isRed(x / 2, y / 2);
            ASSERT_NEAR(qRed(image.pixel(x, y)), r ? 255 : 0, 2) << x << "," << y;
            ASSERT_NEAR(qBlue(image.pixel(x, y)), r ? 0 : 255, 2) << x << "," << y;
        }
}

TEST(YuvToBgra, AgreesWithLibswscaleOnNoise) {
    std::mt19937 random(7);
    std::uniform_int_distribution<int> luma(16, 235), chroma(16, 240);
    const Planes p = planes(
        64, 36, [&](int, int) { return luma(random); },
        [&](int, int) { return std::pair<uint8_t, uint8_t>(chroma(random), chroma(random)); });
    for (ChromaLayout layout : {ChromaLayout::nv12, ChromaLayout::yuv420p}) {
        SCOPED_TRACE(layout == ChromaLayout::nv12 ? "nv12" : "yuv420p");
        const QImage ours = yuvToImage(p.view(layout));
        QImage theirs(64, 36, QImage::Format_ARGB32_Premultiplied);
        SwscaleConverter converter(layout, 64, 36, 1);
        ASSERT_TRUE(converter.valid());
        ASSERT_TRUE(converter.convert(p.view(layout), theirs.bits(),
                                      static_cast<int>(theirs.bytesPerLine())));
        int worst = 0;
        for (int y = 0; y < 36; ++y)
            for (int x = 0; x < 64; ++x) {
                const QRgb a = ours.pixel(x, y), b = theirs.pixel(x, y);
                worst = std::max({worst, std::abs(qRed(a) - qRed(b)),
                                  std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
                ASSERT_EQ(qAlpha(b), 255);
            }
        EXPECT_LE(worst, 3);
    }
}

TEST(YuvToBgra, AnySpanOfARowConvertsAsTheWholeFrameDoes) {
    // Odd sizes, so the last column and row have a chroma sample of their own; spans that
    // start and end inside a chroma pair as well as on its edges.
    std::mt19937 random(11);
    std::uniform_int_distribution<int> level(0, 255);
    const Planes p = planes(
        13, 7, [&](int, int) { return level(random); },
        [&](int, int) { return std::pair<uint8_t, uint8_t>(level(random), level(random)); });
    const std::pair<int, int> spans[] = {{0, 13},  {1, 12}, {3, 4}, {4, 5},  {5, 13},
                                         {12, 13}, {0, 1},  {2, 2}, {7, 10}, {6, 11}};
    for (ChromaLayout layout : {ChromaLayout::nv12, ChromaLayout::yuv420p}) {
        SCOPED_TRACE(layout == ChromaLayout::nv12 ? "nv12" : "yuv420p");
        const QImage whole = yuvToImage(p.view(layout));
        for (int row = 0; row < 7; ++row)
            for (const auto& [begin, end] : spans) {
                std::vector<uint32_t> span(14, 0xdeadbeef);
                yuvSpanToBgra(p.view(layout), row, begin, end, span.data());
                const auto* expected = reinterpret_cast<const uint32_t*>(whole.constScanLine(row));
                for (int x = begin; x < end; ++x)
                    ASSERT_EQ(span[x - begin], expected[x])
                        << "row " << row << " span " << begin << "-" << end << " at " << x;
                ASSERT_EQ(span[end - begin], 0xdeadbeef) << "nothing written past the span";
            }
    }
}

TEST(YuvToBgra, HalfSizeAveragesEachBlockOfTheFullConversion) {
    // Noise in luma, one chroma sample per block, colours that never clip: the half picture
    // is the full one averaged over each 2 × 2 block (to within rounding), in both layouts,
    // odd sizes rounded down.
    std::mt19937 random(11);
    std::uniform_int_distribution<int> luma(70, 180), chroma(112, 144);
    const Planes p = planes(
        33, 21, [&](int, int) { return luma(random); },
        [&](int, int) { return std::pair<uint8_t, uint8_t>(chroma(random), chroma(random)); });
    constexpr int (*kChannels[])(QRgb) = {qRed, qGreen, qBlue};
    for (ChromaLayout layout : {ChromaLayout::nv12, ChromaLayout::yuv420p}) {
        SCOPED_TRACE(layout == ChromaLayout::nv12 ? "nv12" : "yuv420p");
        const QImage full = yuvToImage(p.view(layout));
        const QImage half = yuvToHalfImage(p.view(layout));
        ASSERT_EQ(half.size(), QSize(16, 10));
        int worst = 0;
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 16; ++x) {
                auto mean = [&](auto channel) {
                    int sum = 0;
                    for (int dy = 0; dy < 2; ++dy)
                        for (int dx = 0; dx < 2; ++dx)
                            sum += channel(full.pixel(2 * x + dx, 2 * y + dy));
                    return sum / 4.0;
                };
                const QRgb h = half.pixel(x, y);
                for (int (*channel)(QRgb) : kChannels) {
                    worst = std::max(
                        worst, static_cast<int>(std::lround(std::abs(channel(h) - mean(channel)))));
                }
                ASSERT_EQ(qAlpha(h), 255);
            }
        EXPECT_LE(worst, 1);
    }
    EXPECT_TRUE(yuvToHalfImage(planes(
                                   1, 1, [](int, int) { return 16; },
                                   [](int, int) { return std::pair<uint8_t, uint8_t>(128, 128); })
                                   .view(ChromaLayout::nv12))
                    .isNull());
}

// A colour picture with stride padding, and 4:2:0 planes to convert it into.
struct BgraPicture {
    int width, height, stride;
    std::vector<uint8_t> pixels;
    std::vector<uint8_t> y, u, v;
    BgraPicture(int w, int h, auto colourAt)
        : width(w),
          height(h),
          stride(4 * w + 12),
          pixels(static_cast<size_t>(stride) * h, 0xee),
          y(static_cast<size_t>(w) * h),
          u(static_cast<size_t>(w / 2) * (h / 2)),
          v(u.size()) {
        for (int row = 0; row < h; ++row)
            for (int x = 0; x < w; ++x) {
                const auto [r, g, b] = colourAt(x, row);
                uint8_t* p = &pixels[static_cast<size_t>(row) * stride + 4 * x];
                p[0] = b, p[1] = g, p[2] = r, p[3] = 255;
            }
    }
    void convert() {
        bgraToYuv420(pixels.data(), stride, width, height,
                     {y.data(), width, u.data(), width / 2, v.data(), width / 2});
    }
    int channel(int x, int row, int c) const {
        return pixels[static_cast<size_t>(row) * stride + 4 * x + c];
    }
};

TEST(BgraToYuv420, LumaPerPixelAndChromaOfEachBlocksMeanColourWithinAStep) {
    // Noise: every pixel and every block differ, so a wrong plane, stride or block shows.
    std::mt19937 random(5);
    std::uniform_int_distribution<int> level(0, 255);
    std::vector<std::array<int, 3>> colours(40 * 22);
    for (auto& c : colours)
        c = {level(random), level(random), level(random)};
    BgraPicture picture(40, 22, [&](int x, int y) {
        const auto& c = colours[static_cast<size_t>(y) * 40 + x];
        return std::tuple<uint8_t, uint8_t, uint8_t>(c[0], c[1], c[2]);
    });
    picture.convert();
    int worst = 0;
    for (int y = 0; y < 22; ++y)
        for (int x = 0; x < 40; ++x) {
            const auto& c = colours[static_cast<size_t>(y) * 40 + x];
            const Yuv exact = encode709(c[0] / 255.0, c[1] / 255.0, c[2] / 255.0);
            worst = std::max(worst, std::abs(picture.y[static_cast<size_t>(y) * 40 + x] - exact.y));
        }
    for (int cy = 0; cy < 11; ++cy)
        for (int cx = 0; cx < 20; ++cx) {
            double mean[3] = {0, 0, 0};
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx)
                    for (int c = 0; c < 3; ++c)
                        mean[c] += colours[static_cast<size_t>(2 * cy + dy) * 40 + 2 * cx + dx][c] /
                                   (4 * 255.0);
            const Yuv exact = encode709(mean[0], mean[1], mean[2]);
            const size_t at = static_cast<size_t>(cy) * 20 + cx;
            worst = std::max(
                {worst, std::abs(picture.u[at] - exact.u), std::abs(picture.v[at] - exact.v)});
        }
    EXPECT_LE(worst, 1);
}

TEST(BgraToYuv420, EveryColumnConvertsAlikeWhereverItFallsInARow) {
    // Columns 8 … 13 repeat columns 0 … 5 (noise, each pixel different), so the eight-pixel
    // steps and the pairs left at a row's end must give the same samples for the same pixels.
    std::mt19937 random(9);
    std::uniform_int_distribution<int> level(0, 255);
    std::vector<std::array<int, 3>> colours(8 * 6);
    for (auto& c : colours)
        c = {level(random), level(random), level(random)};
    BgraPicture picture(14, 6, [&](int x, int y) {
        const auto& c = colours[static_cast<size_t>(y) * 8 + (x < 8 ? x : x - 8)];
        return std::tuple<uint8_t, uint8_t, uint8_t>(c[0], c[1], c[2]);
    });
    picture.convert();
    for (int row = 0; row < 6; ++row)
        for (int x = 0; x < 6; ++x)
            ASSERT_EQ(picture.y[row * 14 + x], picture.y[row * 14 + x + 8]) << x << "," << row;
    for (int row = 0; row < 3; ++row)
        for (int x = 0; x < 3; ++x) {
            ASSERT_EQ(picture.u[row * 7 + x], picture.u[row * 7 + x + 4]) << x << "," << row;
            ASSERT_EQ(picture.v[row * 7 + x], picture.v[row * 7 + x + 4]) << x << "," << row;
        }
}

TEST(BgraToYuv420, ComesBackThroughTheDecodersConversion) {
    // A smooth picture (one colour per 2 × 2 block would be exact; a gradient is close): the
    // round trip through 4:2:0 and back keeps every channel within a few steps, the range
    // from black to white included.
    BgraPicture picture(64, 36, [](int x, int y) {
        return std::tuple<uint8_t, uint8_t, uint8_t>(x * 4, y * 7, 255 - x * 2);
    });
    picture.convert();
    const Planes back = planes(
        64, 36, [&](int x, int y) { return picture.y[static_cast<size_t>(y) * 64 + x]; },
        [&](int x, int y) {
            const size_t at = static_cast<size_t>(y) * 32 + x;
            return std::pair<uint8_t, uint8_t>(picture.u[at], picture.v[at]);
        });
    const QImage image = yuvToImage(back.view(ChromaLayout::yuv420p));
    int worst = 0;
    for (int y = 0; y < 36; ++y)
        for (int x = 0; x < 64; ++x) {
            const QRgb px = image.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(px) - picture.channel(x, y, 2)),
                              std::abs(qGreen(px) - picture.channel(x, y, 1)),
                              std::abs(qBlue(px) - picture.channel(x, y, 0))});
        }
    EXPECT_LE(worst, 6);
}

TEST(BgraToYuv420, OddSizesAreLeftUntouched) {
    BgraPicture picture(5, 4, [](int, int) { return std::tuple<uint8_t, uint8_t, uint8_t>(); });
    picture.y.assign(picture.y.size(), 7);
    picture.convert();
    EXPECT_EQ(picture.y.front(), 7);
}

}  // namespace
}  // namespace vm::image
