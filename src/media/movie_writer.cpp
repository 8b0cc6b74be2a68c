#include "media/movie_writer.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "media/av_util.h"
#include "media/media_error.h"
#include "media/pixel_format.h"
#include "media/video_encoder.h"

extern "C" {
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
}

namespace vm::media {

namespace {

// Sound placed more than this away from its time is moved there. The capture's stamps keep
// to the sample count, so only a real correction of their clock exceeds it.
constexpr double kAudioSlackSeconds = 0.001;
// How long a fragmented movie's muxer waits for one track while others go on.
constexpr int64_t kMostInterleaveHoldSeconds = 1;
constexpr double kLongestFragment = 1800;  // seconds: the muxer counts µs in 32 bits

struct VideoTrack {
    av::CodecPtr codec;
    AVStream* stream = nullptr;
    av::FramePtr frame;
    std::optional<Scaler> scaler;
    int64_t lastPts = AV_NOPTS_VALUE;
};

struct AudioTrack {
    av::CodecPtr codec;
    AVStream* stream = nullptr;
    int channels = 2;
    std::vector<float> pending;  // interleaved frames not yet encoded
    int64_t encodedFrames = 0;   // frames handed to the encoder so far
};

}  // namespace

struct MovieWriter::State {
    AVFormatContext* output = nullptr;
    bool opened = false;
    std::optional<VideoTrack> video;
    std::vector<AudioTrack> audio;
    av::PacketPtr packet = av::makePacket();
    std::optional<Error> failure;
    bool finished = false;
    // Where the first fragment ends (seconds), until it has been written.
    std::optional<double> firstCut;
    // Per stream, the time of the last packet handed to the muxer (seconds).
    std::vector<double> reached;
    // The last video packet, held back until the next one gives its true duration: the
    // muxer closes a fragment on a sample without knowing what follows and starts the next
    // fragment where that sample's duration ends, so a nominal duration on pictures that
    // come further apart (a still screen) would move the next fragment's first picture
    // earlier.
    av::PacketPtr heldVideo = av::makePacket();

    ~State() {
        if (output) {
            if (opened) {
                avio_closep(&output->pb);
            }
            avformat_free_context(output);
        }
    }

    Result<void> fail(Error error) {
        failure = error;
        return error;
    }
    Result<void> drainEncoder(AVCodecContext* codec, AVStream* stream, int64_t nominalDuration);
    Result<void> write(AVPacket* ready, const AVStream* stream);
    Result<void> writeHeldVideo();
    Result<void> encodeAudio(AudioTrack& track, bool flushAll);
    Result<void> cutFirstFragment();
};

// The muxer hands on packets in time order once every stream has one waiting, so when every
// stream has been given one at or past the cut, all before it have reached the muxer. With
// the header held back for the first fragment, the first flush writes the header and the
// second the fragment.
Result<void> MovieWriter::State::cutFirstFragment() {
    if (!firstCut ||
        std::any_of(reached.begin(), reached.end(), [this](double t) { return t < *firstCut; })) {
        return {};
    }
    firstCut.reset();
    for (int pass = 0; pass < 2; ++pass) {
        if (int rc = av_write_frame(output, nullptr); rc < 0) {
            return av::error(rc, "Could not write to the movie");
        }
    }
    return {};
}

Result<void> MovieWriter::State::write(AVPacket* ready, const AVStream* stream) {
    reached[stream->index] = static_cast<double>(ready->dts) * av_q2d(stream->time_base);
    if (int rc = av_interleaved_write_frame(output, ready); rc < 0) {
        return av::error(rc, "Could not write to the movie");
    }
    return cutFirstFragment();
}

Result<void> MovieWriter::State::writeHeldVideo() {
    if (!heldVideo->data) {
        return {};
    }
    return write(heldVideo.get(), video->stream);
}

Result<void> MovieWriter::State::drainEncoder(AVCodecContext* codec, AVStream* stream,
                                              int64_t nominalDuration) {
    for (;;) {
        int rc = avcodec_receive_packet(codec, packet.get());
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) {
            return {};
        }
        if (rc < 0) {
            return av::error(rc, "Could not encode");
        }
        if (packet->duration == 0) {
            packet->duration = nominalDuration;
        }
        av_packet_rescale_ts(packet.get(), codec->time_base, stream->time_base);
        packet->stream_index = stream->index;
        if (!video || stream != video->stream) {
            if (auto written = write(packet.get(), stream); !written) {
                return written;
            }
            continue;
        }
        if (heldVideo->data) {
            if (int64_t gap = packet->dts - heldVideo->dts; gap > 0) {
                heldVideo->duration = gap;
            }
            if (auto written = writeHeldVideo(); !written) {
                return written;
            }
        }
        av_packet_move_ref(heldVideo.get(), packet.get());
    }
}

Result<void> MovieWriter::State::encodeAudio(AudioTrack& track, bool flushAll) {
    AVCodecContext* c = track.codec.get();
    const int ch = track.channels;
    size_t offset = 0;
    while (true) {
        int64_t available = static_cast<int64_t>(track.pending.size() - offset) / ch;
        int64_t n = std::min<int64_t>(available, c->frame_size);
        if (n == 0 || (n < c->frame_size && !flushAll)) {
            break;
        }
        av::FramePtr frame = av::makeFrame();
        frame->format = c->sample_fmt;
        frame->nb_samples = static_cast<int>(n);
        frame->sample_rate = c->sample_rate;
        av_channel_layout_copy(&frame->ch_layout, &c->ch_layout);
        if (int rc = av_frame_get_buffer(frame.get(), 0); rc < 0) {
            return av::error(rc, "Could not allocate audio");
        }
        for (int k = 0; k < ch; ++k) {
            auto* plane = reinterpret_cast<float*>(frame->extended_data[k]);
            for (int64_t i = 0; i < n; ++i) {
                plane[i] = track.pending[offset + i * ch + k];
            }
        }
        frame->pts = track.encodedFrames;
        track.encodedFrames += n;
        offset += static_cast<size_t>(n) * ch;
        if (int rc = avcodec_send_frame(c, frame.get()); rc < 0) {
            return av::error(rc, "Could not encode audio");
        }
        if (auto drained = drainEncoder(c, track.stream, 0); !drained) {
            return drained;
        }
    }
    track.pending.erase(track.pending.begin(), track.pending.begin() + offset);
    return {};
}

namespace {

Result<VideoTrack> openVideo(AVFormatContext* output, const VideoTrackSettings& s) {
    bool globalHeader = output->oformat->flags & AVFMT_GLOBALHEADER;
    auto encoder = openVideoEncoder(s, globalHeader);
    if (!encoder) {
        return encoder.error();
    }
    VideoTrack track;
    track.codec = std::move(encoder.value());
    AVCodecContext* c = track.codec.get();
    track.stream = avformat_new_stream(output, nullptr);
    if (!track.stream) {
        return mediaError(MediaErrorCode::unsupported, "Could not add a video track");
    }
    avcodec_parameters_from_context(track.stream->codecpar, c);
    track.stream->time_base = c->time_base;
    track.stream->avg_frame_rate = c->framerate;
    if (s.codec == VideoCodec::hevc) {
        // The tag players expect for HEVC in MP4 and MOV (parameter sets in the header).
        track.stream->codecpar->codec_tag = MKTAG('h', 'v', 'c', '1');
    }
    if (s.rotationDegrees != 0) {
        auto* matrix = reinterpret_cast<int32_t*>(
            av_stream_new_side_data(track.stream, AV_PKT_DATA_DISPLAYMATRIX, 9 * sizeof(int32_t)));
        if (matrix) {
            av_display_rotation_set(matrix, s.rotationDegrees);
        }
    }
    track.frame = av::makeFrame();
    return track;
}

Result<AudioTrack> openAudio(AVFormatContext* output, const AudioTrackSettings& s) {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!codec) {
        return mediaError(MediaErrorCode::unsupported, "No AAC encoder");
    }
    AudioTrack track;
    track.channels = s.channels;
    track.codec.reset(avcodec_alloc_context3(codec));
    AVCodecContext* c = track.codec.get();
    c->sample_fmt = AV_SAMPLE_FMT_FLTP;
    c->sample_rate = s.sampleRate;
    av_channel_layout_default(&c->ch_layout, s.channels);
    c->bit_rate = s.bitRate;
    c->time_base = {1, s.sampleRate};
    if (output->oformat->flags & AVFMT_GLOBALHEADER) {
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    if (int rc = avcodec_open2(c, codec, nullptr); rc < 0) {
        return av::error(rc, "Could not open the audio encoder");
    }
    track.stream = avformat_new_stream(output, nullptr);
    avcodec_parameters_from_context(track.stream->codecpar, c);
    track.stream->time_base = c->time_base;
    return track;
}

// Hands a filled picture to the encoder, through a surface of its own for a hardware one.
Result<void> sendVideo(AVCodecContext* c, AVFrame* picture) {
    av::FramePtr surface;
    if (c->hw_frames_ctx) {
        auto uploaded = toHardwareFrame(c, *picture);
        if (!uploaded) {
            return uploaded.error();
        }
        surface = std::move(uploaded.value());
    }
    if (int rc = avcodec_send_frame(c, surface ? surface.get() : picture); rc < 0) {
        return av::error(rc, "Could not encode video");
    }
    return {};
}

Result<void> checkSettings(const MovieWriterSettings& settings) {
    if (settings.video) {
        const auto& v = *settings.video;
        if (v.width < 2 || v.height < 2 || !(v.frameRate > 0) || !(v.keyFrameInterval > 0)) {
            return mediaError(MediaErrorCode::badArgument,
                              "A video track needs a size of at least 2×2 and a positive rate");
        }
    }
    if (settings.container == Container::m4a && (settings.video || settings.fragmented)) {
        return mediaError(MediaErrorCode::badArgument, "An audio file holds sound only");
    }
    if (settings.fragmented &&
        !(settings.fragmentDuration > 0 && settings.fragmentDuration <= kLongestFragment &&
          settings.firstFragmentDuration >= 0 &&
          settings.firstFragmentDuration <= settings.fragmentDuration)) {
        return mediaError(MediaErrorCode::badArgument,
                          "Fragments need a duration above zero and up to 30 minutes");
    }
    for (const auto& a : settings.audio) {
        if (a.sampleRate < 1 || a.channels < 1 || a.channels > 2) {
            return mediaError(MediaErrorCode::badArgument, "Audio tracks must be mono or stereo");
        }
    }
    if (!settings.video && settings.audio.empty()) {
        return mediaError(MediaErrorCode::badArgument, "A movie needs at least one track");
    }
    return {};
}

}  // namespace

MovieWriter::MovieWriter(std::unique_ptr<State> state) : state_(std::move(state)) {}
MovieWriter::MovieWriter(MovieWriter&&) noexcept = default;
MovieWriter& MovieWriter::operator=(MovieWriter&&) noexcept = default;
MovieWriter::~MovieWriter() = default;

Result<MovieWriter> MovieWriter::create(const std::filesystem::path& path,
                                        const MovieWriterSettings& settings) {
    if (auto checked = checkSettings(settings); !checked) {
        return checked.error();
    }
    av::quietLogs();
    auto state = std::make_unique<State>();
    const char* format = settings.container == Container::mov   ? "mov"
                         : settings.container == Container::m4a ? "ipod"
                                                                : "mp4";
    if (int rc = avformat_alloc_output_context2(&state->output, nullptr, format, path.c_str());
        rc < 0) {
        return av::error(rc, "Could not create the movie");
    }
    if (settings.video) {
        auto video = openVideo(state->output, *settings.video);
        if (!video) {
            return video.error();
        }
        state->video = std::move(video.value());
    }
    for (const auto& a : settings.audio) {
        auto audio = openAudio(state->output, a);
        if (!audio) {
            return audio.error();
        }
        state->audio.push_back(std::move(audio.value()));
    }
    if (int rc = avio_open(&state->output->pb, path.c_str(), AVIO_FLAG_WRITE); rc < 0) {
        return av::error(rc, "Could not create " + path.string());
    }
    state->opened = true;
    state->reached.assign(state->output->nb_streams, -HUGE_VAL);
    AVDictionary* options = nullptr;
    if (settings.fragmented) {
        // The header waits for the first fragment (delay_moov): then the muxer knows each
        // track's start and writes edit lists, so the AAC encoder's start-up delay is cut
        // from the sound instead of shifting every track 21 ms late. Until the first
        // fragment closes the file is empty, so a short first fragment keeps a crash in the
        // first seconds from losing the whole movie.
        if (settings.firstFragmentDuration > 0) {
            state->firstCut = settings.firstFragmentDuration;
        }
        av_dict_set(&options, "movflags", "empty_moov+delay_moov+default_base_moof", 0);
        // A fragment reaches the file the moment it closes: without this its last bytes
        // (usually its sound) wait in the write buffer for the next fragment, and a crash
        // loses them with the fragment being recorded.
        av_dict_set(&options, "flush_packets", "1", 0);
        av_dict_set_int(&options, "frag_duration",
                        std::llround(settings.fragmentDuration * AV_TIME_BASE), 0);
        // The muxer holds each packet back until every track has one as late, for up to
        // this long: a sound track that stops getting sound (a microphone pulled out) would
        // otherwise keep ten seconds of pictures off the disk, and a crash would lose them.
        state->output->max_interleave_delta = kMostInterleaveHoldSeconds * AV_TIME_BASE;
    }
    if (!settings.comment.empty()) {
        av_dict_set(&state->output->metadata, "comment", settings.comment.c_str(), 0);
    }
    int rc = avformat_write_header(state->output, &options);
    av_dict_free(&options);
    if (rc < 0) {
        return av::error(rc, "Could not start the movie");
    }
    return MovieWriter(std::move(state));
}

struct EncoderPicture::Frame {
    av::FramePtr frame;
};

EncoderPicture::EncoderPicture(std::unique_ptr<Frame> frame) : frame_(std::move(frame)) {}
EncoderPicture::EncoderPicture(EncoderPicture&&) noexcept = default;
EncoderPicture& EncoderPicture::operator=(EncoderPicture&&) noexcept = default;
EncoderPicture::~EncoderPicture() = default;

Result<EncoderPicture> EncoderPicture::make(int width, int height) {
    if (width < 2 || height < 2 || width % 2 || height % 2) {
        return mediaError(MediaErrorCode::badArgument, "A 4:2:0 picture needs an even size");
    }
    auto frame = std::make_unique<Frame>();
    frame->frame = av::makeFrame();
    frame->frame->format = AV_PIX_FMT_YUV420P;
    frame->frame->width = width;
    frame->frame->height = height;
    if (int rc = av_frame_get_buffer(frame->frame.get(), 0); rc < 0) {
        return av::error(rc, "Could not allocate a video frame");
    }
    return EncoderPicture(std::move(frame));
}

int EncoderPicture::width() const {
    return frame_->frame->width;
}
int EncoderPicture::height() const {
    return frame_->frame->height;
}

Result<void> EncoderPicture::makeWritable() {
    AVFrame* f = frame_->frame.get();
    if (av_frame_is_writable(f)) {
        return {};
    }
    // Every pixel is drawn again, so the held ones need not be copied over.
    const int width = f->width, height = f->height;
    av_frame_unref(f);
    f->format = AV_PIX_FMT_YUV420P;
    f->width = width;
    f->height = height;
    if (int rc = av_frame_get_buffer(f, 0); rc < 0) {
        return av::error(rc, "Could not allocate a video frame");
    }
    return {};
}

uint8_t* EncoderPicture::plane(int index) {
    return frame_->frame->data[index];
}
int EncoderPicture::stride(int index) const {
    return frame_->frame->linesize[index];
}

ImageView EncoderPicture::view() const {
    const AVFrame* f = frame_->frame.get();
    ImageView view;
    view.format = PixelFormat::yuv420p;
    view.width = f->width;
    view.height = f->height;
    view.data = {f->data[0], f->data[1], f->data[2], nullptr};
    view.stride = {f->linesize[0], f->linesize[1], f->linesize[2], 0};
    return view;
}

Result<void> MovieWriter::writeVideo(const EncoderPicture& picture, double pts) {
    State& s = *state_;
    const AVFrame* f = picture.frame_->frame.get();
    AVCodecContext* c = s.video && !s.failure && !s.finished ? s.video->codec.get() : nullptr;
    if (!c || c->hw_frames_ctx || encoderInputFormat(c) != AV_PIX_FMT_YUV420P ||
        f->width != c->width || f->height != c->height) {
        return writeVideo(picture.view(), pts);
    }
    VideoTrack& v = *s.video;
    int64_t ts = std::llround(pts * c->time_base.den);
    if (!std::isfinite(pts) || (v.lastPts != AV_NOPTS_VALUE && ts <= v.lastPts)) {
        return mediaError(MediaErrorCode::badArgument, "Video frames need pixels and rising times");
    }
    av_frame_unref(v.frame.get());
    if (int rc = av_frame_ref(v.frame.get(), f); rc < 0) {
        return s.fail(av::error(rc, "Could not hand a video frame over"));
    }
    v.frame->pts = ts;
    v.lastPts = ts;
    auto sent = sendVideo(c, v.frame.get());
    // The writer keeps no reference of its own, so the picture is writable again as soon as
    // the encoder is done with it.
    av_frame_unref(v.frame.get());
    if (!sent) {
        return s.fail(sent.error());
    }
    int64_t nominal = std::llround(c->time_base.den / av_q2d(c->framerate));
    if (auto drained = s.drainEncoder(c, v.stream, nominal); !drained) {
        return s.fail(drained.error());
    }
    return {};
}

Result<void> MovieWriter::writeVideo(const ImageView& image, double pts) {
    State& s = *state_;
    if (s.failure) {
        return *s.failure;
    }
    if (s.finished || !s.video) {
        return mediaError(MediaErrorCode::badState, "The movie has no open video track");
    }
    VideoTrack& v = *s.video;
    AVCodecContext* c = v.codec.get();
    int64_t ts = std::llround(pts * c->time_base.den);
    if (!std::isfinite(pts) || (v.lastPts != AV_NOPTS_VALUE && ts <= v.lastPts) || !image.data[0]) {
        return mediaError(MediaErrorCode::badArgument, "Video frames need pixels and rising times");
    }
    AVPixelFormat from = toAv(image.format);
    AVPixelFormat to = encoderInputFormat(c);
    // A picture already in the encoder's layout and size is copied as it is.
    const bool asIs =
        from == to && image.width == c->width && image.height == c->height && !image.fullRange;
    if (!asIs &&
        (!v.scaler || !v.scaler->fits(from, image.width, image.height, to, c->width, c->height))) {
        auto made =
            Scaler::make(from, image.width, image.height, image.fullRange, to, c->width, c->height);
        if (!made) {
            return s.fail(made.error());
        }
        v.scaler = std::move(made.value());
    }
    // A fresh buffer per frame: the encoder may still hold the previous one.
    av_frame_unref(v.frame.get());
    v.frame->format = to;
    v.frame->width = c->width;
    v.frame->height = c->height;
    if (int rc = av_frame_get_buffer(v.frame.get(), 0); rc < 0) {
        return s.fail(av::error(rc, "Could not allocate a video frame"));
    }
    if (asIs) {
        std::array<const uint8_t*, 4> planes = image.data;
        av_image_copy(v.frame->data, v.frame->linesize, planes.data(), image.stride.data(), to,
                      c->width, c->height);
    } else {
        v.scaler->run(image.data.data(), image.stride.data(), v.frame->data, v.frame->linesize);
    }
    v.frame->pts = ts;
    v.lastPts = ts;
    if (auto sent = sendVideo(c, v.frame.get()); !sent) {
        return s.fail(sent.error());
    }
    int64_t nominal = std::llround(c->time_base.den / av_q2d(c->framerate));
    if (auto drained = s.drainEncoder(c, v.stream, nominal); !drained) {
        return s.fail(drained.error());
    }
    return {};
}

Result<void> MovieWriter::writeAudio(int track, const float* samples, int64_t frames,
                                     std::optional<double> pts) {
    State& s = *state_;
    if (s.failure) {
        return *s.failure;
    }
    if (s.finished || track < 0 || track >= static_cast<int>(s.audio.size()) || frames < 0) {
        return mediaError(MediaErrorCode::badState, "No such open audio track");
    }
    AudioTrack& a = s.audio[track];
    const int ch = a.channels;
    int64_t skip = 0;
    if (pts && std::isfinite(*pts)) {
        int rate = a.codec->sample_rate;
        int64_t at = a.encodedFrames + static_cast<int64_t>(a.pending.size()) / ch;
        int64_t wanted = std::llround(*pts * rate);
        if (wanted - at > kAudioSlackSeconds * rate) {
            a.pending.resize(a.pending.size() + static_cast<size_t>(wanted - at) * ch, 0.0f);
        } else if (at - wanted > kAudioSlackSeconds * rate) {
            skip = std::min(frames, at - wanted);
        }
    }
    a.pending.insert(a.pending.end(), samples + skip * ch, samples + frames * ch);
    if (auto encoded = s.encodeAudio(a, false); !encoded) {
        return s.fail(encoded.error());
    }
    return {};
}

bool MovieWriter::firstFragmentOpen() const {
    return state_->firstCut.has_value();
}

Result<void> MovieWriter::fillSilenceToFirstCut() {
    State& s = *state_;
    if (s.failure) {
        return *s.failure;
    }
    if (s.finished) {
        return mediaError(MediaErrorCode::badState, "The movie is already finished");
    }
    for (AudioTrack& a : s.audio) {
        if (!s.firstCut) {
            break;
        }
        if (a.encodedFrames > 0 || !a.pending.empty()) {
            continue;
        }
        // Whole encoder frames of silence, one at a time, until a packet at or past the cut
        // has left the encoder: it holds some back, so more than the cut's length is needed.
        // The bound only guards against an encoder that never hands a packet out.
        const int frameSize = a.codec->frame_size;
        const int64_t most = std::llround(*s.firstCut * a.codec->sample_rate) / frameSize + 16;
        const double& reached = s.reached[a.stream->index];
        for (int64_t n = 0; s.firstCut && reached < *s.firstCut && n < most; ++n) {
            a.pending.resize(a.pending.size() + static_cast<size_t>(frameSize) * a.channels, 0.0f);
            if (auto encoded = s.encodeAudio(a, false); !encoded) {
                return s.fail(encoded.error());
            }
        }
    }
    return {};
}

Result<void> MovieWriter::finish() {
    State& s = *state_;
    if (s.failure) {
        return *s.failure;
    }
    if (s.finished) {
        return mediaError(MediaErrorCode::badState, "The movie is already finished");
    }
    s.finished = true;
    if (s.video) {
        AVCodecContext* c = s.video->codec.get();
        avcodec_send_frame(c, nullptr);
        int64_t nominal = std::llround(c->time_base.den / av_q2d(c->framerate));
        if (auto drained = s.drainEncoder(c, s.video->stream, nominal); !drained) {
            return s.fail(drained.error());
        }
        if (auto written = s.writeHeldVideo(); !written) {
            return s.fail(written.error());
        }
    }
    for (auto& a : s.audio) {
        if (auto encoded = s.encodeAudio(a, true); !encoded) {
            return s.fail(encoded.error());
        }
        avcodec_send_frame(a.codec.get(), nullptr);
        if (auto drained = s.drainEncoder(a.codec.get(), a.stream, 0); !drained) {
            return s.fail(drained.error());
        }
    }
    if (int rc = av_write_trailer(s.output); rc < 0) {
        return s.fail(av::error(rc, "Could not complete the movie"));
    }
    if (int rc = avio_closep(&s.output->pb); rc < 0) {
        return s.fail(av::error(rc, "Could not close the movie"));
    }
    s.opened = false;
    return {};
}

}  // namespace vm::media
