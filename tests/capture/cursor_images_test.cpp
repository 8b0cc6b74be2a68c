#include <gtest/gtest.h>

#include <QImage>
#include <QString>
#include <filesystem>

#include "capture/cursor_images.h"

namespace vm {
namespace {

class CursorImagesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_ = std::filesystem::temp_directory_path() /
                  ("vellomark-cursors-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    static CursorImage solid(int w, int h, uint32_t argb, int hotX, int hotY) {
        return {w, h, hotX, hotY, std::vector<uint32_t>(size_t(w) * h, argb)};
    }
    QImage load(const std::string& file) {
        return QImage(QString::fromStdString((folder_ / file).string()));
    }

    std::filesystem::path folder_;
};

TEST_F(CursorImagesTest, WritesEachImageAsPngWithItsRecord) {
    MouseTracker::Cursors cursors{
        {solid(16, 24, 0xFF00FF00u, 3, 4), solid(8, 8, 0xFFFF0000u, 0, 0)},
        {{0, 0}, {1.5, 1}, {2.0, 0}}};
    auto saved = saveCursorImages(folder_, cursors);
    ASSERT_TRUE(saved);
    ASSERT_EQ(saved->shapes.size(), 2u);
    EXPECT_EQ(saved->shapes[0], (CursorShape{"cursors/0.png", 16, 24, 16, 24, 3, 4}));
    EXPECT_EQ(saved->shapes[1].file, "cursors/1.png");
    EXPECT_EQ(saved->track.size(), 3u);
    QImage first = load("cursors/0.png");
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(first.size(), QSize(16, 24));
    EXPECT_EQ(first.pixel(5, 5), 0xFF00FF00u);
}

TEST_F(CursorImagesTest, TrackStillPointsAtTheRightImageWhenOneCannotBeSaved) {
    // The first image's file cannot be written: a folder stands in its place.
    std::filesystem::create_directories(folder_ / "cursors" / "0.png");
    MouseTracker::Cursors cursors{{solid(4, 4, 0xFF0000FFu, 0, 0), solid(6, 6, 0xFFFF0000u, 1, 1),
                                   solid(2, 2, 0xFF00FF00u, 0, 0)},
                                  {{0, 0}, {1, 1}, {2, 2}, {3, 0}, {4, 1}}};
    auto saved = saveCursorImages(folder_, cursors);
    ASSERT_TRUE(saved);
    ASSERT_EQ(saved->shapes.size(), 2u);
    EXPECT_EQ(saved->shapes[0].file, "cursors/1.png");
    EXPECT_EQ(saved->shapes[1].file, "cursors/2.png");
    std::vector<CursorSample> expected{{0, 0}, {2, 1}, {4, 0}};
    EXPECT_EQ(saved->track, expected);
    for (const auto& sample : saved->track) {
        const CursorShape& shape = saved->shapes[size_t(sample.shape)];
        QImage image = load(shape.file);
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.width(), shape.pxW);
    }
    EXPECT_EQ(load("cursors/1.png").pixel(0, 0), 0xFFFF0000u);
}

TEST_F(CursorImagesTest, NothingWhenNoImageCouldBeSaved) {
    MouseTracker::Cursors cursors{{CursorImage{0, 0, 0, 0, {}}}, {{0, 0}}};
    EXPECT_FALSE(saveCursorImages(folder_, cursors));
}

}  // namespace
}  // namespace vm
