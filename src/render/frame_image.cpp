#include "render/frame_image.h"

#include "image/pixels.h"
#include "image/yuv_convert.h"

namespace vm {

namespace {

image::YuvFrameView yuvOf(const media::ImageView& view) {
    image::YuvFrameView yuv;
    yuv.layout = view.format == media::PixelFormat::nv12 ? image::ChromaLayout::nv12
                                                         : image::ChromaLayout::yuv420p;
    yuv.width = view.width;
    yuv.height = view.height;
    yuv.y = view.data[0];
    yuv.yStride = view.stride[0];
    yuv.u = view.data[1];
    yuv.uStride = view.stride[1];
    yuv.v = view.data[2];
    yuv.vStride = view.stride[2];
    return yuv;
}

QImage bgraImage(const media::ImageView& view) {
    QImage wrapped(view.data[0], view.width, view.height, view.stride[0], QImage::Format_RGB32);
    return wrapped.convertToFormat(image::kColorFormat);
}

}  // namespace

QImage imageOfFrame(const media::VideoFrame& frame, const image::ImageRecycler* recycler) {
    const media::ImageView view = frame.view();
    if (view.format == media::PixelFormat::bgra) {
        return bgraImage(view);
    }
    if (!recycler) {
        return image::yuvToImage(yuvOf(view));
    }
    QImage image = recycler->colorImage(view.width, view.height);
    if (!image.isNull()) {
        image::yuvToBgra(yuvOf(view), image.bits(), image.bytesPerLine());
    }
    return image;
}

std::optional<image::YuvFrameView> yuvViewOf(const media::VideoFrame& frame) {
    const media::ImageView view = frame.view();
    if (view.format == media::PixelFormat::bgra) {
        return std::nullopt;
    }
    return yuvOf(view);
}

QImage halfImageOfFrame(const media::VideoFrame& frame) {
    const media::ImageView view = frame.view();
    if (view.format == media::PixelFormat::bgra) {
        return bgraImage(view).scaled(view.width / 2, view.height / 2, Qt::IgnoreAspectRatio,
                                      Qt::SmoothTransformation);
    }
    return image::yuvToHalfImage(yuvOf(view));
}

}  // namespace vm
