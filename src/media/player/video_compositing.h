#pragma once

#include <QImage>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "base/error.h"
#include "media/composition.h"
#include "media/video_frame.h"

namespace vm::media {

// Where a compositor renders: the output size of the video composition. Any thread.
class RenderContext {
  public:
    RenderContext(int width, int height) : width_(width), height_(height) {}

    int width() const { return width_; }
    int height() const { return height_; }
    // A new width × height colour buffer (QImage::Format_ARGB32_Premultiplied, bytes B, G,
    // R, A); a null image when the size is empty or the memory cannot be had.
    QImage newPixelBuffer() const;

  private:
    int width_;
    int height_;
};

// One frame the player needs: the output time, the source frames of the composition's
// video tracks at that time and the composition it belongs to. A compositor answers it
// exactly once, with a frame or an error; the player shows only answered frames.
class VideoCompositionRequest {
  public:
    VideoCompositionRequest(double compositionTime, uint64_t videoCompositionID,
                            std::map<int32_t, VideoFrame> sourceFrames,
                            const RenderContext& renderContext,
                            std::set<int32_t> reducedTracks = {})
        : compositionTime_(compositionTime),
          videoCompositionID_(videoCompositionID),
          sourceFrames_(std::move(sourceFrames)),
          reducedTracks_(std::move(reducedTracks)),
          renderContext_(renderContext) {}

    double compositionTime() const { return compositionTime_; }  // output seconds
    // The identity of the video composition (and so of the player item) that asked.
    uint64_t videoCompositionID() const { return videoCompositionID_; }
    // The frame of a track at the request's time; nullptr when the track has none there.
    const VideoFrame* sourceFrame(int32_t trackID) const;
    // Whether the track's frame comes from its reduced source (VideoComposition::
    // reducedSources): a picture of half the original's size.
    bool isReduced(int32_t trackID) const { return reducedTracks_.contains(trackID); }
    const RenderContext& renderContext() const { return renderContext_; }

    // Ends the request. Only the first answer counts.
    void finish(QImage frame);
    void finish(Error error);
    // The answer; nullopt while unanswered.
    const std::optional<Result<QImage>>& outcome() const { return outcome_; }

  private:
    double compositionTime_;
    uint64_t videoCompositionID_;
    std::map<int32_t, VideoFrame> sourceFrames_;
    std::set<int32_t> reducedTracks_;
    const RenderContext& renderContext_;
    std::optional<Result<QImage>> outcome_;
};

// A custom compositor: the player makes one for each video composition it plays, on its
// render thread, and calls it there, one request at a time.
class VideoCompositing {
  public:
    virtual ~VideoCompositing() = default;
    virtual void renderContextChanged(const RenderContext& context) = 0;
    // Handles one request and always answers it (see VideoCompositionRequest::finish).
    virtual void startRequest(VideoCompositionRequest& request) = 0;
};

// How the player turns a composition's video tracks into pictures: the compositor to make,
// the output size and the frame grid. A value; copies share its identity, a newly made
// one gets a new identity (never reused in the process).
struct VideoComposition {
    VideoComposition();

    std::function<std::unique_ptr<VideoCompositing>()> customCompositor;
    int renderWidth = 0;
    int renderHeight = 0;
    // Output frames start at multiples of this. Must divide a second into whole ticks.
    Ticks frameDuration = kTicksPerSecond / 60;
    std::vector<int32_t> trackIDs;  // the tracks whose frames the requests carry
    // Half-size copies of source files (by the original's path), read instead of the
    // originals for the output times where `reducedFits` answers true; the requests say
    // which frames are such copies. A copy that cannot be read is left for the original.
    std::map<std::filesystem::path, std::filesystem::path> reducedSources;
    std::function<bool(double time)> reducedFits;

    uint64_t id() const { return id_; }

  private:
    uint64_t id_;
};

// What a player plays: a composition, how its picture is composed and how its audio is mixed.
struct PlayerItem {
    Composition composition;
    std::optional<VideoComposition> videoComposition;  // without one the item shows no picture
    std::optional<AudioMix> audioMix;

    double duration() const { return secondsFromTicks(composition.duration()); }
};

}  // namespace vm::media
