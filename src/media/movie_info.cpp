#include "media/movie_info.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "media/av_util.h"

extern "C" {
#include <libavutil/display.h>
}

namespace vm::media {

namespace {

Transform transformOf(const AVStream* stream) {
    size_t size = 0;
    const uint8_t* data = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
    if (!data || size < 9 * sizeof(int32_t)) {
        return {};
    }
    const auto* m = reinterpret_cast<const int32_t*>(data);
    auto fixed = [](int32_t v) { return v / 65536.0; };
    return {fixed(m[0]), fixed(m[1]), fixed(m[3]), fixed(m[4]), fixed(m[6]), fixed(m[7])};
}

// Where the track ends, in seconds from the movie's start. A container that counts from the
// programme's start states that (a track starting late counts its lead-in); where the movie
// starts at its earliest timestamp instead, the track's duration runs from its own first
// one, and a track that starts after the movie's start ends that much later.
std::optional<double> streamDuration(const AVStream* stream, int64_t movieStart) {
    if (stream->duration == AV_NOPTS_VALUE || stream->duration <= 0) {
        return std::nullopt;
    }
    double seconds = av::seconds(stream->duration, stream->time_base);
    if (movieStart != 0 && stream->start_time != AV_NOPTS_VALUE) {
        seconds += std::max(0.0, av::seconds(stream->start_time, stream->time_base) -
                                     static_cast<double>(movieStart) / AV_TIME_BASE);
    }
    return seconds;
}

// The average rate, or the stream's base rate when the two nearly agree: in fragmented
// movies the average is skewed by the last fragment's length.
double frameRateOf(const AVStream* stream) {
    AVRational avg = stream->avg_frame_rate;
    AVRational base = stream->r_frame_rate;
    double average = avg.num > 0 && avg.den > 0 ? av_q2d(avg) : 0.0;
    if (base.num > 0 && base.den > 0 && std::abs(av_q2d(base) - average) < 0.05 * av_q2d(base)) {
        return av_q2d(base);
    }
    return average;
}

TrackInfo trackOf(const AVStream* stream, int64_t movieStart) {
    const AVCodecParameters* par = stream->codecpar;
    TrackInfo track;
    track.index = stream->index;
    track.codec = avcodec_get_name(par->codec_id);
    track.duration = streamDuration(stream, movieStart);
    if (par->codec_type == AVMEDIA_TYPE_VIDEO) {
        track.kind = TrackKind::video;
        track.pixelWidth = par->width;
        track.pixelHeight = par->height;
        AVRational sar = par->sample_aspect_ratio;
        double aspect = (sar.num > 0 && sar.den > 0) ? av_q2d(sar) : 1.0;
        track.naturalSize = {par->width * aspect, static_cast<double>(par->height)};
        track.preferredTransform = transformOf(stream);
        track.frameRate = frameRateOf(stream);
    } else {
        track.kind = TrackKind::audio;
        track.sampleRate = par->sample_rate;
        track.channels = par->ch_layout.nb_channels;
    }
    return track;
}

bool isPlayable(const AVStream* stream) {
    auto type = stream->codecpar->codec_type;
    if (type == AVMEDIA_TYPE_VIDEO) {
        // Cover art is stored as a one-picture video stream; it is no track to play.
        return !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC) && stream->codecpar->width > 0;
    }
    return type == AVMEDIA_TYPE_AUDIO;
}

// Stated durations longer than where the packets end by more than this are not believed.
constexpr double kClaimSlack = 1.0;
// Reading gives up after this many packets (an hour of 60 fps video with its sound, where
// the file cannot seek to its end) and believes the header.
constexpr int kMaxScannedPackets = 400'000;

// Where the file's packets really end, in seconds from the movie's start, read from the
// last key frame before the stated end. A header may claim far more than the file holds (a
// duration left at "unknown", a damaged or hostile file), and whatever is sized by the
// duration would follow the claim.
std::optional<double> packetsEnd(AVFormatContext* ctx) {
    const int64_t start = av::movieStart(ctx);
    int64_t statedEnd = 0;
    const bool sought = !__builtin_add_overflow(start, ctx->duration, &statedEnd) &&
                        av_seek_frame(ctx, -1, statedEnd, AVSEEK_FLAG_BACKWARD) >= 0;
    // Back to the first packet otherwise: AVI refuses any time before it.
    const int64_t first = ctx->start_time != AV_NOPTS_VALUE ? ctx->start_time : 0;
    if (!sought && av_seek_frame(ctx, -1, first, AVSEEK_FLAG_BACKWARD) < 0) {
        return std::nullopt;
    }
    av::PacketPtr packet = av::makePacket();
    std::optional<double> end;
    for (int n = 0; n < kMaxScannedPackets; ++n) {
        const int rc = av_read_frame(ctx, packet.get());
        if (rc == AVERROR_EOF) {
            return end;
        }
        if (rc < 0) {
            return end;  // a file cut short ends where its packets can no longer be read
        }
        const AVStream* stream = ctx->streams[packet->stream_index];
        if (isPlayable(stream) && packet->pts != AV_NOPTS_VALUE) {
            const double at = av::seconds(packet->pts + std::max<int64_t>(packet->duration, 0),
                                          stream->time_base) -
                              static_cast<double>(start) / AV_TIME_BASE;
            end = std::max(end.value_or(at), at);
        }
        av_packet_unref(packet.get());
    }
    return std::nullopt;
}

}  // namespace

Transform rotationTransform(double degrees) {
    double r = degrees * std::numbers::pi / 180.0;
    auto clean = [](double v) { return std::abs(v) < 1e-12 ? 0.0 : v; };
    return {clean(std::cos(r)), clean(std::sin(r)), clean(-std::sin(r)), clean(std::cos(r)), 0, 0};
}

SizeD transformedSize(SizeD natural, const Transform& t) {
    return {std::abs(t.a * natural.width + t.c * natural.height),
            std::abs(t.b * natural.width + t.d * natural.height)};
}

std::vector<TrackInfo> MovieInfo::tracksOf(TrackKind kind) const {
    std::vector<TrackInfo> found;
    for (const auto& track : tracks) {
        if (track.kind == kind) {
            found.push_back(track);
        }
    }
    return found;
}

const TrackInfo* MovieInfo::firstTrack(TrackKind kind) const {
    for (const auto& track : tracks) {
        if (track.kind == kind) {
            return &track;
        }
    }
    return nullptr;
}

Result<MovieInfo> probeMovie(const std::filesystem::path& path) {
    auto input = av::openInput(path.c_str());
    if (!input) {
        return input.error();
    }
    AVFormatContext* ctx = input->get();
    MovieInfo info;
    info.formatName = ctx->iformat->name;
    const int64_t start = av::movieStart(ctx);
    // A container that counts from the programme's start states its length from 0; a movie
    // that starts a little later (at its first picture or its first sample of sound) is that
    // much shorter.
    const int64_t lead = av::hasRunningClock(ctx) ? 0 : start;
    if (ctx->duration != AV_NOPTS_VALUE && ctx->duration > lead) {
        info.duration = static_cast<double>(ctx->duration - lead) / AV_TIME_BASE;
    }
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        if (isPlayable(ctx->streams[i])) {
            info.tracks.push_back(trackOf(ctx->streams[i], start));
        }
    }
    if (info.duration) {
        if (auto end = packetsEnd(ctx); end && *end > 0) {
            auto believed = [&](std::optional<double>& stated) {
                if (stated && *stated > *end + kClaimSlack) {
                    stated = *end;
                }
            };
            believed(info.duration);
            for (auto& track : info.tracks) {
                believed(track.duration);
            }
        }
    }
    return info;
}

namespace {

// A stretch of time a track's packets cover, with gaps shorter than kFarOffGap taken in.
struct Run {
    double start = 0;
    double end = 0;
};

// Takes the stretch `from` … `to` into `runs`, joining the run it lies near. Runs that later
// come near each other stay apart here; the caller joins them in time order.
void takeIn(std::vector<Run>& runs, double from, double to) {
    for (Run& run : runs) {
        if (from <= run.end + kFarOffGap && to >= run.start - kFarOffGap) {
            run.start = std::min(run.start, from);
            run.end = std::max(run.end, to);
            return;
        }
    }
    runs.push_back({from, to});
}

// A file whose packets scatter over more separate stretches than this is read no further;
// its stated length is kept.
constexpr size_t kMaxRuns = 256;

}  // namespace

PacketReach readPacketReach(const std::filesystem::path& path) {
    auto input = av::openInput(path.c_str());
    if (!input) {
        return {};
    }
    AVFormatContext* ctx = input->get();
    const double start = static_cast<double>(av::movieStart(ctx)) / AV_TIME_BASE;
    std::vector<std::vector<Run>> runs(ctx->nb_streams);
    size_t runCount = 0;
    PacketReach reach;
    av::PacketPtr packet = av::makePacket();
    while (av_read_frame(ctx, packet.get()) >= 0) {
        const AVStream* stream = ctx->streams[packet->stream_index];
        const int64_t stamp = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
        if (isPlayable(stream) && stamp != AV_NOPTS_VALUE) {
            const double from = av::seconds(stamp, stream->time_base) - start;
            // A packet's length is where the next one begins, as a file states it: the last
            // before a far-off one is as long as the jump, and counts for nothing here.
            const double length =
                av::seconds(std::max<int64_t>(packet->duration, 0), stream->time_base);
            const double to = from + (length < kFarOffGap ? length : 0);
            auto& own = runs[static_cast<size_t>(packet->stream_index)];
            const size_t before = own.size();
            takeIn(own, from, to);
            runCount += own.size() - before;
            // A packet the file ends inside comes out short, marked corrupt: it does not
            // decode, so it does not play.
            if (!(packet->flags & AV_PKT_FLAG_CORRUPT))
                reach.readableEnd = std::max(reach.readableEnd.value_or(to), to);
        }
        av_packet_unref(packet.get());
        if (runCount > kMaxRuns) {
            return {};
        }
    }
    std::vector<Run> all;
    for (const auto& own : runs) {
        all.insert(all.end(), own.begin(), own.end());
    }
    std::sort(all.begin(), all.end(), [](const Run& a, const Run& b) { return a.start < b.start; });
    if (all.empty()) {
        return reach;
    }
    double end = all.front().end;
    for (const Run& run : all) {
        if (run.start > end + kFarOffGap) {
            reach.beforeFarOff = end;
            return reach;
        }
        end = std::max(end, run.end);
    }
    return reach;
}

std::optional<double> endBeforeFarOffPackets(const std::filesystem::path& path) {
    return readPacketReach(path).beforeFarOff;
}

}  // namespace vm::media
