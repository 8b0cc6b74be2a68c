#include "media/player/video_compositing.h"

#include <atomic>

namespace vm::media {

QImage RenderContext::newPixelBuffer() const {
    if (width_ < 1 || height_ < 1) {
        return {};
    }
    return QImage(width_, height_, QImage::Format_ARGB32_Premultiplied);
}

const VideoFrame* VideoCompositionRequest::sourceFrame(int32_t trackID) const {
    auto found = sourceFrames_.find(trackID);
    return found == sourceFrames_.end() || found->second.empty() ? nullptr : &found->second;
}

void VideoCompositionRequest::finish(QImage frame) {
    if (!outcome_) {
        outcome_ = Result<QImage>(std::move(frame));
    }
}

void VideoCompositionRequest::finish(Error error) {
    if (!outcome_) {
        outcome_ = Result<QImage>(std::move(error));
    }
}

VideoComposition::VideoComposition() {
    static std::atomic<uint64_t> next{1};
    id_ = next.fetch_add(1);
}

}  // namespace vm::media
