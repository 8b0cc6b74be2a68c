#include "timeline/clip_composition_builder.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "media/media_error.h"
#include "media/movie_info.h"
#include "timeline/voiceover_planner.h"

namespace vm::ClipCompositionBuilder {

namespace {

using media::Ticks;
using media::TrackKind;

constexpr Ticks k600 = media::kTicksPer600th;  // composition ticks per 1/600 s

int64_t round600(double seconds) {
    return std::llround(seconds * 600);
}
int64_t round48k(double seconds) {
    return std::llround(seconds * 48000);
}
// A duration in whole 1/600 s, rounded toward zero.
int64_t floor600(double seconds) {
    return static_cast<int64_t>(std::trunc(seconds * 600));
}

struct Screen {
    media::MovieInfo info;
    media::TrackInfo video;
    std::vector<media::TrackInfo> audio;
    double seconds = 0;    // S
    int64_t ticks600 = 0;  // A
};

struct Camera {
    media::SourceTrack track;
    double seconds = 0;    // C
    int64_t ticks600 = 0;  // CT
    int32_t trackID = 0;
};

struct State {
    const Request& request;
    ClipMap clipMap;
    media::Composition composition;
    int32_t screenTrackID = 0;
    std::vector<int32_t> recordingAudioIDs;
    std::optional<Camera> camera;
    int64_t output600 = 0;  // the output length in 1/600 s
};

Result<Screen> loadScreen(const std::filesystem::path& asset) {
    auto info = media::probeMovie(asset);
    if (!info) {
        return info.error();
    }
    if (!info->duration) {
        return media::mediaError(media::MediaErrorCode::notAMovie,
                                 "The screen movie's duration is unavailable");
    }
    const media::TrackInfo* video = info->firstTrack(TrackKind::video);
    if (!video) {
        return Error::make(kNoVideoTrackCode, "No video track to trim.");
    }
    Screen screen{*info, *video, info->tracksOf(TrackKind::audio), *info->duration,
                  floor600(*info->duration)};
    return screen;
}

Result<std::optional<Camera>> loadCamera(const std::optional<std::filesystem::path>& asset) {
    if (!asset) {
        return std::optional<Camera>();
    }
    auto info = media::probeMovie(*asset);
    if (!info) {
        return info.error();
    }
    const media::TrackInfo* video = info->firstTrack(TrackKind::video);
    if (!video) {
        return std::optional<Camera>();
    }
    double seconds = info->duration.value_or(0);
    seconds = std::isfinite(seconds) ? seconds : 0;
    return std::optional<Camera>(
        Camera{{*asset, video->index}, seconds, seconds > 0 ? floor600(seconds) : 0, 0});
}

// The webcam over one clip: the delayed range of the clip, cut to the webcam's length,
// scaled like the screen; what the webcam cannot fill stays empty.
void placeCamera(State& s, const KeptRange& r, double speed, int64_t cursor, int64_t a, int64_t p) {
    Camera& cam = *s.camera;
    double delay = s.request.cameraDelay;
    double cs = std::max(0.0, std::min(cam.seconds, r.start + delay));
    if (std::isnan(cs)) {
        cs = 0;
    }
    double ce = std::max(cs, std::min(cam.seconds, r.end + delay));
    int64_t w0 = round600(cs);
    bool inside = r.start + delay >= 0 && r.end + delay <= cam.seconds;
    int64_t w1 = inside ? cam.ticks600 : std::min(cam.ticks600, round600(ce));
    int64_t span = w1 - w0;
    if (ce - cs > 0.01 && span >= 1) {
        int64_t n = std::min(span, a);
        (void)s.composition.insertRange(cam.trackID, cam.track, {w0 * k600, n * k600},
                                        cursor * k600);
        int64_t q =
            span < a ? std::min<int64_t>(p, std::llround(static_cast<double>(n) / speed)) : p;
        if (speed != 1) {
            (void)s.composition.scaleRange(cam.trackID, {cursor * k600, n * k600}, q * k600);
        }
        if (q < p) {
            (void)s.composition.insertEmpty(cam.trackID, {(cursor + q) * k600, (p - q) * k600});
        }
    } else {
        (void)s.composition.insertEmpty(cam.trackID, {cursor * k600, p * k600});
    }
}

Result<void> layOutClips(State& s, const Screen& screen) {
    int64_t cursor = 0;
    const auto& ranges = s.clipMap.ranges();
    for (size_t i = 0; i < ranges.size(); ++i) {
        const KeptRange& r = ranges[i];
        double start = std::max(0.0, std::min(r.start, screen.seconds));
        double end = std::min(r.end, screen.seconds);
        if (!(end > start)) {
            continue;
        }
        double v = r.effectiveSpeed();
        double length = (end - start) / v;
        int64_t m = round600(length);
        int64_t e = round600(s.clipMap.offsets()[i] + length);
        int64_t d = e - cursor;
        int64_t p = std::llabs(d - m) < 2 ? d : m;
        int64_t o = round600(start);
        int64_t a = 0;
        if (v != 1) {
            a = std::min(screen.ticks600, round600(end)) - o;
        } else {
            a = std::min(screen.ticks600 - o, p);
            p = a;
        }
        if (a < 1 || p < 1) {
            continue;
        }
        media::SourceTrack source{s.request.asset, screen.video.index};
        if (auto inserted = s.composition.insertRange(s.screenTrackID, source, {o * k600, a * k600},
                                                      cursor * k600);
            !inserted) {
            return inserted;
        }
        if (v != 1) {
            (void)s.composition.scaleRange(s.screenTrackID, {cursor * k600, a * k600}, p * k600);
        } else {
            for (size_t k = 0; k < screen.audio.size(); ++k) {
                (void)s.composition.insertRange(s.recordingAudioIDs[k],
                                                {s.request.asset, screen.audio[k].index},
                                                {o * k600, a * k600}, cursor * k600);
            }
        }
        if (s.camera) {
            placeCamera(s, r, v, cursor, a, p);
        }
        cursor += p;
    }
    s.output600 = cursor;
    return {};
}

struct Loaded {
    media::SourceTrack track;
    double seconds = 0;
};

std::optional<Loaded> loadAudio(const std::filesystem::path& file) {
    auto info = media::probeMovie(file);
    if (!info) {
        return std::nullopt;
    }
    const media::TrackInfo* audio = info->firstTrack(TrackKind::audio);
    if (!audio) {
        return std::nullopt;
    }
    return Loaded{{file, audio->index}, info->duration.value_or(0)};
}

std::optional<media::AudioMixInput> placeMusic(State& s) {
    auto music = loadAudio(*s.request.musicAsset);
    if (!music) {
        return std::nullopt;
    }
    int32_t track = s.composition.addTrack(TrackKind::audio);
    double o = s.output600 / 600.0;
    double m = music->seconds;
    if (m <= 0.1 || o <= 0) {
        return std::nullopt;
    }
    // Copies back to back; positions are sums of whole 1/600 s so copies never gap or overlap.
    int64_t w = 0;
    int64_t limit = static_cast<int64_t>(std::floor(o / m)) + 2;
    for (int64_t copy = 0; copy < limit && o - 0.01 > 0 && w / 600.0 < o - 0.01; ++copy) {
        int64_t length = round600(std::min(m, o - w / 600.0));
        if (length < 1) {
            break;
        }
        (void)s.composition.insertRange(track, music->track, {0, length * k600}, w * k600);
        w += length;
    }
    media::AudioMixInput input(track);
    input.setVolume(s.request.musicVolume, 0);
    return input;
}

void placeClicks(State& s) {
    auto click = loadAudio(*s.request.clickSoundAsset);
    if (!click) {
        return;
    }
    int32_t track = s.composition.addTrack(TrackKind::audio);
    double c = click->seconds;
    if (c <= 0.005) {
        return;
    }
    double o = s.output600 / 600.0;
    std::vector<double> times = s.request.clickTimes;
    std::sort(times.begin(), times.end());
    double last = -1;
    for (double t : times) {
        std::optional<double> out = s.clipMap.outputTime(t);
        if (!out || *out < last) {
            continue;
        }
        double n = std::min(o - *out, c);
        if (n > 0.005) {
            (void)s.composition.insertRange(track, click->track, {0, round600(n) * k600},
                                            round600(*out) * k600);
            last = *out + c;
        }
    }
}

// Lowers one recording-audio track under narration: each duck ramps from the level
// around it (its touching neighbour's, else 1) over at most 20 ms; a neighbour with a
// lower level makes the change inside its own span instead.
void applyDucks(const std::vector<VoiceoverPlanner::Duck>& ducks, media::AudioMixInput& input,
                Ticks total48) {
    struct Span {
        Ticks start, end;
        float level;
    };
    std::vector<Span> kept;
    for (const auto& duck : ducks) {
        Ticks start = std::max<Ticks>(0, round48k(duck.start));
        Ticks end = std::min(total48, round48k(duck.end));
        if (start < end) {
            kept.push_back({start, end, static_cast<float>(duck.level)});
        }
    }
    for (size_t k = 0; k < kept.size(); ++k) {
        const Span& span = kept[k];
        float before = k > 0 && kept[k - 1].end == span.start ? kept[k - 1].level : 1.0f;
        float after =
            k + 1 < kept.size() && kept[k + 1].start == span.end ? kept[k + 1].level : 1.0f;
        if (span.end - span.start < 2) {
            continue;
        }
        Ticks ramp = std::min<Ticks>((span.end - span.start) / 2, 960);
        if (before > span.level) {
            input.setVolumeRamp(before, span.level, {span.start, ramp});
        }
        if (after > span.level) {
            input.setVolumeRamp(span.level, after, {span.end - ramp, ramp});
        }
    }
}

struct Take {
    media::SourceTrack track;
    double duration = 0;
};

std::optional<Take> loadTake(const VoiceoverSegment& segment,
                             const std::optional<std::filesystem::path>& folder) {
    if (!folder) {
        return std::nullopt;
    }
    // Only "voiceover/<name>" is looked up, so a damaged edit cannot reach other files.
    std::optional<std::filesystem::path> file = voiceoverFilePath(*folder, segment);
    std::error_code ec;
    if (!file || !std::filesystem::is_regular_file(*file, ec)) {
        return std::nullopt;
    }
    auto info = media::probeMovie(*file);
    if (!info) {
        return std::nullopt;
    }
    const media::TrackInfo* audio = info->firstTrack(TrackKind::audio);
    if (!audio) {
        return std::nullopt;
    }
    double d = info->duration.value_or(0);
    double duration = d;
    if (audio->duration && std::isfinite(*audio->duration) && *audio->duration > 0) {
        duration = d > 0 ? std::min(*audio->duration, d) : *audio->duration;
    }
    if (!std::isfinite(duration) || duration < 0.005) {
        return std::nullopt;
    }
    return Take{{*file, audio->index}, duration};
}

struct Narration {
    std::vector<media::AudioMixInput> params;
    std::vector<int32_t> trackIDs;
    std::vector<std::string> missing;
};

Narration placeVoiceovers(State& s, Ticks total48) {
    Narration result;
    std::set<std::string> paths;
    std::map<std::string, const VoiceoverSegment*> bySegment;
    for (const auto& segment : s.request.voiceovers) {
        if (segment.file) {
            paths.insert(*segment.file);
            bySegment.emplace(*segment.file, &segment);
        }
    }
    std::map<std::string, Take> takes;
    VoiceoverPlanner::FileDurations durations;
    for (const auto& path : paths) {
        if (auto take = loadTake(*bySegment[path], s.request.voiceoverFolder)) {
            durations[path] = take->duration;
            takes.emplace(path, *take);
        } else {
            result.missing.push_back(path);
        }
    }
    if (takes.empty()) {
        return result;
    }
    auto pieces = VoiceoverPlanner::pieces(s.request.voiceovers, s.request.keptRanges,
                                           s.request.fullDuration, durations);
    for (const auto& lane : VoiceoverPlanner::packTracks(std::move(pieces))) {
        int32_t track = s.composition.addTrack(TrackKind::audio);
        media::AudioMixInput input(track);
        Ticks cursor = 0;
        for (const auto& piece : lane) {
            auto take = takes.find(piece.file);
            if (take == takes.end()) {
                continue;
            }
            Ticks at = round48k(piece.outputStart);
            Ticks from = round48k(piece.fileStart);
            if (at < cursor) {
                from += cursor - at;
                at = cursor;
            }
            Ticks end = std::min({at + (round48k(take->second.duration) - from), total48,
                                  round48k(piece.duration + piece.outputStart)});
            Ticks length = end - at;
            if (length < 240) {
                continue;
            }
            if (!s.composition.insertRange(track, take->second.track, {from, length}, at)) {
                continue;
            }
            Ticks fade = std::min<Ticks>(length / 4, 480);
            auto volume = static_cast<float>(piece.volume);
            input.setVolumeRamp(0, volume, {at, fade});
            input.setVolumeRamp(volume, 0, {end - fade, fade});
            cursor = end;
        }
        result.params.push_back(std::move(input));
        result.trackIDs.push_back(track);
    }
    return result;
}

}  // namespace

Result<Built> build(const Request& request) {
    State s{request, ClipMap(request.keptRanges, request.fullDuration), {}, 0, {}, std::nullopt, 0};
    auto screen = loadScreen(request.asset);
    if (!screen) {
        return screen.error();
    }
    s.screenTrackID = s.composition.addTrack(TrackKind::video);
    for (size_t k = 0; k < screen->audio.size(); ++k) {
        s.recordingAudioIDs.push_back(s.composition.addTrack(TrackKind::audio));
    }
    auto camera = loadCamera(request.cameraAsset);
    if (!camera) {
        return camera.error();
    }
    s.camera = *camera;
    if (s.camera) {
        s.camera->trackID = s.composition.addTrack(TrackKind::video);
    }
    if (auto laid = layOutClips(s, *screen); !laid) {
        return laid.error();
    }

    std::vector<media::AudioMixInput> mix;
    if (request.musicAsset) {
        if (auto music = placeMusic(s)) {
            mix.push_back(*music);
        }
    }
    if (request.clickSoundAsset && !request.clickTimes.empty()) {
        placeClicks(s);
    }
    Ticks total48 = s.output600 * k600;
    auto ducks =
        VoiceoverPlanner::ducks(request.voiceovers, request.keptRanges, request.fullDuration);
    if (!ducks.empty()) {
        for (int32_t id : s.recordingAudioIDs) {
            media::AudioMixInput input(id);
            applyDucks(ducks, input, total48);
            mix.push_back(std::move(input));
        }
    }
    Narration narration = placeVoiceovers(s, total48);
    mix.insert(mix.end(), narration.params.begin(), narration.params.end());

    std::set<int32_t> removed;
    for (int32_t id : s.composition.trackIDs(TrackKind::audio)) {
        if (!s.composition.track(id)->hasMedia()) {
            s.composition.removeTrack(id);
            removed.insert(id);
        }
    }
    std::erase_if(mix,
                  [&](const media::AudioMixInput& i) { return removed.count(i.trackID()) > 0; });
    std::erase_if(narration.trackIDs, [&](int32_t id) { return removed.count(id) > 0; });

    Built built{std::move(s.composition),
                std::move(s.clipMap),
                s.screenTrackID,
                std::nullopt,
                std::nullopt,
                std::move(narration.trackIDs),
                screen->video.preferredTransform,
                std::move(narration.missing)};
    if (s.camera) {
        built.cameraTrackID = s.camera->trackID;
    }
    if (!mix.empty()) {
        built.audioMix = media::AudioMix{std::move(mix)};
    }
    return built;
}

}  // namespace vm::ClipCompositionBuilder
