#include "media/composition_video_reader.h"

#include <algorithm>
#include <cmath>

#include "media/media_error.h"

namespace vm::media {

Result<CompositionVideoReader> CompositionVideoReader::open(
    const Composition& composition, int32_t trackID, const VideoDecoderOptions& options,
    std::map<std::filesystem::path, std::filesystem::path> substitutes) {
    const CompositionTrack* track = composition.track(trackID);
    if (!track || track->kind != TrackKind::video) {
        return mediaError(MediaErrorCode::badArgument, "The composition has no such video track");
    }
    return CompositionVideoReader(*track, options, std::move(substitutes));
}

CompositionVideoReader::FailurePlan::FailurePlan(std::vector<Ticks> ticks, Error error)
    : ticks_(std::move(ticks)), error_(std::move(error)) {
    std::sort(ticks_.begin(), ticks_.end());
}

std::optional<Error> CompositionVideoReader::FailurePlan::take(Ticks t) {
    std::lock_guard lock(mutex_);
    if (ticks_.empty() || ticks_.front() > t) {
        return std::nullopt;
    }
    ticks_.erase(ticks_.begin());
    return error_;
}

Result<VideoDecoder*> CompositionVideoReader::decoderFor(const CompositionSegment& segment) {
    auto key = std::make_pair(segment.source->file, segment.source->trackIndex);
    auto found = decoders_.find(key);
    if (found == decoders_.end()) {
        VideoDecoderOptions options = options_;
        auto substitute = substitutes_.find(segment.source->file);
        bool substituted = substitute != substitutes_.end();
        options.trackIndex =
            substituted ? std::nullopt : std::optional<int>(segment.source->trackIndex);
        auto decoder =
            VideoDecoder::open(substituted ? substitute->second : segment.source->file, options);
        if (!decoder) {
            return decoder.error();
        }
        found = decoders_.emplace(key, std::move(decoder.value())).first;
    }
    return &found->second;
}

Result<std::optional<VideoFrame>> CompositionVideoReader::frameAt(
    Ticks t, const VideoDecoder::Interrupted& interrupted) {
    if (failures_) {
        if (auto failure = failures_->take(t)) {
            return *failure;
        }
    }
    const CompositionSegment* segment = track_.segmentAt(t);
    if (!segment || segment->isEmpty()) {
        return std::optional<VideoFrame>();
    }
    auto decoder = decoderFor(*segment);
    if (!decoder) {
        return decoder.error();
    }
    ExactTime source = segment->sourceTime(t);
    return decoder.value()->frameAtTick(source.value, source.perSecond, interrupted);
}

Result<VideoDecoder::Quick> CompositionVideoReader::quickFrameAt(Ticks t) {
    if (failures_) {
        if (auto failure = failures_->take(t)) {
            return *failure;
        }
    }
    const CompositionSegment* segment = track_.segmentAt(t);
    if (!segment || segment->isEmpty()) {
        return VideoDecoder::Quick{};
    }
    auto decoder = decoderFor(*segment);
    if (!decoder) {
        return decoder.error();
    }
    ExactTime source = segment->sourceTime(t);
    // The segment's source range in the units of `source`.
    auto scaled = [&](Ticks ticks) {
        return static_cast<int64_t>(static_cast<__int128>(ticks) * source.perSecond /
                                    kTicksPerSecond);
    };
    return decoder.value()->quickFrameAtTick(source.value, scaled(segment->sourceRange.start),
                                             scaled(segment->sourceRange.end() - 1),
                                             source.perSecond);
}

Result<std::optional<VideoFrame>> CompositionVideoReader::frameAt(double seconds) {
    // A hair of slack so that n / rate, which doubles cannot always hold exactly, still
    // lands in the tick where frame n starts.
    return frameAt(static_cast<Ticks>(std::floor(seconds * kTicksPerSecond + 1e-6)));
}

}  // namespace vm::media
