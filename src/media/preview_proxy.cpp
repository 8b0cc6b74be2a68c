#include "media/preview_proxy.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <string>

#include "base/thread_name.h"
#include "media/av_util.h"
#include "media/media_error.h"
#include "media/movie_info.h"
#include "media/movie_writer.h"
#include "media/video_decoder.h"

namespace vm::media {

namespace {

constexpr const char* kStampFormat =
    "vellomark preview proxy 1; source %" SCNu64 " bytes, %" SCNd64 " ns, %dx%d";
constexpr int kProxyQuality = 23;
constexpr int kLowestPriority = 19;

// What identifies the movie a proxy was made from.
struct Source {
    uint64_t bytes = 0;
    int64_t modified = 0;  // nanoseconds of the file clock
    bool operator==(const Source&) const = default;
};

std::optional<Source> sourceOf(const std::filesystem::path& movie) {
    std::error_code error;
    uint64_t bytes = std::filesystem::file_size(movie, error);
    if (error) {
        return std::nullopt;
    }
    auto modified = std::filesystem::last_write_time(movie, error);
    if (error) {
        return std::nullopt;
    }
    return Source{
        bytes,
        std::chrono::duration_cast<std::chrono::nanoseconds>(modified.time_since_epoch()).count()};
}

struct Stamp {
    Source source;
    int width = 0;  // the original's picture
    int height = 0;
};

std::string stampText(const Stamp& s) {
    char text[256];
    std::snprintf(text, sizeof text, kStampFormat, s.source.bytes, s.source.modified, s.width,
                  s.height);
    return text;
}

std::optional<Stamp> parseStamp(const char* text) {
    Stamp s;
    if (std::sscanf(text, kStampFormat, &s.source.bytes, &s.source.modified, &s.width, &s.height) !=
        4) {
        return std::nullopt;
    }
    return s;
}

const AVStream* videoStream(const AVFormatContext* input) {
    int index = av_find_best_stream(const_cast<AVFormatContext*>(input), AVMEDIA_TYPE_VIDEO, -1, -1,
                                    nullptr, 0);
    return index < 0 ? nullptr : input->streams[index];
}

void removeQuietly(const std::filesystem::path& file) {
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
}

Error cancelledError() {
    return mediaError(MediaErrorCode::badState, "The preview copy was not finished");
}

}  // namespace

std::filesystem::path PreviewProxy::pathFor(const std::filesystem::path& movie) {
    std::filesystem::path proxy = movie;
    proxy.replace_extension();
    proxy += kSuffix;
    return proxy;
}

std::pair<int, int> PreviewProxy::sizeFor(int width, int height) {
    return {width / 2, height / 2};
}

std::optional<std::filesystem::path> PreviewProxy::usable(const std::filesystem::path& movie) {
    const std::filesystem::path proxy = pathFor(movie);
    std::error_code error;
    if (!std::filesystem::is_regular_file(proxy, error)) {
        return std::nullopt;
    }
    auto source = sourceOf(movie);
    if (!source) {
        return std::nullopt;
    }
    av::quietLogs();
    auto input = av::openInput(proxy.c_str());
    if (!input) {
        return std::nullopt;
    }
    const AVDictionaryEntry* comment = av_dict_get(input.value()->metadata, "comment", nullptr, 0);
    auto stamp = comment ? parseStamp(comment->value) : std::nullopt;
    const AVStream* stream = videoStream(input.value().get());
    if (!stamp || !stream || stamp->source != *source ||
        stream->codecpar->codec_id != AV_CODEC_ID_H264 || stream->nb_frames <= 0) {
        return std::nullopt;
    }
    auto [width, height] = sizeFor(stamp->width, stamp->height);
    if (stream->codecpar->width != width || stream->codecpar->height != height) {
        return std::nullopt;
    }
    return proxy;
}

Result<std::filesystem::path> PreviewProxy::make(const std::filesystem::path& movie,
                                                 const Options& options) {
    auto source = sourceOf(movie);
    if (!source) {
        return mediaError(MediaErrorCode::badArgument, "The movie cannot be read");
    }
    av::quietLogs();
    auto input = av::openInput(movie.c_str());
    if (!input) {
        return input.error();
    }
    const AVStream* stream = videoStream(input.value().get());
    if (!stream) {
        return mediaError(MediaErrorCode::noSuchTrack, "The movie has no video track");
    }
    const int width = stream->codecpar->width;
    const int height = stream->codecpar->height;
    auto [proxyWidth, proxyHeight] = sizeFor(width, height);
    if (proxyWidth < 2 || proxyHeight < 2) {
        return mediaError(MediaErrorCode::badArgument, "The movie is too small for a proxy");
    }
    VideoTrackSettings video;
    video.codec = VideoCodec::h264;
    video.width = proxyWidth;
    video.height = proxyHeight;
    video.frameRate = stream->avg_frame_rate.num > 0 ? av_q2d(stream->avg_frame_rate) : 60;
    video.quality = kProxyQuality;
    video.preset = "veryfast";
    video.tune = "fastdecode";
    video.keyFrameInterval = kKeyFrameInterval;
    video.frameReordering = false;
    video.threads = options.threads;
    // The original's own time base, so every frame time is carried over exactly.
    video.timeScale = stream->time_base.num == 1 && stream->time_base.den <= INT32_MAX
                          ? stream->time_base.den
                          : 90000;
    input.value().reset();

    VideoDecoderOptions decoding;
    decoding.threads = options.threads;
    auto decoder = VideoDecoder::open(movie, decoding);
    if (!decoder) {
        return decoder.error();
    }
    const std::filesystem::path proxy = pathFor(movie);
    std::filesystem::path partial = proxy;
    partial += kPartialSuffix;
    auto written = [&]() -> Result<void> {
        MovieWriterSettings settings;
        settings.container = Container::mp4;
        settings.video = video;
        settings.comment = stampText({*source, width, height});
        auto writer = MovieWriter::create(partial, settings);
        if (!writer) {
            return writer.error();
        }
        for (;;) {
            if (options.cancelled && options.cancelled()) {
                return cancelledError();
            }
            auto frame = decoder->next();
            if (!frame) {
                return frame.error();
            }
            if (!frame.value()) {
                break;
            }
            if (auto sent = writer->writeVideo(frame.value()->view(), frame.value()->pts());
                !sent) {
                return sent.error();
            }
        }
        return writer->finish();
    }();
    // A movie that changed while it was read (a repair, a replaced file) gets no proxy of
    // its older self.
    if (written && sourceOf(movie) != source) {
        written = cancelledError();
    }
    if (!written) {
        removeQuietly(partial);
        return written.error();
    }
    std::error_code error;
    std::filesystem::rename(partial, proxy, error);
    if (error) {
        removeQuietly(partial);
        return Error::make(error.value(), "Could not keep the preview copy: " + error.message());
    }
    return proxy;
}

PreviewProxyJob::PreviewProxyJob(std::filesystem::path movie,
                                 std::function<void(Result<std::filesystem::path>)> done,
                                 int64_t minimumPixels)
    : movie_(std::move(movie)) {
    thread_ = std::thread([this, done = std::move(done), minimumPixels] {
        nameCurrentThread("preview-proxy");
        // Nice values belong to threads on Linux, and threads started from this one (the
        // codecs' helpers) inherit it.
        setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kLowestPriority);
        if (PreviewProxy::usable(movie_)) {
            return;
        }
        auto info = probeMovie(movie_);
        const TrackInfo* video = info ? info->firstTrack(TrackKind::video) : nullptr;
        if (!video || int64_t{video->pixelWidth} * video->pixelHeight <= minimumPixels) {
            return;
        }
        PreviewProxy::Options options;
        options.cancelled = [this] { return cancelled_.load(); };
        auto made = PreviewProxy::make(movie_, options);
        if (!cancelled_.load()) {
            done(std::move(made));
        }
    });
}

PreviewProxyJob::~PreviewProxyJob() {
    cancelled_ = true;
    thread_.join();
}

}  // namespace vm::media
