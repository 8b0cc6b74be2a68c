#include "media/video_encoder.h"

#include <cmath>
#include <string>

#include "media/media_error.h"

extern "C" {
#include <libavutil/hwcontext.h>
#include <libavutil/opt.h>
}

namespace vm::media {

namespace {

constexpr AVRational kVideoTimeBase{1, 90000};
// Surfaces the hardware encoder's input pool holds: pictures waiting in the encoder plus
// the one being filled.
constexpr int kSurfacePoolSize = 20;

struct BufferDeleter {
    void operator()(AVBufferRef* buffer) const { av_buffer_unref(&buffer); }
};
using BufferPtr = std::unique_ptr<AVBufferRef, BufferDeleter>;

// What every video encoder of the writer shares: size, timing, key frames, colour tags.
void setCommonSettings(AVCodecContext* c, const VideoTrackSettings& s, bool globalHeader) {
    c->width = s.width;
    c->height = s.height;
    c->time_base = s.timeScale > 0 ? AVRational{1, s.timeScale} : kVideoTimeBase;
    c->framerate = av_d2q(s.frameRate, 100000);
    c->gop_size = std::max(1, static_cast<int>(std::lround(s.keyFrameInterval * s.frameRate)));
    c->color_range = AVCOL_RANGE_MPEG;
    c->colorspace = AVCOL_SPC_BT709;
    c->color_primaries = AVCOL_PRI_BT709;
    c->color_trc = AVCOL_TRC_BT709;
    if (globalHeader) {
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
}

Result<av::CodecPtr> openSoftwareEncoder(const VideoTrackSettings& s, bool globalHeader) {
    const char* name = s.codec == VideoCodec::hevc ? "libx265" : "libx264";
    const AVCodec* codec = avcodec_find_encoder_by_name(name);
    if (!codec) {
        return mediaError(MediaErrorCode::unsupported, std::string("No encoder ") + name);
    }
    av::CodecPtr encoder(avcodec_alloc_context3(codec));
    AVCodecContext* c = encoder.get();
    setCommonSettings(c, s, globalHeader);
    bool odd = (s.width % 2) || (s.height % 2);
    c->pix_fmt = odd ? AV_PIX_FMT_YUV444P : AV_PIX_FMT_YUV420P;
    c->thread_count = s.threads;
    if (!s.frameReordering) {
        c->max_b_frames = 0;
    }
    if (s.bitRate > 0) {
        c->bit_rate = s.bitRate;
    } else {
        av_opt_set_double(c->priv_data, "crf", s.quality, 0);
    }
    av_opt_set(c->priv_data, "preset", s.preset.c_str(), 0);
    if (!s.tune.empty()) {
        av_opt_set(c->priv_data, "tune", s.tune.c_str(), 0);
    }
    if (s.codec == VideoCodec::hevc) {
        av_opt_set(c->priv_data, "x265-params", "log-level=error", 0);
    }
    if (int rc = avcodec_open2(c, codec, nullptr); rc < 0) {
        return av::error(rc, std::string("Could not open the video encoder ") + name);
    }
    return encoder;
}

// The VAAPI device on a render node and a pool of NV12 surfaces of the given size on it.
Result<BufferPtr> makeSurfacePool(const std::filesystem::path& node, int width, int height) {
    AVBufferRef* opened = nullptr;
    if (int rc = av_hwdevice_ctx_create(&opened, AV_HWDEVICE_TYPE_VAAPI, node.c_str(), nullptr, 0);
        rc < 0) {
        return av::error(rc, "Could not open the VAAPI device " + node.string());
    }
    BufferPtr device(opened);
    BufferPtr pool(av_hwframe_ctx_alloc(device.get()));
    if (!pool) {
        return mediaError(MediaErrorCode::unsupported, "Could not allocate VAAPI surfaces");
    }
    auto* frames = reinterpret_cast<AVHWFramesContext*>(pool->data);
    frames->format = AV_PIX_FMT_VAAPI;
    frames->sw_format = AV_PIX_FMT_NV12;
    frames->width = width;
    frames->height = height;
    frames->initial_pool_size = kSurfacePoolSize;
    if (int rc = av_hwframe_ctx_init(pool.get()); rc < 0) {
        return av::error(rc, "Could not make VAAPI surfaces on " + node.string());
    }
    return pool;
}

// hevc_vaapi on the surfaces of `pool`, through the GPU's regular encoding entry point or,
// with lowPower, its low-power one.
Result<av::CodecPtr> openVaapiHevc(const AVCodec* codec, AVBufferRef* pool,
                                   const VideoTrackSettings& s, bool globalHeader, bool lowPower) {
    av::CodecPtr encoder(avcodec_alloc_context3(codec));
    AVCodecContext* c = encoder.get();
    setCommonSettings(c, s, globalHeader);
    c->pix_fmt = AV_PIX_FMT_VAAPI;
    c->max_b_frames = 0;  // no reordering: every frame leaves the encoder in time
    c->bit_rate = s.bitRate;
    av_opt_set_int(c->priv_data, "low_power", lowPower ? 1 : 0, 0);
    c->hw_frames_ctx = av_buffer_ref(pool);
    if (!c->hw_frames_ctx) {
        return mediaError(MediaErrorCode::unsupported, "Could not share the VAAPI surfaces");
    }
    if (int rc = avcodec_open2(c, codec, nullptr); rc < 0) {
        return av::error(rc, "Could not open the video encoder hevc_vaapi on " +
                                 s.vaapiDevice.string() + (lowPower ? " (low power)" : ""));
    }
    return encoder;
}

Result<av::CodecPtr> openHardwareEncoder(const VideoTrackSettings& s, bool globalHeader) {
    if (s.codec != VideoCodec::hevc || s.bitRate <= 0 || s.width % 2 || s.height % 2) {
        return mediaError(MediaErrorCode::badArgument,
                          "The VAAPI encoder writes HEVC at a bit rate and an even size");
    }
    const AVCodec* codec = avcodec_find_encoder_by_name("hevc_vaapi");
    if (!codec) {
        return mediaError(MediaErrorCode::unsupported, "No encoder hevc_vaapi");
    }
    auto pool = makeSurfacePool(s.vaapiDevice, s.width, s.height);
    if (!pool) {
        return pool.error();
    }
    // Some GPUs encode HEVC only through their low-power entry point, which FFmpeg does not
    // try by itself.
    auto encoder = openVaapiHevc(codec, pool->get(), s, globalHeader, false);
    if (!encoder) {
        auto lowPower = openVaapiHevc(codec, pool->get(), s, globalHeader, true);
        if (lowPower) {
            return lowPower;
        }
    }
    return encoder;
}

}  // namespace

Result<av::CodecPtr> openVideoEncoder(const VideoTrackSettings& settings, bool globalHeader) {
    if (settings.vaapiDevice.empty()) {
        return openSoftwareEncoder(settings, globalHeader);
    }
    return openHardwareEncoder(settings, globalHeader);
}

AVPixelFormat encoderInputFormat(const AVCodecContext* encoder) {
    if (encoder->hw_frames_ctx) {
        return reinterpret_cast<const AVHWFramesContext*>(encoder->hw_frames_ctx->data)->sw_format;
    }
    return encoder->pix_fmt;
}

Result<av::FramePtr> toHardwareFrame(AVCodecContext* encoder, const AVFrame& picture) {
    av::FramePtr surface = av::makeFrame();
    if (int rc = av_hwframe_get_buffer(encoder->hw_frames_ctx, surface.get(), 0); rc < 0) {
        return av::error(rc, "Could not take a VAAPI surface");
    }
    if (int rc = av_hwframe_transfer_data(surface.get(), &picture, 0); rc < 0) {
        return av::error(rc, "Could not upload a picture to the VAAPI surface");
    }
    surface->pts = picture.pts;
    return surface;
}

}  // namespace vm::media
