#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "drawn_person.h"
#include "image/pixels.h"
#include "render/camera_layer.h"
#include "render/person_segmenter.h"

namespace vm {
namespace {

// A drawn person in a drawn room, in several frame shapes and places: the mask covers the
// silhouette and little else, and the empty room gets next to nothing.
TEST(PersonMask, MaskFollowsTheDrawnPersonInEveryFrameShape) {
    for (const QSize size :
         {QSize(1280, 720), QSize(1920, 1080), QSize(640, 480), QSize(720, 720), QSize(480, 640)}) {
        for (const double centre : {0.5, 0.3, 0.68}) {
            SCOPED_TRACE(testing::Message()
                         << size.width() << "x" << size.height() << " at " << centre);
            QImage silhouette;
            const QImage frame = test::drawnWebcamFrame(size, true, centre, &silhouette);
            PersonSegmenter segmenter;
            const auto mask = segmenter.mask(frame, 0);
            ASSERT_TRUE(mask);
            ASSERT_EQ(mask->size(), size);
            EXPECT_GE(test::overlap(*mask, silhouette), 0.95);
        }
        SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height() << " empty");
        PersonSegmenter segmenter;
        const auto mask = segmenter.mask(test::drawnWebcamFrame(size, false), 0);
        ASSERT_TRUE(mask);
        EXPECT_LE(test::coveredShare(*mask), 0.005);
    }
}

TEST(PersonMask, MovedPersonGetsANewMaskInTheNextKey) {
    PersonSegmenter segmenter;
    QImage left, right;
    const QImage first = test::drawnWebcamFrame({960, 540}, true, 0.3, &left);
    const QImage moved = test::drawnWebcamFrame({960, 540}, true, 0.7, &right);
    const auto before = segmenter.mask(first, 1.0);
    const auto after = segmenter.mask(moved, 1.1);
    ASSERT_TRUE(before && after);
    EXPECT_GE(test::overlap(*before, left), 0.95);
    EXPECT_GE(test::overlap(*after, right), 0.95);
    EXPECT_LT(test::overlap(*after, left), 0.5);
}

// Mean absolute difference of two colour images over the pixels where `where` is fully set.
double meanDifference(const QImage& a, const QImage& b, const QImage& where) {
    double sum = 0, count = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            if (where.constScanLine(y)[x] != 255)
                continue;
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
                   std::abs(qBlue(p) - qBlue(q));
            count += 3;
        }
    return count > 0 ? sum / count : 0;
}

// The silhouette shrunk (or, for the room, grown) by `margin` pixels: the pixels that are
// plainly person, or plainly room, away from the soft edge.
QImage away(const QImage& silhouette, int margin, bool person) {
    QImage out = image::makeMask(silhouette.width(), silhouette.height());
    for (int y = 0; y < silhouette.height(); ++y)
        for (int x = 0; x < silhouette.width(); ++x) {
            bool all = true;
            for (int dy = -margin; dy <= margin && all; dy += margin)
                for (int dx = -margin; dx <= margin && all; dx += margin) {
                    const int sx = std::clamp(x + dx, 0, silhouette.width() - 1);
                    const int sy = std::clamp(y + dy, 0, silhouette.height() - 1);
                    all = (silhouette.constScanLine(sy)[sx] == 255) == person;
                }
            out.scanLine(y)[x] = all ? 255 : 0;
        }
    return out;
}

TEST(PersonMask, BlurredBackdropKeepsThePersonSharpAndBlursTheWall) {
    CameraLook look;
    look.backdrop = CameraBackdrop::blur;
    CanvasInput input;
    input.srcW = 1920;
    input.srcH = 1080;
    CameraLayer layer(CanvasGeometry::make(input), look);
    QImage silhouette;
    const QImage frame = test::drawnWebcamFrame({1280, 720}, true, 0.35, &silhouette);
    const QImage out = layer.processCamera(frame, 0);
    ASSERT_EQ(out.size(), frame.size());
    EXPECT_LE(meanDifference(out, frame, away(silhouette, 6, true)), 1.0);
    // The shelf, books, plant and picture frame lose their edges.
    EXPECT_GE(meanDifference(out, frame, away(silhouette, 40, false)), 8.0);
}

}  // namespace
}  // namespace vm
