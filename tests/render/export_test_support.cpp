#include "export_test_support.h"

#include <gtest/gtest.h>

#include "fixtures/frame_code.h"
#include "platform/image/pixels.h"

namespace vm::testing {

ClipCompositionBuilder::Built buildExport(const std::filesystem::path& movie,
                                          double outputDuration) {
    ClipCompositionBuilder::Request request;
    request.asset = movie;
    request.keptRanges = {KeptRange{Uuid::random(), 0, outputDuration, std::nullopt}};
    request.fullDuration = outputDuration;
    auto built = ClipCompositionBuilder::build(request);
    EXPECT_TRUE(built) << (built ? "" : built.error().message);
    return std::move(built.value());
}

FrameDrawer scalingDrawer(int width, int height) {
    return {width, height, [width, height](const QImage& screen, const QImage*, double) {
                return screen.size() == QSize(width, height)
                           ? screen
                           : screen.scaled(width, height, Qt::IgnoreAspectRatio,
                                           Qt::SmoothTransformation);
            }};
}

std::optional<uint32_t> frameCodeOf(const QImage& image) {
    QImage bgra = image.convertToFormat(image::kColorFormat);
    media::ImageView view;
    view.format = media::PixelFormat::bgra;
    view.width = bgra.width();
    view.height = bgra.height();
    view.data[0] = bgra.constBits();
    view.stride[0] = static_cast<int>(bgra.bytesPerLine());
    return readFrameCode(view);
}

int threadCount() {
    int count = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator("/proc/self/task")) {
        ++count;
    }
    return count;
}

}  // namespace vm::testing
