#include "image/swscale_converter.h"

extern "C" {
#include <libavutil/opt.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

namespace vm::image {

void SwscaleConverter::ContextDeleter::operator()(SwsContext* context) const {
    sws_freeContext(context);
}

SwscaleConverter::SwscaleConverter(ChromaLayout layout, int width, int height, int threads)
    : layout_(layout), width_(width), height_(height) {
    if (width <= 0 || height <= 0)
        return;
    std::unique_ptr<SwsContext, ContextDeleter> context(sws_alloc_context());
    if (!context)
        return;
    const AVPixelFormat source =
        layout == ChromaLayout::nv12 ? AV_PIX_FMT_NV12 : AV_PIX_FMT_YUV420P;
    av_opt_set_int(context.get(), "srcw", width, 0);
    av_opt_set_int(context.get(), "srch", height, 0);
    av_opt_set_int(context.get(), "src_format", source, 0);
    av_opt_set_int(context.get(), "dstw", width, 0);
    av_opt_set_int(context.get(), "dsth", height, 0);
    av_opt_set_int(context.get(), "dst_format", AV_PIX_FMT_BGRA, 0);
    // Same size in and out: point sampling keeps it a pure colour conversion.
    av_opt_set_int(context.get(), "sws_flags", SWS_POINT, 0);
    av_opt_set_int(context.get(), "threads", threads, 0);
    if (sws_init_context(context.get(), nullptr, nullptr) < 0)
        return;
    const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
    // Limited-range source, full-range output, default brightness, contrast and saturation.
    if (sws_setColorspaceDetails(context.get(), bt709, 0, bt709, 1, 0, 1 << 16, 1 << 16) < 0)
        return;
    context_ = std::move(context);
}

SwscaleConverter::~SwscaleConverter() = default;

bool SwscaleConverter::convert(const YuvFrameView& frame, uint8_t* target, int targetStride) {
    if (!context_ || frame.layout != layout_ || frame.width != width_ || frame.height != height_)
        return false;
    const uint8_t* planes[4] = {frame.y, frame.u,
                                frame.layout == ChromaLayout::yuv420p ? frame.v : nullptr, nullptr};
    const int strides[4] = {frame.yStride, frame.uStride,
                            frame.layout == ChromaLayout::yuv420p ? frame.vStride : 0, 0};
    uint8_t* targets[4] = {target, nullptr, nullptr, nullptr};
    const int targetStrides[4] = {targetStride, 0, 0, 0};
    return sws_scale(context_.get(), planes, strides, 0, height_, targets, targetStrides) ==
           height_;
}

}  // namespace vm::image
