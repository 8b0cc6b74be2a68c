#include "movie_packets.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace vm::testing {

const StreamPackets* MoviePackets::stream(const std::string& kind) const {
    for (const auto& s : streams) {
        if (s.kind == kind) {
            return &s;
        }
    }
    return nullptr;
}

std::optional<MoviePackets> readMoviePackets(const std::filesystem::path& path) {
    AVFormatContext* context = nullptr;
    if (avformat_open_input(&context, path.c_str(), nullptr, nullptr) < 0) {
        return std::nullopt;
    }
    MoviePackets movie;
    movie.format = context->iformat->name;
    avformat_find_stream_info(context, nullptr);
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVCodecParameters* p = context->streams[i]->codecpar;
        StreamPackets s;
        s.kind = p->codec_type == AVMEDIA_TYPE_VIDEO   ? "video"
                 : p->codec_type == AVMEDIA_TYPE_AUDIO ? "audio"
                                                       : "other";
        s.codec = avcodec_get_name(p->codec_id);
        s.width = p->width;
        s.height = p->height;
        s.sampleRate = p->sample_rate;
        s.channels = p->ch_layout.nb_channels;
        movie.streams.push_back(s);
    }
    AVPacket* packet = av_packet_alloc();
    while (av_read_frame(context, packet) >= 0) {
        const AVStream* stream = context->streams[packet->stream_index];
        movie.streams[packet->stream_index].packets.push_back(
            {static_cast<double>(packet->pts) * av_q2d(stream->time_base),
             (packet->flags & AV_PKT_FLAG_KEY) != 0});
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    avformat_close_input(&context);
    return movie;
}

}  // namespace vm::testing
