#include "media/pixel_format.h"

#include <string>

#include "media/media_error.h"

namespace vm::media {

AVPixelFormat toAv(PixelFormat format) {
    switch (format) {
        case PixelFormat::nv12:
            return AV_PIX_FMT_NV12;
        case PixelFormat::yuv420p:
            return AV_PIX_FMT_YUV420P;
        case PixelFormat::bgra:
            return AV_PIX_FMT_BGRA;
    }
    return AV_PIX_FMT_NONE;
}

std::optional<PixelFormat> fromAv(int format) {
    switch (format) {
        case AV_PIX_FMT_NV12:
            return PixelFormat::nv12;
        case AV_PIX_FMT_YUV420P:
        case AV_PIX_FMT_YUVJ420P:
            return PixelFormat::yuv420p;
        case AV_PIX_FMT_BGRA:
            return PixelFormat::bgra;
        default:
            return std::nullopt;
    }
}

Result<Scaler> Scaler::make(AVPixelFormat from, int fromWidth, int fromHeight, bool fullRange,
                            AVPixelFormat to, int toWidth, int toHeight, YuvMatrix matrix,
                            Rounding rounding) {
    Scaler scaler;
    const int flags = rounding == Rounding::exact
                          ? SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT
                          : SWS_BICUBIC;
    scaler.ctx_.reset(sws_getContext(fromWidth, fromHeight, from, toWidth, toHeight, to, flags,
                                     nullptr, nullptr, nullptr));
    if (!scaler.ctx_) {
        return mediaError(MediaErrorCode::unsupported,
                          std::string("Cannot convert pictures from ") +
                              (av_get_pix_fmt_name(from) ? av_get_pix_fmt_name(from) : "?") + " " +
                              std::to_string(fromWidth) + "x" + std::to_string(fromHeight));
    }
    // Pictures are BT.709, the matrix our writer tags and screen content expects; the
    // scaler's own default would be BT.601. Only a source known to be otherwise is read so.
    const int* hd = sws_getCoefficients(SWS_CS_ITU709);
    const int* source = matrix == YuvMatrix::bt601 ? sws_getCoefficients(SWS_CS_ITU601) : hd;
    bool fromFull = fullRange || from == AV_PIX_FMT_YUVJ420P;
    sws_setColorspaceDetails(scaler.ctx_.get(), source, fromFull ? 1 : 0, hd, 0, 0, 1 << 16,
                             1 << 16);
    scaler.from_ = from;
    scaler.to_ = to;
    scaler.matrix_ = matrix;
    scaler.rounding_ = rounding;
    scaler.fromWidth_ = fromWidth;
    scaler.fromHeight_ = fromHeight;
    scaler.toWidth_ = toWidth;
    scaler.toHeight_ = toHeight;
    return scaler;
}

bool Scaler::fits(AVPixelFormat from, int fromWidth, int fromHeight, AVPixelFormat to, int toWidth,
                  int toHeight, YuvMatrix matrix, Rounding rounding) const {
    return ctx_ && from == from_ && fromWidth == fromWidth_ && fromHeight == fromHeight_ &&
           to == to_ && toWidth == toWidth_ && toHeight == toHeight_ && matrix == matrix_ &&
           rounding == rounding_;
}

void Scaler::run(const uint8_t* const src[], const int srcStride[], uint8_t* const dst[],
                 const int dstStride[]) const {
    sws_scale(ctx_.get(), src, srcStride, 0, fromHeight_, dst, dstStride);
}

}  // namespace vm::media
