#pragma once

// Internal to the movie layer: opening the video encoders the writer and the hardware
// probe share, and handing pictures to a hardware encoder.

#include "media/av_util.h"
#include "media/track_settings.h"

namespace vm::media {

// Opens the encoder for a video track: libx264 or libx265 in software, or hevc_vaapi on
// the settings' render node. The software encoders take 8-bit 4:2:0 (4:4:4 when a dimension
// is odd); the hardware one takes VAAPI surfaces made by toHardwareFrame. globalHeader puts
// the parameter sets in the encoder's extradata, as MP4 and MOV keep them. Fails with
// unsupported when FFmpeg lacks the encoder, with badArgument when the hardware encoder is
// asked for an odd size, no bit rate or H.264, and with FFmpeg's error otherwise.
Result<av::CodecPtr> openVideoEncoder(const VideoTrackSettings& settings, bool globalHeader);

// The layout the encoder's pictures are filled in before they reach it: its own pixel
// format for a software encoder, NV12 for a hardware one.
AVPixelFormat encoderInputFormat(const AVCodecContext* encoder);

// Copies a picture in encoderInputFormat (at the encoder's size) into a fresh surface of
// the hardware encoder's pool, keeping the picture's pts. Fails with FFmpeg's error when the
// pool is exhausted or the upload fails.
Result<av::FramePtr> toHardwareFrame(AVCodecContext* encoder, const AVFrame& picture);

}  // namespace vm::media
