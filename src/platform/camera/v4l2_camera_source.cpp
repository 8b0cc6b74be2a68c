
#include <atomic>
#include <cstring>
#include <string>
#include <thread>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavdevice/avdevice.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include "base/monotonic_clock.h"
#include "base/thread_name.h"
#include "platform/camera/camera_source.h"
#include "platform/camera/v4l2_devices.h"

namespace vm {

namespace {

struct AvDeleter {
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
    void operator()(AVFrame* f) const { av_frame_free(&f); }
    void operator()(AVPacket* p) const { av_packet_free(&p); }
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};

Error cameraError(const std::string& what, int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return Error::make(kCameraErrorCode, what + ": " + text);
}

class V4l2CameraSource final : public CameraSource {
  public:
    explicit V4l2CameraSource(std::filesystem::path deviceFolder)
        : deviceFolder_(std::move(deviceFolder)) {}
    ~V4l2CameraSource() override { stop(); }

    Result<void> start(SerialQueue& queue, FrameHandler handler) override {
        stop();
        auto opened = open();
        if (!opened)
            return opened;
        running_ = true;
        thread_ =
            std::thread([this, &queue, handler = std::move(handler)] { run(queue, handler); });
        return {};
    }

    void stop() override {
        running_ = false;
        if (thread_.joinable())
            thread_.join();
        scaler_.reset();
        decoder_.reset();
        input_.reset();
    }

  private:
    Result<void> open() {
        auto node = defaultWebcamNode(deviceFolder_);
        if (!node)
            return Error::make(kCameraErrorCode, "No webcam was found.");
        device_ = node->string();
        avdevice_register_all();
        const AVInputFormat* format = av_find_input_format("video4linux2");
        if (!format)
            return Error::make(kCameraErrorCode, "This FFmpeg cannot read webcams.");
        AVFormatContext* input = nullptr;
        int r = avformat_open_input(&input, device_.c_str(), format, nullptr);
        if (r < 0)
            return cameraError("Could not open the webcam " + device_, r);
        input_.reset(input);
        if ((r = avformat_find_stream_info(input, nullptr)) < 0) {
            return cameraError("Could not read the webcam", r);
        }
        stream_ = av_find_best_stream(input, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (stream_ < 0)
            return cameraError("The webcam gives no picture", stream_);
        const AVCodecParameters* parameters = input->streams[stream_]->codecpar;
        const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
        if (!codec)
            return Error::make(kCameraErrorCode, "The webcam's picture format is unknown.");
        decoder_.reset(avcodec_alloc_context3(codec));
        avcodec_parameters_to_context(decoder_.get(), parameters);
        if ((r = avcodec_open2(decoder_.get(), codec, nullptr)) < 0) {
            return cameraError("Could not decode the webcam's pictures", r);
        }
        return {};
    }

    void run(SerialQueue& queue, const FrameHandler& handler) {
        nameCurrentThread("vellomark-cam");
        std::unique_ptr<AVPacket, AvDeleter> packet(av_packet_alloc());
        std::unique_ptr<AVFrame, AvDeleter> picture(av_frame_alloc());
        while (running_) {
            if (av_read_frame(input_.get(), packet.get()) < 0)
                return;
            int64_t arrived = monotonicNanoseconds();
            bool ours = packet->stream_index == stream_ &&
                        avcodec_send_packet(decoder_.get(), packet.get()) >= 0;
            av_packet_unref(packet.get());
            while (ours && avcodec_receive_frame(decoder_.get(), picture.get()) >= 0) {
                if (auto frame = convert(*picture, arrived)) {
                    queue.async([handler, frame] { handler(frame); });
                }
                av_frame_unref(picture.get());
            }
        }
    }

    std::shared_ptr<const ScreenFrame> convert(const AVFrame& picture, int64_t arrived) {
        scaler_.reset(sws_getCachedContext(scaler_.release(), picture.width, picture.height,
                                           AVPixelFormat(picture.format), picture.width,
                                           picture.height, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr,
                                           nullptr, nullptr));
        if (!scaler_)
            return nullptr;
        auto frame = std::make_shared<ScreenFrame>();
        frame->width = picture.width;
        frame->height = picture.height;
        frame->ptsNs = arrived;
        frame->bgra.resize(size_t(picture.width) * picture.height * 4);
        uint8_t* planes[4] = {frame->bgra.data(), nullptr, nullptr, nullptr};
        int strides[4] = {picture.width * 4, 0, 0, 0};
        sws_scale(scaler_.get(), picture.data, picture.linesize, 0, picture.height, planes,
                  strides);
        return frame;
    }

    std::filesystem::path deviceFolder_;
    std::string device_;
    std::unique_ptr<AVFormatContext, AvDeleter> input_;
    std::unique_ptr<AVCodecContext, AvDeleter> decoder_;
    std::unique_ptr<SwsContext, AvDeleter> scaler_;
    int stream_ = -1;
    std::atomic<bool> running_{false};
    std::thread thread_;
};

}  // namespace

std::unique_ptr<CameraSource> makeV4l2CameraSource() {
    return makeV4l2CameraSourceIn("/dev");
}

std::unique_ptr<CameraSource> makeV4l2CameraSourceIn(std::filesystem::path deviceFolder) {
    return std::make_unique<V4l2CameraSource>(std::move(deviceFolder));
}

}  // namespace vm
