#include <gtest/gtest.h>

#include <gif_lib.h>

#include <QPainter>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>
#include <thread>
#include <vector>

#include "export_test_support.h"
#include "fixtures/frame_code.h"
#include "fixtures/image_frame_code.h"
#include "fixtures/recording_fixture.h"
#include "image/gif_writer.h"
#include "image/palette_remap.h"
#include "image/pixels.h"
#include "media/video_decoder.h"
#include "render/export_renderer.h"
#include "render/frame_composer.h"
#include "render/frame_image.h"
#include "render/gif_renderer.h"
#include "render/pointer_effects.h"

namespace vm {
namespace {

using testing::TempDir;

// A GIF as giflib reads it back: canvas, loop count, and every image with its delay and
// colour table, with the picture a viewer shows once the image is drawn (each image over
// the canvas as the ones before left it, its transparent pixels keeping what was there).
struct GifFile {
    int width = 0;
    int height = 0;
    std::optional<int> loopCount;
    bool globalColourTable = false;
    std::vector<int> delays;
    std::vector<int> tableSizes;
    std::vector<QImage> images;
    // For each image, the pixels it wrote (255) and those it left as the canvas was (0),
    // and its colour table.
    std::vector<QImage> written;
    std::vector<std::vector<std::array<int, 3>>> palettes;
};

std::optional<GifFile> readGif(const std::filesystem::path& path) {
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    if (!gif) {
        return std::nullopt;
    }
    if (DGifSlurp(gif) != GIF_OK) {
        DGifCloseFile(gif, &error);
        return std::nullopt;
    }
    GifFile file;
    file.width = gif->SWidth;
    file.height = gif->SHeight;
    file.globalColourTable = gif->SColorMap != nullptr;
    QImage canvas(file.width, file.height, QImage::Format_RGB32);
    canvas.fill(Qt::black);
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage& saved = gif->SavedImages[i];
        for (int b = 0; b + 1 < saved.ExtensionBlockCount; ++b) {
            const ExtensionBlock& block = saved.ExtensionBlocks[b];
            if (block.Function == APPLICATION_EXT_FUNC_CODE && block.ByteCount == 11 &&
                std::memcmp(block.Bytes, "NETSCAPE2.0", 11) == 0) {
                const ExtensionBlock& data = saved.ExtensionBlocks[b + 1];
                file.loopCount = data.Bytes[1] | (data.Bytes[2] << 8);
            }
        }
        GraphicsControlBlock control{};
        DGifSavedExtensionToGCB(gif, i, &control);
        file.delays.push_back(control.DelayTime);
        const ColorMapObject* map = saved.ImageDesc.ColorMap;
        file.tableSizes.push_back(map ? map->ColorCount : 0);
        const GifImageDesc& d = saved.ImageDesc;
        QImage written(file.width, file.height, QImage::Format_Grayscale8);
        written.fill(0);
        for (int y = 0; y < d.Height; ++y) {
            for (int x = 0; x < d.Width; ++x) {
                const int index = saved.RasterBits[y * d.Width + x];
                if (index != control.TransparentColor) {
                    const GifColorType c = map->Colors[index];
                    canvas.setPixel(d.Left + x, d.Top + y, qRgb(c.Red, c.Green, c.Blue));
                    written.scanLine(d.Top + y)[d.Left + x] = 255;
                }
            }
        }
        file.written.push_back(written);
        std::vector<std::array<int, 3>> palette;
        for (int c = 0; map && c < map->ColorCount; ++c) {
            if (c != control.TransparentColor) {
                palette.push_back({map->Colors[c].Red, map->Colors[c].Green, map->Colors[c].Blue});
            }
        }
        file.palettes.push_back(std::move(palette));
        file.images.push_back(canvas.convertToFormat(image::kColorFormat));
    }
    DGifCloseFile(gif, &error);
    return file;
}

// The mean difference of the colour channels of two pictures of one size, 0 ... 255.
double meanDifference(const QImage& a, const QImage& b) {
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col) {
            sum += std::abs(qRed(p[col]) - qRed(q[col])) +
                   std::abs(qGreen(p[col]) - qGreen(q[col])) +
                   std::abs(qBlue(p[col]) - qBlue(q[col]));
        }
    }
    return sum / (3.0 * x.width() * x.height());
}

// The mean of the colour channels of a picture, 0 ... 255.
double meanLevel(const QImage& picture) {
    const QImage x = picture.convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        for (int col = 0; col < x.width(); ++col) {
            sum += qRed(p[col]) + qGreen(p[col]) + qBlue(p[col]);
        }
    }
    return sum / (3.0 * x.width() * x.height());
}

class GifRendererTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir_ = new TempDir;
        testing::TestMovieSpec spec;
        spec.duration = 3.5;
        spec.audio.clear();
        ASSERT_TRUE(testing::writeTestMovie(*dir_ / "screen.mov", spec));
    }
    static void TearDownTestSuite() { delete dir_; }
    static TempDir* dir_;
};
TempDir* GifRendererTest::dir_ = nullptr;

TEST_F(GifRendererTest, LoopsForeverWithDelaysThatAddUpToTheDuration) {
    struct Case {
        const char* name;
        double duration;
        int fps;
        size_t images;
    };
    const Case cases[] = {
        {"30 fps lowered to 24", 2.0, 30, 48},
        {"5 fps raised to 8; the last frame is cut short", 1.05, 5, 9},
        {"15 fps", 3.0, 15, 45},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto built = testing::buildExport(*dir_ / "screen.mov", c.duration);
        std::vector<QImage> drawn;
        FrameDrawer drawer = testing::scalingDrawer(320, 240);
        FrameDrawer recording{320, 240, [&](const QImage& s, const QImage* cam, double t) {
                                  drawn.push_back(drawer.compose(s, cam, t));
                                  return drawn.back();
                              }};
        GifRenderer renderer;
        const auto out = *dir_ / "out.gif";
        ASSERT_TRUE(renderer.exportGif(built.composition, built.clipMap, recording, c.fps,
                                       built.cameraTrackID, built.screenTransform, out, {}));
        auto gif = readGif(out);
        ASSERT_TRUE(gif);
        EXPECT_EQ(gif->width, 320);
        EXPECT_EQ(gif->height, 240);
        EXPECT_EQ(gif->loopCount, 0);
        EXPECT_FALSE(gif->globalColourTable);
        ASSERT_EQ(gif->images.size(), c.images);
        EXPECT_EQ(std::accumulate(gif->delays.begin(), gif->delays.end(), 0),
                  static_cast<int>(std::lround(c.duration * 100)));
        const int f = GifRenderer::effectiveFrameRate(c.fps);
        for (size_t i = 0; i < gif->images.size(); ++i) {
            SCOPED_TRACE(::testing::Message() << "image " << i);
            EXPECT_LE(gif->tableSizes[i], 256);
            if (i + 1 < gif->images.size()) {  // the last one may be cut short by the end
                EXPECT_GE(gif->delays[i], 100 / f - 1);
                EXPECT_LE(gif->delays[i], 100 / f + 1);
            }
            // Image i shows the source frame (30 fps) of i / f.
            EXPECT_EQ(testing::frameCodeOf(gif->images[i]), static_cast<uint32_t>(30 * i / f));
            // Crisp: 256 colours of its own per picture stay close to what was drawn.
            EXPECT_LT(meanDifference(gif->images[i], drawn[i]), 4.0);
        }
    }
}

TEST_F(GifRendererTest, ASlowFadeUnderNoiseIsShownAsDrawnAtEveryFrame) {
    // Each frame lightens a smooth gradient by one level and adds noise of up to three
    // levels that differs from frame to frame, as a decoded recording's does. What a viewer
    // shows after each image must stay as close to that frame as any other picture does:
    // no part of the fade may be left behind, however slowly it moves.
    auto built = testing::buildExport(*dir_ / "screen.mov", 2.0);
    const int width = 160;
    const int height = 120;
    std::vector<QImage> drawn;
    FrameDrawer fading{width, height, [&](const QImage&, const QImage*, double) {
                           const int frame = static_cast<int>(drawn.size());
                           QImage picture(width, height, image::kColorFormat);
                           for (int y = 0; y < height; ++y) {
                               auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
                               for (int x = 0; x < width; ++x) {
                                   const unsigned noise =
                                       (static_cast<unsigned>(x) * 73856093u ^
                                        static_cast<unsigned>(y) * 19349663u ^
                                        static_cast<unsigned>(frame) * 83492791u) %
                                       7;
                                   const int level = 60 + frame + static_cast<int>(noise) - 3;
                                   row[x] = qRgb(level + x / 4, level, level + y / 4);
                               }
                           }
                           drawn.push_back(picture);
                           return picture;
                       }};
    GifRenderer renderer;
    const auto out = *dir_ / "fade.gif";
    ASSERT_TRUE(renderer.exportGif(built.composition, built.clipMap, fading, 24,
                                   built.cameraTrackID, built.screenTransform, out, {}));
    auto gif = readGif(out);
    ASSERT_TRUE(gif);
    ASSERT_EQ(gif->images.size(), drawn.size());
    ASSERT_EQ(drawn.size(), 48u);
    for (size_t i = 0; i < drawn.size(); ++i) {
        SCOPED_TRACE(::testing::Message() << "image " << i);
        EXPECT_LT(meanDifference(gif->images[i], drawn[i]), 4.0);
        // Each pixel may stand up to the steady tolerance behind the fade, no more: half of
        // it on average. A fade held back for good would fall a level further each frame.
        EXPECT_NEAR(meanLevel(gif->images[i]), meanLevel(drawn[i]),
                    GifRenderer::kSteadyTolerance / 2.0);
    }
}

TEST_F(GifRendererTest, APointerWithAHaloAndACaptionThatLeaveAFlatBackgroundLeaveNoTrail) {
    // A plain desktop and a pointer with a soft shadow and a highlight halo crossing it, as a
    // full-screen recording shows it, and a caption that fades out part way. Each image of
    // the GIF is compared with the frame it was made from. A pixel the image wrote where the
    // frame is flat (like a neighbour) in a colour its palette holds shows that colour;
    // elsewhere the compression may move it by up to its loss from the palette's nearest
    // colour. A pixel left as an earlier image drew it stands no further from the frame than
    // the flat steady tolerance (the palette's own error) inside a flat area, and the steady
    // tolerance elsewhere, whatever error it was written with: the colour shown there is
    // what the frame was held against. A pixel written a little off and then left for good,
    // or the soft edge of the halo or of the letters held once they have gone, is a trail.
    auto built = testing::buildExport(*dir_ / "screen.mov", 2.0);
    const int width = 240;
    const int height = 160;
    std::vector<QImage> drawn;
    FrameDrawer pointer{
        width, height, [&](const QImage&, const QImage*, double) {
            const auto frame = static_cast<double>(drawn.size());
            QImage picture(width, height, image::kColorFormat);
            picture.fill(QColor(58, 110, 165));
            QPainter painter(&picture);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setRenderHint(QPainter::TextAntialiasing);
            // The caption shows from frame 8, fades out over frames 18 to 21
            // and is gone from frame 22 on.
            const double caption = frame < 8 ? 0 : frame < 18 ? 1 : std::max(0.0, (22 - frame) / 5);
            if (caption > 0) {
                painter.setOpacity(caption);
                QFont font = painter.font();
                font.setPixelSize(22);
                font.setBold(true);
                painter.setFont(font);
                painter.setPen(QColor(250, 250, 240));
                painter.drawText(QRectF(10, 100, 220, 40), Qt::AlignCenter, "Caption text");
                painter.setOpacity(1);
            }
            const QPointF at(20 + frame * 4.3, 20 + frame * 2.1);
            // The highlight halo the composer draws under the pointer: solid
            // to 0.72 of its radius, then fading out.
            const Halo halo = cursorHalo(0, 1);
            QRadialGradient glow(at, halo.radius);
            QColor solid = QColor::fromRgbF(float(halo.red), float(halo.green), float(halo.blue));
            QColor clear = solid;
            solid.setAlphaF(float(halo.opacity));
            clear.setAlphaF(0);
            glow.setColorAt(0, solid);
            glow.setColorAt(0.72, solid);
            glow.setColorAt(1, clear);
            painter.setPen(Qt::NoPen);
            painter.setBrush(glow);
            painter.drawEllipse(at, halo.radius, halo.radius);
            const QPolygonF arrow({at, at + QPointF(0, 22), at + QPointF(6, 17),
                                   at + QPointF(11, 26), at + QPointF(14, 24), at + QPointF(10, 16),
                                   at + QPointF(17, 16)});
            painter.setBrush(QColor(0, 0, 0, 14));
            for (int ring = 4; ring >= 1; --ring) {
                painter.drawPolygon(arrow.translated(ring * 0.7, ring * 0.9));
            }
            painter.setPen(QPen(Qt::black, 1.2));
            painter.setBrush(Qt::white);
            painter.drawPolygon(arrow);
            painter.end();
            drawn.push_back(picture.convertToFormat(QImage::Format_RGB32));
            return picture;
        }};
    GifRenderer renderer;
    const auto out = *dir_ / "pointer.gif";
    ASSERT_TRUE(renderer.exportGif(built.composition, built.clipMap, pointer, 24,
                                   built.cameraTrackID, built.screenTransform, out, {}));
    auto gif = readGif(out);
    ASSERT_TRUE(gif);
    ASSERT_EQ(gif->images.size(), drawn.size());
    auto distance = [](auto a, auto b) {
        return std::max({std::abs(a[0] - b[0]), std::abs(a[1] - b[1]), std::abs(a[2] - b[2])});
    };
    auto rgb = [](QRgb c) { return std::array<int, 3>{qRed(c), qGreen(c), qBlue(c)}; };
    for (size_t i = 0; i < drawn.size(); ++i) {
        SCOPED_TRACE(::testing::Message() << "image " << i);
        const QImage shown = gif->images[i].convertToFormat(QImage::Format_RGB32);
        const QImage& frame = drawn[i];
        int flatOff = 0;
        int loneOff = 0;
        int leftOff = 0;
        int flatLeftOff = 0;
        for (int y = 0; y < height; ++y) {
            const auto* row = reinterpret_cast<const QRgb*>(frame.constScanLine(y));
            for (int x = 0; x < width; ++x) {
                const auto drawnColour = rgb(row[x]);
                const int off = distance(rgb(shown.pixel(x, y)), drawnColour);
                const bool flat = (x > 0 && row[x - 1] == row[x]) ||
                                  (x + 1 < width && row[x + 1] == row[x]) ||
                                  (y > 0 && frame.pixel(x, y - 1) == row[x]) ||
                                  (y + 1 < height && frame.pixel(x, y + 1) == row[x]);
                if (gif->written[i].constScanLine(y)[x] == 0) {
                    // Inside a flat area: like three or four neighbours, the edge counting
                    // as like.
                    const int like = (x == 0 || row[x - 1] == row[x]) +
                                     (x + 1 == width || row[x + 1] == row[x]) +
                                     (y == 0 || frame.pixel(x, y - 1) == row[x]) +
                                     (y + 1 == height || frame.pixel(x, y + 1) == row[x]);
                    (like >= 3 ? flatLeftOff : leftOff) =
                        std::max(like >= 3 ? flatLeftOff : leftOff, off);
                    continue;
                }
                // How far off the colour stands that looks nearest, the one the remap takes.
                const image::PaletteColour own{static_cast<unsigned char>(drawnColour[0]),
                                               static_cast<unsigned char>(drawnColour[1]),
                                               static_cast<unsigned char>(drawnColour[2])};
                long long closest = std::numeric_limits<long long>::max();
                int nearest = 255;
                for (const auto& c : gif->palettes[i]) {
                    const long long apart = image::colourDistance(
                        {static_cast<unsigned char>(c[0]), static_cast<unsigned char>(c[1]),
                         static_cast<unsigned char>(c[2])},
                        own);
                    if (apart < closest) {
                        closest = apart;
                        nearest = distance(c, drawnColour);
                    }
                }
                const bool held = flat && nearest == 0;
                (held ? flatOff : loneOff) = std::max(held ? flatOff : loneOff, off - nearest);
            }
        }
        EXPECT_EQ(flatOff, 0);
        EXPECT_LE(loneOff, image::GifWriter::kLoss);
        EXPECT_LE(flatLeftOff, GifRenderer::kFlatSteadyTolerance);
        EXPECT_LE(leftOff, GifRenderer::kSteadyTolerance);
    }
}

// 255 where two pictures of one size differ, 0 elsewhere, widened by `margin` pixels.
QImage differing(const QImage& a, const QImage& b, int margin) {
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    QImage mask(x.size(), QImage::Format_Grayscale8);
    mask.fill(0);
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col) {
            if (p[col] == q[col]) {
                continue;
            }
            for (int v = std::max(0, row - margin); v <= std::min(x.height() - 1, row + margin);
                 ++v) {
                unsigned char* out = mask.scanLine(v);
                std::fill(out + std::max(0, col - margin),
                          out + std::min(x.width(), col + margin + 1), 255);
            }
        }
    }
    return mask;
}

TEST_F(GifRendererTest, WhereAPointerAndACaptionHaveLeftTheGifComesBackToTheMovie) {
    // A still desktop, recorded with its compression noise (a shaded wallpaper, a flat
    // window with text, a patch of fine texture), a pointer with the highlight halo
    // circling over it and a caption that fades out and leaves; exported as an MP4 and as
    // a GIF from the same composer at 24 fps. Wherever the pointer (its halo, its shadow)
    // or the caption was drawn in an earlier frame and is no longer, each image of the GIF
    // stands within the palette's error of the movie's frame: the steady tolerance, the
    // farthest the GIF may stand from a frame where it keeps what it showed, plus what the
    // movie's own compression moves a pixel. Kept at the palette's error of the frame
    // that wrote it on top of that, the path of the halo and the caption's box and letters
    // stay as faint traces (13 levels here).
    TempDir folder;
    testing::RecordingSpec spec;
    spec.capture.width = 640;
    spec.capture.height = 400;
    spec.capture.duration = 3;
    spec.capture.still = true;
    spec.capture.audio.clear();
    ASSERT_TRUE(testing::makeRecordingFolder(folder.path(), spec));
    ComposeSettings settings = ComposeSettings::newProject();
    settings.cursorHalo = true;
    settings.resolutionCap = 640;
    TextSegment caption;
    caption.id = Uuid::random();
    caption.start = 0.3;
    caption.end = 1.4;
    caption.text = "Caption text";
    caption.style = TextStyle::caption;
    caption.animation = TextAnimation::fade;
    settings.textSegments = {caption};
    ComposeSettings plainSettings = settings;
    plainSettings.hideCursor = true;
    plainSettings.cursorHalo = false;
    plainSettings.textSegments.clear();
    const EventsFile events = testing::eventsFor(spec);
    auto composer = FrameComposer::make(events, settings, folder.path());
    auto plainComposer = FrameComposer::make(events, plainSettings, folder.path());
    ASSERT_TRUE(composer && plainComposer);
    const FrameDrawer drawer = drawerFor(*composer);
    const FrameDrawer plain = drawerFor(*plainComposer);
    // For each image of the GIF, where the pointer and the caption are drawn, widened by
    // the few pixels over which a movie's compression spreads an edge.
    std::vector<QImage> covered;
    const FrameDrawer recording{
        drawer.canvasWidth, drawer.canvasHeight,
        [&](const QImage& screen, const QImage* camera, double t) {
            QImage frame = drawer.compose(screen, camera, t);
            covered.push_back(differing(frame, plain.compose(screen, camera, t), 3));
            return frame;
        }};
    auto built = testing::buildExport(folder / "capture.mov", spec.capture.duration);
    const auto gifPath = folder / "edit.gif";
    const auto moviePath = folder / "edit.mp4";
    GifRenderer gifRenderer;
    ASSERT_TRUE(gifRenderer.exportGif(built.composition, built.clipMap, recording, 24,
                                      built.cameraTrackID, built.screenTransform, gifPath, {}));
    ExportRenderer movieRenderer;
    ASSERT_TRUE(movieRenderer.exportMovie(built.composition, built.clipMap, drawer, {24, false},
                                          built.cameraTrackID, built.audioMix,
                                          built.screenTransform, moviePath, {}));
    auto gif = readGif(gifPath);
    ASSERT_TRUE(gif);
    auto decoder = media::VideoDecoder::open(moviePath);
    ASSERT_TRUE(decoder);
    std::vector<QImage> movie;
    for (;;) {
        auto frame = decoder->next();
        ASSERT_TRUE(frame);
        if (!frame.value()) {
            break;
        }
        movie.push_back(imageOfFrame(*frame.value()).convertToFormat(QImage::Format_RGB32));
    }
    ASSERT_EQ(gif->images.size(), movie.size());
    ASSERT_EQ(covered.size(), movie.size());
    const int width = gif->width;
    const int height = gif->height;
    // Brightness (BT.709, as the movie is encoded), in which a trace shows: the movie holds
    // colour at half resolution, so its colour differs from the frame's by far more than
    // any palette's error along every coloured edge.
    auto luma = [](QRgb c) { return 0.2126 * qRed(c) + 0.7152 * qGreen(c) + 0.0722 * qBlue(c); };
    QImage visited(width, height, QImage::Format_Grayscale8);
    visited.fill(0);
    int worst = 0;
    size_t worstImage = 0;
    size_t leftPixels = 0;
    for (size_t i = 0; i < movie.size(); ++i) {
        const QImage shown = gif->images[i].convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < height; ++y) {
            const auto* g = reinterpret_cast<const QRgb*>(shown.constScanLine(y));
            const auto* m = reinterpret_cast<const QRgb*>(movie[i].constScanLine(y));
            const unsigned char* now = covered[i].constScanLine(y);
            unsigned char* before = visited.scanLine(y);
            for (int x = 0; x < width; ++x) {
                if (now[x] != 0) {
                    before[x] = 255;
                    continue;
                }
                if (before[x] == 0) {
                    continue;
                }
                ++leftPixels;
                const auto off = static_cast<int>(std::lround(std::abs(luma(g[x]) - luma(m[x]))));
                if (off > worst) {
                    worst = off;
                    worstImage = i;
                }
            }
        }
    }
    // The caption alone covers thousands of pixels once it has gone.
    EXPECT_GT(leftPixels, 100'000u);
    // The palette's error where the GIF keeps what it showed, plus the few levels of
    // brightness the movie's compression moves a pixel of this desktop by.
    constexpr int kMovieError = 4;
    EXPECT_LE(worst, GifRenderer::kSteadyTolerance + kMovieError) << "image " << worstImage;
}

TEST_F(GifRendererTest, LongSideIsCappedAt900) {
    struct Case {
        std::optional<int> settingsCap;
        int cap;
    };
    for (const Case& c : {Case{std::nullopt, 900}, Case{1080, 900}, Case{900, 900}, Case{899, 899},
                          Case{720, 720}}) {
        SCOPED_TRACE(c.settingsCap.value_or(-1));
        EXPECT_EQ(GifRenderer::resolutionCap(c.settingsCap), c.cap);
    }
    auto built = testing::buildExport(*dir_ / "screen.mov", 0.5);
    GifRenderer renderer;
    const auto out = *dir_ / "capped.gif";
    const int cap = GifRenderer::resolutionCap(std::nullopt);
    ASSERT_TRUE(renderer.exportGif(built.composition, built.clipMap,
                                   testing::scalingDrawer(cap, cap * 3 / 4), 12, std::nullopt,
                                   built.screenTransform, out, {}));
    auto gif = readGif(out);
    ASSERT_TRUE(gif);
    EXPECT_EQ(std::max(gif->width, gif->height), 900);
    EXPECT_EQ(gif->images.front().size(), QSize(900, 675));
}

TEST_F(GifRendererTest, ComposerWithTheEditorsCapDrawsAtMost900Wide) {
    TempDir folder;
    testing::RecordingSpec spec;
    spec.capture.width = 1920;
    spec.capture.height = 1080;
    spec.capture.duration = 0.5;
    ASSERT_TRUE(testing::makeRecordingFolder(folder.path(), spec));
    ComposeSettings settings = ComposeSettings::newProject();
    settings.resolutionCap = GifRenderer::resolutionCap(settings.resolutionCap);
    auto composer = FrameComposer::make(testing::eventsFor(spec), settings, folder.path());
    ASSERT_TRUE(composer);
    auto built = testing::buildExport(folder / "capture.mov", 0.5);
    GifRenderer renderer;
    const auto out = *dir_ / "composed.gif";
    ASSERT_TRUE(renderer.exportGif(built.composition, built.clipMap, drawerFor(*composer), 12,
                                   built.cameraTrackID, built.screenTransform, out, {}));
    auto gif = readGif(out);
    ASSERT_TRUE(gif);
    EXPECT_EQ(gif->width, composer->canvasW());
    EXPECT_EQ(gif->height, composer->canvasH());
    EXPECT_EQ(std::max(gif->width, gif->height), 900);
    EXPECT_EQ(gif->images.size(), 6u);
}

TEST_F(GifRendererTest, ScreenIsConvertedAtHalfSizeWhereTheDrawerSaysHalfIsEnough) {
    auto built = testing::buildExport(*dir_ / "screen.mov", 2.0);
    struct Drawn {
        double sourceTime;
        QSize screen;
        double scale;
    };
    std::vector<Drawn> drawn;
    const FrameDrawer scaling = testing::scalingDrawer(320, 240);
    FrameDrawer drawer{320, 240,
                       [&](const QImage& s, const QImage* cam, double t) {
                           drawn.push_back({t, s.size(), 1});
                           return scaling.compose(s, cam, t);
                       },
                       [](double t) { return t < 1 ? 0.5 : 1; },
                       [&](const QImage& s, const QImage* cam, double t, double scale) {
                           drawn.push_back({t, s.size(), scale});
                           return scaling.compose(s, cam, t);
                       }};
    GifRenderer renderer;
    ASSERT_TRUE(renderer.exportGif(built.composition, built.clipMap, drawer, 10,
                                   built.cameraTrackID, built.screenTransform, *dir_ / "half.gif",
                                   {}));
    ASSERT_EQ(drawn.size(), 20u);
    for (const Drawn& d : drawn) {
        SCOPED_TRACE(d.sourceTime);
        const bool half = d.sourceTime < 1;
        EXPECT_EQ(d.scale, half ? 0.5 : 1);
        EXPECT_EQ(d.screen, half ? QSize(160, 120) : QSize(320, 240));
    }
    auto gif = readGif(*dir_ / "half.gif");
    ASSERT_TRUE(gif);
    EXPECT_EQ(gif->images.size(), 20u);
}

TEST_F(GifRendererTest, CancelStopsBeforeTheNextFrame) {
    auto built = testing::buildExport(*dir_ / "screen.mov", 3.0);
    struct Case {
        const char* name;
        bool before;
        size_t framesDrawn;
    };
    for (const Case& c :
         {Case{"before the first frame", true, 0}, Case{"after frame 10", false, 10}}) {
        SCOPED_TRACE(c.name);
        GifRenderer renderer;
        if (c.before) {
            renderer.cancel();
        }
        size_t drawn = 0;
        FrameDrawer drawer{320, 240, [&](const QImage& s, const QImage*, double) {
                               if (++drawn == 10) {
                                   renderer.cancel();
                               }
                               return s;
                           }};
        std::vector<double> reports;
        auto result = renderer.exportGif(built.composition, built.clipMap, drawer, 10, std::nullopt,
                                         built.screenTransform, *dir_ / "cancelled.gif",
                                         [&](double p) { reports.push_back(p); });
        ASSERT_FALSE(result);
        EXPECT_TRUE(isCancellation(result.error()));
        EXPECT_EQ(drawn, c.framesDrawn);
        EXPECT_TRUE(reports.empty() || reports.back() < 1.0);
    }
}

// The editor cancels from its main thread while the export thread draws and a frame is
// being reduced to its palette: the export stops, and returns once that frame's encoding
// thread has ended, leaving no file.
TEST_F(GifRendererTest, CancelFromAnotherThreadWhileAFrameEncodesLeavesNoThreadAndNoFile) {
    auto built = testing::buildExport(*dir_ / "screen.mov", 3.0);
    {
        // Thread pools that live for the whole process start on first use; start them first.
        GifRenderer warmUp;
        ASSERT_TRUE(warmUp.exportGif(built.composition, built.clipMap,
                                     testing::scalingDrawer(320, 240), 10, std::nullopt,
                                     built.screenTransform, *dir_ / "warm.gif", {}));
    }
    const int before = testing::threadCount();
    GifRenderer renderer;
    std::atomic<bool> halfway{false};
    std::thread canceller([&] {
        while (!halfway) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        renderer.cancel();
    });
    std::vector<double> reports;
    auto result = renderer.exportGif(
        built.composition, built.clipMap, testing::scalingDrawer(320, 240), 10, std::nullopt,
        built.screenTransform, *dir_ / "cancelled.gif", [&](double p) {
            reports.push_back(p);
            // The frame just drawn is being encoded: the cancel arrives while it is.
            if (p >= 0.3 && !halfway) {
                halfway = true;
                while (!renderer.isCancelled()) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
            }
        });
    canceller.join();
    ASSERT_FALSE(result);
    EXPECT_TRUE(isCancellation(result.error())) << result.error().message;
    EXPECT_LT(reports.back(), 1.0);
    EXPECT_EQ(testing::threadCount(), before);
    EXPECT_FALSE(std::filesystem::exists(*dir_ / "cancelled.gif")) << "no unfinished file";
}

TEST_F(GifRendererTest, EarlierExportIsReplacedOnlyByAFinishedGif) {
    auto built = testing::buildExport(*dir_ / "screen.mov", 3.0);
    testing::expectEarlierExportKeptUntilComplete(
        *dir_ / "replaced", "export.gif", [&](const std::filesystem::path& to, auto ending) {
            GifRenderer renderer;
            return renderer.exportGif(
                built.composition, built.clipMap, testing::scalingDrawer(320, 240), 10,
                std::nullopt, built.screenTransform, to, [&](double p) {
                    if (ending == testing::ExportEnding::stoppedPartWay && p > 0.5) {
                        renderer.cancel();
                    }
                });
        });
}

TEST_F(GifRendererTest, ADamagedLastFragmentShowsTheLastGoodPictureAndFinishes) {
    const auto damaged = *dir_ / "damaged.mov";
    ASSERT_TRUE(testing::writeDamagedRecording(damaged));
    auto built = testing::buildExport(damaged, 12.0);
    GifRenderer renderer;
    ::testing::internal::CaptureStderr();
    auto result =
        renderer.exportGif(built.composition, built.clipMap, testing::scalingDrawer(160, 120), 10,
                           std::nullopt, built.screenTransform, *dir_ / "damaged.gif", {});
    const std::string log = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(result) << result.error().message << "\n" << log;
    EXPECT_TRUE(testing::loggedDamageToTheEnd(log)) << log;
}

TEST_F(GifRendererTest, ProgressRisesInStepsAndEndsAtOne) {
    auto built = testing::buildExport(*dir_ / "screen.mov", 2.0);
    GifRenderer renderer;
    std::vector<double> reports;
    ASSERT_TRUE(renderer.exportGif(
        built.composition, built.clipMap, testing::scalingDrawer(160, 120), 24, std::nullopt,
        built.screenTransform, *dir_ / "progress.gif", [&](double p) { reports.push_back(p); }));
    ASSERT_EQ(reports.size(), 49u);  // one per frame (each 1/48 apart) and the final 1
    EXPECT_DOUBLE_EQ(reports.front(), 1.0 / 48);
    EXPECT_EQ(reports[47], 1.0);
    EXPECT_EQ(reports.back(), 1.0);
}

TEST_F(GifRendererTest, CompositionsWithoutPicturesFailWithTheirCodes) {
    testing::expectPicturelessFailures(
        [&](const media::Composition& composition) {
            GifRenderer renderer;
            return renderer.exportGif(composition, ClipMap({}, 1.0), testing::scalingDrawer(64, 64),
                                      10, std::nullopt, {}, *dir_ / "none.gif", {});
        },
        30, 34);
}

TEST_F(GifRendererTest, UnwritableDestinationFailsWith32) {
    auto built = testing::buildExport(*dir_ / "screen.mov", 0.5);
    GifRenderer renderer;
    auto result = renderer.exportGif(
        built.composition, built.clipMap, testing::scalingDrawer(64, 64), 10, std::nullopt,
        built.screenTransform, *dir_ / "no-such-folder" / "out.gif", {});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), Error::make(32, "Could not create the GIF file."));
    EXPECT_TRUE(result.error().underlying);
}

}  // namespace
}  // namespace vm
