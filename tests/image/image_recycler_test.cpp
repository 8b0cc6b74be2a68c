#include <gtest/gtest.h>

#include "image/image_recycler.h"
#include "image/pixels.h"

namespace vm::image {
namespace {

TEST(ImageRecycler, ABufferReturnsOnlyOnceEveryCopyOfItsImageIsGone) {
    ImageRecycler recycler(2);
    QImage first = recycler.colorImage(64, 32);
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(first.format(), kColorFormat);
    EXPECT_EQ(first.bytesPerLine(), 64 * 4);
    const uchar* memory = first.constBits();
    QImage copy = first;  // shares the buffer
    first = QImage();
    const QImage whileCopied = recycler.colorImage(64, 32);
    EXPECT_NE(whileCopied.constBits(), memory) << "a buffer still shown must not be handed out";
    copy = QImage();
    const QImage reused = recycler.colorImage(64, 32);
    EXPECT_EQ(reused.constBits(), memory);
    const QImage otherSize = recycler.colorImage(32, 32);
    EXPECT_NE(otherSize.constBits(), memory);
}

TEST(ImageRecycler, CopiesAreEqualAndImagesOutliveTheRecycler) {
    QImage source = makeColorImage(7, 5, qRgba(10, 20, 30, 255));
    source.setPixel(3, 2, qRgba(200, 100, 50, 255));
    QImage copy;
    {
        ImageRecycler recycler;
        copy = recycler.copyOf(source);
    }
    EXPECT_EQ(copy, source);
    copy.setPixel(0, 0, qRgba(1, 2, 3, 255));  // writable; its buffer is freed with it
    EXPECT_EQ(source.pixel(0, 0), qRgba(10, 20, 30, 255));
    EXPECT_TRUE(ImageRecycler().colorImage(0, 5).isNull());
}

}  // namespace
}  // namespace vm::image
