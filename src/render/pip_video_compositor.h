#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include <QImage>

#include "image/image_recycler.h"
#include "media/movie_info.h"
#include "media/player/video_compositing.h"
#include "timeline/clip_map.h"

namespace vm {

class FrameComposer;

// The preview's compositor: the player makes one per video composition and asks it for
// every frame; it maps the frame's output time to source time, converts the screen frame
// and has the frame composer compose the picture. Everything it needs comes from the
// configuration it is made with, which travels with its video composition (install): each
// preview rebuild makes a new composition with its own, and two players in one process
// never see each other's.
class PiPVideoCompositor : public media::VideoCompositing {
  public:
    // Errors, domain "Vellomark", with no description.
    static constexpr int kNoFrameCode = 50;  // no configuration for the request, or no screen frame
    static constexpr int kNoBufferCode = 51;  // the render context gave no output buffer

    struct Config {
        std::shared_ptr<const FrameComposer> composer;
        ClipMap clipMap;
        int32_t screenTrackID = 0;
        std::optional<int32_t> cameraTrackID;
        media::Transform screenTransform;
        // The video composition these frames belong to. A request from any other one is
        // refused, so no frame is ever composed with a configuration that was not built
        // for it.
        uint64_t videoCompositionID = 0;
    };

    explicit PiPVideoCompositor(Config config);

    // Has the player make compositors with `config` for `video`; the configuration's
    // composition is `video`'s from then on.
    static void install(media::VideoComposition& video, Config config);
    // Lets the player read `proxy`, the half-size preview copy of `movie`, wherever
    // `config` draws the screen at half its size or less (and so would convert the
    // original to half size anyway); the original serves everywhere else.
    static void allowProxy(media::VideoComposition& video, const Config& config,
                           const std::filesystem::path& movie, const std::filesystem::path& proxy);

    void renderContextChanged(const media::RenderContext&) override {}
    // Answers with the composed frame, or error 50 or 51. Called on the player's render
    // thread.
    void startRequest(media::VideoCompositionRequest& request) override;

  private:
    // The colour image of the newest source frame of one track, at full or half size: the
    // webcam's, and the screen's when it is turned or drawn at half size (an upright
    // full-size screen frame is composed from its planes). On the preview's 1/60 s grid a
    // 30 fps recording hands out each frame twice; converting it once saves a colour
    // conversion on every other frame.
    struct Converted {
        media::VideoFrame source;
        bool half = false;
        QImage image;
        // Full-size conversions land in reused buffers: no fresh pages to fault in per frame.
        image::ImageRecycler buffers{2};
        const QImage& of(const media::VideoFrame& frame, const media::Transform& transform,
                         bool half);
    };

    const Config config_;
    Converted screen_;
    Converted camera_;
};

}  // namespace vm
