#include "media/hardware_encoder.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "media/media_error.h"
#include "media/video_encoder.h"

namespace vm::media {

namespace {

constexpr const char* kRenderNodeFolder = "/dev/dri";

// A mid-grey NV12 picture of the encoder's size, the trial frame's content.
Result<av::FramePtr> greyPicture(const AVCodecContext* encoder) {
    av::FramePtr picture = av::makeFrame();
    picture->format = encoderInputFormat(encoder);
    picture->width = encoder->width;
    picture->height = encoder->height;
    if (int rc = av_frame_get_buffer(picture.get(), 0); rc < 0) {
        return av::error(rc, "Could not allocate the trial frame");
    }
    std::memset(picture->data[0], 128, static_cast<size_t>(picture->linesize[0]) * picture->height);
    std::memset(picture->data[1], 128,
                static_cast<size_t>(picture->linesize[1]) * ((picture->height + 1) / 2));
    picture->pts = 0;
    return picture;
}

// Encodes one frame and flushes: the encoder must hand back a non-empty packet.
Result<void> encodeTrialFrame(AVCodecContext* encoder) {
    auto picture = greyPicture(encoder);
    if (!picture) {
        return picture.error();
    }
    auto surface = toHardwareFrame(encoder, *picture.value());
    if (!surface) {
        return surface.error();
    }
    if (int rc = avcodec_send_frame(encoder, surface->get()); rc < 0) {
        return av::error(rc, "The trial frame could not be encoded");
    }
    avcodec_send_frame(encoder, nullptr);
    av::PacketPtr packet = av::makePacket();
    int rc = avcodec_receive_packet(encoder, packet.get());
    if (rc < 0) {
        return av::error(rc, "The trial frame gave no picture");
    }
    if (packet->size <= 0) {
        return mediaError(MediaErrorCode::unsupported, "The trial frame gave an empty picture");
    }
    return {};
}

std::vector<std::filesystem::path> renderNodes(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> nodes;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        if (it->path().filename().string().starts_with("renderD")) {
            nodes.push_back(it->path());
        }
    }
    std::sort(nodes.begin(), nodes.end());
    return nodes;
}

}  // namespace

Result<void> checkHardwareHevcEncoder(const std::filesystem::path& renderNode, int width,
                                      int height) {
    av::quietLogs();
    VideoTrackSettings settings;
    settings.codec = VideoCodec::hevc;
    settings.width = width;
    settings.height = height;
    settings.frameRate = 60;
    settings.bitRate = 12'000'000;
    settings.vaapiDevice = renderNode;
    auto encoder = openVideoEncoder(settings, true);
    if (!encoder) {
        return encoder.error();
    }
    return encodeTrialFrame(encoder->get());
}

Result<std::filesystem::path> findHardwareHevcEncoder(const std::filesystem::path& folder,
                                                      int width, int height) {
    auto nodes = renderNodes(folder);
    if (nodes.empty()) {
        return mediaError(MediaErrorCode::unsupported,
                          "No render node (renderD*) in " + folder.string());
    }
    std::string reasons;
    for (const auto& node : nodes) {
        auto checked = checkHardwareHevcEncoder(node, width, height);
        if (checked) {
            return node;
        }
        reasons += (reasons.empty() ? "" : "; ") + checked.error().message;
    }
    return mediaError(MediaErrorCode::unsupported, "No VAAPI HEVC encoder: " + reasons);
}

Result<std::filesystem::path> hardwareHevcEncoder(int width, int height) {
    static std::mutex mutex;
    static std::map<std::pair<int, int>, Result<std::filesystem::path>> answers;
    std::lock_guard lock(mutex);
    auto known = answers.find({width, height});
    if (known == answers.end()) {
        known = answers
                    .emplace(std::pair(width, height),
                             findHardwareHevcEncoder(kRenderNodeFolder, width, height))
                    .first;
    }
    return known->second;
}

}  // namespace vm::media
