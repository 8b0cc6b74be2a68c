#include "media/video_frame.h"

#include "media/av_util.h"

namespace vm::media {

int VideoFrame::width() const {
    return frame_ ? frame_->width : 0;
}

int VideoFrame::height() const {
    return frame_ ? frame_->height : 0;
}

ImageView VideoFrame::view() const {
    ImageView view;
    if (!frame_) {
        return view;
    }
    view.format = format_;
    view.width = frame_->width;
    view.height = frame_->height;
    view.fullRange =
        frame_->color_range == AVCOL_RANGE_JPEG || frame_->format == AV_PIX_FMT_YUVJ420P;
    for (int i = 0; i < 3; ++i) {
        view.data[i] = frame_->data[i];
        view.stride[i] = frame_->linesize[i];
    }
    return view;
}

VideoFrame VideoFrame::wrap(const AVFrame* frame, PixelFormat format, double pts) {
    VideoFrame value;
    AVFrame* copy = av_frame_alloc();
    av_frame_ref(copy, frame);
    value.frame_ = std::shared_ptr<AVFrame>(copy, [](AVFrame* f) { av_frame_free(&f); });
    value.format_ = format;
    value.pts_ = pts;
    return value;
}

ImageView BgraImage::view() const {
    ImageView view;
    view.format = PixelFormat::bgra;
    view.width = width;
    view.height = height;
    view.data[0] = pixels.data();
    view.stride[0] = width * 4;
    return view;
}

}  // namespace vm::media
