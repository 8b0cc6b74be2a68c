#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

#include "image/pixels.h"
#include "render/person_segmenter.h"

namespace vm {
namespace {

// A backend that takes every reddish pixel for the person: enough to drive the segmenter's
// own steps with pictures whose person is known. It remembers what it was given.
class RedIsPersonBackend final : public SegmentationBackend {
  public:
    RedIsPersonBackend(std::atomic<int>& calls, std::atomic<int>& lastWidth)
        : calls_(calls), lastWidth_(lastWidth) {}

    std::optional<QImage> segment(const QImage& frame) override {
        ++calls_;
        lastWidth_ = frame.width();
        QImage mask = image::makeMask(frame.width(), frame.height());
        for (int y = 0; y < frame.height(); ++y)
            for (int x = 0; x < frame.width(); ++x)
                mask.scanLine(y)[x] = qRed(frame.pixel(x, y)) > 128 ? 255 : 0;
        return mask;
    }

  private:
    std::atomic<int>& calls_;
    std::atomic<int>& lastWidth_;
};

// A backend that counts its calls and never finds anyone.
class NobodyBackend final : public SegmentationBackend {
  public:
    explicit NobodyBackend(std::atomic<int>& calls) : calls_(calls) {}
    std::optional<QImage> segment(const QImage&) override {
        ++calls_;
        return std::nullopt;
    }

  private:
    std::atomic<int>& calls_;
};

// Left part red (the person), the rest blue.
QImage personOnTheLeft(int width, int height, int personWidth) {
    QImage frame = image::makeColorImage(width, height, 0xff0000ff);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < personWidth; ++x)
            frame.setPixel(x, y, 0xffff0000);
    return frame;
}

struct Fixture {
    std::atomic<int> calls{0};
    std::atomic<int> lastWidth{0};
    PersonSegmenter segmenter{std::make_unique<RedIsPersonBackend>(calls, lastWidth)};
};

TEST(PersonSegmenter, KeysTruncateSourceTimeAtFifteenPerSecondTowardZero) {
    struct Case {
        double t;
        std::optional<std::int64_t> key;
    };
    const double inf = std::numeric_limits<double>::infinity();
    for (const Case& c : std::vector<Case>{{1.00, 15},
                                           {1.06, 15},
                                           {1.067, 16},
                                           {0.05, 0},
                                           {-0.05, 0},
                                           {-0.07, -1},
                                           {0, 0},
                                           {std::nan(""), std::nullopt},
                                           {inf, std::nullopt},
                                           {1e300, std::nullopt}}) {
        SCOPED_TRACE(c.t);
        EXPECT_EQ(PersonSegmenter::keyFor(c.t), c.key);
    }
}

TEST(PersonSegmenter, FramesWithinOneFifteenthOfASecondShareTheirMask) {
    Fixture f;
    const QImage frame = personOnTheLeft(64, 32, 32);
    const auto first = f.segmenter.mask(frame, 1.00);
    ASSERT_TRUE(first);
    // Another picture in the same key still gets the first mask.
    const auto shared = f.segmenter.mask(personOnTheLeft(64, 32, 8), 1.06);
    ASSERT_TRUE(shared);
    EXPECT_EQ(*shared, *first);
    EXPECT_EQ(f.calls, 1);
    ASSERT_TRUE(f.segmenter.mask(frame, 1.067));
    EXPECT_EQ(f.calls, 2);
    ASSERT_TRUE(f.segmenter.mask(frame, -0.05));
    ASSERT_TRUE(f.segmenter.mask(frame, 0.05));
    EXPECT_EQ(f.calls, 3) << "-0.05 and 0.05 share key 0";
}

TEST(PersonSegmenter, KeepsTheSixNewestKeys) {
    Fixture f;
    const QImage frame = personOnTheLeft(16, 16, 8);
    for (int key = 0; key < 7; ++key)
        ASSERT_TRUE(f.segmenter.mask(frame, key / 15.0 + 0.01));
    EXPECT_EQ(f.calls, 7);
    ASSERT_TRUE(f.segmenter.mask(frame, 6 / 15.0 + 0.01));
    ASSERT_TRUE(f.segmenter.mask(frame, 1 / 15.0 + 0.01));
    EXPECT_EQ(f.calls, 7) << "keys 1 to 6 are still cached";
    ASSERT_TRUE(f.segmenter.mask(frame, 0.01));
    EXPECT_EQ(f.calls, 8) << "the first key was dropped when the seventh came";
}

TEST(PersonSegmenter, WideFramesAreSegmentedAt1024PixelsAndMaskedAtTheirOwnSize) {
    struct Case {
        int width;
        int seenWidth;
        double sigma;
    };
    for (const Case& c : std::vector<Case>{{1920, 1024, 1920 / 900.0}, {640, 640, 1.0}}) {
        SCOPED_TRACE(c.width);
        Fixture f;
        const auto mask = f.segmenter.mask(personOnTheLeft(c.width, 24, c.width / 2), 0);
        ASSERT_TRUE(mask);
        EXPECT_EQ(f.lastWidth, c.seenWidth);
        EXPECT_EQ(mask->size(), QSize(c.width, 24));
        EXPECT_EQ(mask->format(), image::kMaskFormat);
        EXPECT_NEAR(PersonSegmenter::edgeSigma(c.width), c.sigma, 1e-9);
    }
    EXPECT_NEAR(PersonSegmenter::edgeSigma(1920), 2.1333, 1e-4);
}

// A backend that asks for frames of one size and remembers what it was given.
class SizeWishBackend final : public SegmentationBackend {
  public:
    explicit SizeWishBackend(QSize wish) : wish_(wish) {}
    QSize inputSize(QSize) const override { return wish_; }
    std::optional<QImage> segment(const QImage& frame) override {
        seen = frame.size();
        return image::makeMask(frame.width(), frame.height(), 255);
    }
    QSize seen;

  private:
    QSize wish_;
};

TEST(PersonSegmenter, FramesAreScaledOnceToTheBackendsWishAtMost1024Wide) {
    struct Case {
        QSize wish, seen;
    };
    for (const Case& c : std::vector<Case>{{{256, 144}, {256, 144}},
                                           {{2048, 1152}, {1024, 576}},
                                           {{1280, 720}, {1024, 576}},
                                           {{0, 0}, {1024, 576}}}) {
        SCOPED_TRACE(testing::Message() << c.wish.width() << "x" << c.wish.height());
        auto backend = std::make_unique<SizeWishBackend>(c.wish);
        auto* seen = backend.get();
        PersonSegmenter segmenter(std::move(backend));
        const auto mask = segmenter.mask(personOnTheLeft(1280, 720, 640), 0);
        ASSERT_TRUE(mask);
        EXPECT_EQ(seen->seen, c.seen);
        EXPECT_EQ(mask->size(), QSize(1280, 720));
    }
    EXPECT_EQ(PersonModelBackend().inputSize({1280, 720}), QSize(256, 144));
    EXPECT_EQ(PersonModelBackend().inputSize({640, 480}), QSize(256, 256));
}

TEST(PersonSegmenter, MaskIsWhiteOnThePersonBlackOnTheRoomWithASoftEdge) {
    Fixture f;
    const int width = 1800, edge = 900;  // sigma 2
    const auto mask = f.segmenter.mask(personOnTheLeft(width, 8, edge), 0);
    ASSERT_TRUE(mask);
    const uchar* row = mask->constScanLine(4);
    EXPECT_EQ(row[0], 255);
    EXPECT_EQ(row[edge - 20], 255);
    EXPECT_EQ(row[edge + 20], 0);
    EXPECT_EQ(row[width - 1], 0);
    // Soft: the step is spread over a few pixels either side of the edge, falling steadily.
    EXPECT_GT(row[edge - 2], 128);
    EXPECT_LT(row[edge - 2], 255);
    EXPECT_LT(row[edge + 1], 128);
    EXPECT_GT(row[edge + 1], 0);
    for (int x = edge - 10; x < edge + 10; ++x)
        EXPECT_GE(row[x], row[x + 1]);
}

// A backend that answers at a coarse resolution, as a segmentation network does: reddish
// columns are the person, each answer pixel the share of them in its block.
class CoarseRedBackend final : public SegmentationBackend {
  public:
    explicit CoarseRedBackend(int width) : width_(width) {}
    std::optional<QImage> segment(const QImage& frame) override {
        const int height = std::max(1, frame.height() * width_ / frame.width());
        QImage mask = image::makeMask(width_, height);
        const double block = double(frame.width()) / width_;
        for (int x = 0; x < width_; ++x) {
            int red = 0, all = 0;
            for (int fx = int(x * block); fx < int((x + 1) * block); ++fx, ++all)
                red += qRed(frame.pixel(fx, 0)) > 128;
            for (int y = 0; y < height; ++y)
                mask.scanLine(y)[x] = uchar(255 * red / std::max(all, 1));
        }
        return mask;
    }

  private:
    int width_;
};

TEST(PersonSegmenter, CoarseAnswerIsUpsampledOntoThePicturesOwnEdge) {
    // The person's edge falls in the middle of a block of the 32-pixel-wide answer: a plain
    // stretch would smear it over the block; the mask follows the picture instead.
    for (const int edge : {500, 520, 540}) {
        SCOPED_TRACE(edge);
        PersonSegmenter segmenter(std::make_unique<CoarseRedBackend>(32));
        const auto mask = segmenter.mask(personOnTheLeft(1024, 64, edge), 0);
        ASSERT_TRUE(mask);
        const uchar* row = mask->constScanLine(32);
        EXPECT_EQ(row[edge - 6], 255);
        EXPECT_EQ(row[edge + 5], 0);
        EXPECT_GT(row[edge - 2], 128);
        EXPECT_LT(row[edge + 1], 128);
    }
}

TEST(PersonSegmenter, HardeningPushesUncertainPixelsToTheRoom) {
    struct Case {
        int in;
        int out;
    };
    // (v − 0.05 − 0.5) × 4 + 0.5, limited to 0 … 1.
    for (const Case& c : std::vector<Case>{
             {0, 0}, {108, 0}, {128, 79}, {140, 127}, {160, 206}, {173, 255}, {255, 255}}) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(PersonSegmenter::harden(std::uint8_t(c.in)), c.out);
    }
}

TEST(PersonSegmenter, NoPersonEmptyFramesAndBadTimesGiveNothingAndCacheNothing) {
    std::atomic<int> calls{0};
    PersonSegmenter segmenter(std::make_unique<NobodyBackend>(calls));
    const QImage frame = personOnTheLeft(16, 16, 8);
    EXPECT_FALSE(segmenter.mask(frame, 1));
    EXPECT_FALSE(segmenter.mask(frame, 1));
    EXPECT_EQ(calls, 2) << "a missing mask is not cached";
    EXPECT_FALSE(segmenter.mask(QImage(), 2));
    EXPECT_FALSE(segmenter.mask(frame, std::nan("")));
    EXPECT_EQ(calls, 2);
}

TEST(PersonSegmenter, ConcurrentCallsForOneKeySegmentOnce) {
    Fixture f;
    const QImage frame = personOnTheLeft(320, 180, 160);
    std::vector<std::thread> threads;
    std::atomic<int> masks{0};
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&, i] {
            if (f.segmenter.mask(frame, 2.0 + i * 0.001))
                ++masks;
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(masks, 8);
    EXPECT_EQ(f.calls, 1);
}

TEST(PersonSegmenter, ConcurrentCallsForManyKeysEachGetAMaskAndNeverOverlapInTheBackend) {
    // A backend that notes when it is entered while already running.
    class ExclusiveBackend final : public SegmentationBackend {
      public:
        ExclusiveBackend(std::atomic<int>& calls, std::atomic<bool>& overlapped)
            : calls_(calls), overlapped_(overlapped) {}
        std::optional<QImage> segment(const QImage& frame) override {
            if (running_.exchange(true))
                overlapped_ = true;
            ++calls_;
            QImage mask(frame.size(), QImage::Format_Alpha8);
            mask.fill(255);
            running_ = false;
            return mask;
        }

      private:
        std::atomic<int>& calls_;
        std::atomic<bool>& overlapped_;
        std::atomic<bool> running_{false};
    };
    std::atomic<int> calls{0};
    std::atomic<bool> overlapped{false};
    PersonSegmenter segmenter(std::make_unique<ExclusiveBackend>(calls, overlapped));
    const QImage frame = personOnTheLeft(320, 180, 160);
    std::vector<std::thread> threads;
    std::atomic<int> masks{0};
    for (int i = 0; i < 12; ++i)
        threads.emplace_back([&, i] {
            // Six keys, two callers each.
            if (auto mask = segmenter.mask(frame, (i % 6) / PersonSegmenter::kRate);
                mask && mask->size() == frame.size())
                ++masks;
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(masks, 12);
    EXPECT_EQ(calls, 6);
    EXPECT_FALSE(overlapped);
}

}  // namespace
}  // namespace vm
