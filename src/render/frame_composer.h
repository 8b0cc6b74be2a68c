#pragma once

#include <QImage>

#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "image/image_recycler.h"
#include "image/resample.h"
#include "image/thread_pool.h"
#include "models/events_file.h"
#include "render/camera_layer.h"
#include "render/canvas_geometry.h"
#include "render/canvas_layers.h"
#include "render/compose_settings.h"
#include "render/keystroke_overlay.h"
#include "render/pointer_overlay.h"
#include "render/redaction.h"
#include "render/text_cards.h"
#include "timeline/camera_timeline.h"
#include "timeline/layout_timeline.h"

namespace vm {

struct AnimatedPreset;

// Turns one recorded screen frame into one finished output frame for a source time: the
// zoomed, redacted screen in its rounded frame on the styled canvas, with pointer effects,
// chrome bar and keystrokes, shrinking and fading through scene changes, then the webcam
// and the text cards on top. Built once per recording and settings value (a settings
// change builds a new composer); everything that does not change with time is prepared
// here. After construction only the webcam layer's and the text cards' caches change, each
// under its own lock, so compose() may run on any number of threads at once.
class FrameComposer {
  public:
    // Nothing when the recording has no finite positive pixel size (no canvas can be laid
    // out for it). folder: the recording folder, for the recorded cursor images. pool: the
    // threads that share each frame's pixel work; it must outlive the composer.
    static std::unique_ptr<FrameComposer> make(
        const EventsFile& events, const ComposeSettings& settings,
        const std::optional<std::filesystem::path>& folder,
        image::ThreadPool& pool = image::ThreadPool::shared());

    const CanvasGeometry& geometry() const { return geometry_; }
    int canvasW() const { return geometry_.canvasW; }
    int canvasH() const { return geometry_.canvasH; }

    // The part of the recording the camera shows at a source time.
    Viewport viewport(double t) const;

    // The redaction regions active at t on the canvas, for the editor's handles.
    std::vector<RegionFrame> blurFrames(double t, const Viewport& view) const;

    // The text cards active at t with their full rectangles on the canvas, for the editor's
    // handles. Any thread.
    std::vector<TextCards::TextFrame> textFrames(double t) const;

    // The output frame at source time t from the screen frame (a colour image or a decoded
    // 4:2:0 frame whose lower srcW × srcH pixels are the recording; larger frames are
    // cropped to that; a decoded frame is converted only where the screen shows it) and the
    // webcam picture at that time (not owned; null when there is none or the webcam track
    // has a gap there; ignored when the webcam is off). The result is a new
    // canvasW × canvasH colour image. `sourceScale` is the frame's size relative to the
    // recording: 0.5 for a frame made at half size, which only sourceScaleAt may allow.
    QImage compose(const image::SourcePixels& source, const QImage* camera, double t,
                   double sourceScale = 1) const;

    // The smallest frame size, relative to the recording, that composes the frame at source
    // time t as well as the full one: 0.5 while the screen is drawn at half its pixel size or
    // less there and no redaction is active then (redaction works on recording pixels), else 1.
    double sourceScaleAt(double t) const;

  private:
    FrameComposer(const EventsFile& events, const ComposeSettings& settings,
                  const std::optional<std::filesystem::path>& folder, image::ThreadPool& pool);

    image::ThreadPool& pool_;
    EventsFile events_;
    ComposeSettings settings_;
    CanvasGeometry geometry_;
    CameraTimeline timeline_;
    LayoutTimeline layoutTimeline_;
    CanvasLayers layers_;
    const AnimatedPreset* animated_ = nullptr;
    PointerOverlay pointer_;
    KeystrokeOverlay keys_;
    // Both lock their own caches; mutable so the const compose() can fill them.
    mutable CameraLayer camera_;
    mutable TextCards texts_;
    image::ImageRecycler canvases_{4};  // the frames' canvases, reused as frames go
};

}  // namespace vm
