#pragma once

#include <QImage>
#include <QPointF>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "models/looks.h"
#include "render/camera_layer_geometry.h"
#include "render/canvas_geometry.h"
#include "render/person_segmenter.h"
#include "timeline/layout_timeline.h"

namespace vm {

// The settings the webcam layer reads, at the reference width where they are lengths.
struct CameraLook {
    CameraShape shape = CameraShape::organic;
    CameraBorder border = CameraBorder::aurora;
    double borderWidth = 5;  // pixels of a 1920-pixel-wide canvas
    bool shadow = true;
    CameraBackdrop backdrop = CameraBackdrop::none;
    std::string scene = "midnight";  // a gradient preset identifier
    PiPPosition position = PiPPosition::bottomRight;
    double size = 0.24;  // bubble width over the video's width
};

// The webcam inside a composed frame: the room behind the person blurred or replaced by a
// gradient scene, then the picture drawn as a shaped bubble with its rim and shadow, as a
// full-frame rounded rectangle, or as a morph between the two while the scene changes. The
// bubble pops in from 60 % of its size and fades with the camera weight.
//
// One layer belongs to one frame composer. Its masks, rims and shadows are made once, in
// the constructor; afterwards only the scene-backdrop cache (under sceneLock) and the
// person segmenter (made once on first use, serialising its own calls) change, so every
// member may be called from any number of threads at once. Images are colour images in the
// imaging layer's format, rows from the top; the picture is canvasW × canvasH.
class CameraLayer {
  public:
    using BackendFactory = std::function<std::unique_ptr<SegmentationBackend>()>;

    // backendFactory makes the person segmenter's backend on first use; none gives the
    // segmenter's standard backend.
    CameraLayer(const CanvasGeometry& geometry, const CameraLook& look,
                BackendFactory backendFactory = {});

    // The webcam frame with the room behind the person blurred (sigma width / 55, edges
    // repeated) or replaced by the scene backdrop; the frame itself with backdrop `none`,
    // a frame of 1 pixel or less on a side, no person mask, or a mask of another size.
    QImage processCamera(const QImage& frame, double t);

    // Draws the (processed) webcam frame over `picture` for the scene weights of `state`
    // (camera weight c above 0.01 is the caller's condition). An empty frame, or a morph
    // outline that cannot be rasterised, leaves the picture as it is.
    void drawCameraLayer(QImage& picture, const QImage& frame, const LayoutState& state) const;

    // The scene backdrop for a frame of width × height: the scene gradient at the truncated
    // size (at least 2 pixels a side), kept under its key until another size is asked for.
    QImage sceneImage(double width, double height);

    const CanvasRect& pipRect() const { return pipRect_; }
    const CanvasRect& cameraFullRect() const { return fullRect_; }
    double borderWidth() const { return borderWidth_; }
    // The key of the cached scene backdrop, if one is cached.
    std::optional<std::string> cachedSceneKey();

  private:
    // An image lying over a canvas box; the image may hold fewer pixels than the box.
    struct Layer {
        QImage image;
        CanvasRect box;
        bool valid() const { return !image.isNull(); }
    };

    Layer shadowOf(const Layer& shape) const;
    // Draws a colour layer over the picture with its box scaled by k about the bubble's
    // centre, at an opacity.
    void drawOver(QImage& picture, const Layer& layer, double k, double opacity) const;
    // The frame filling `into`, drawn through the mask lying over `maskBox`, at opacity c.
    void blendFrame(QImage& picture, const QImage& frame, const CanvasRect& into, const Layer& mask,
                    const CanvasRect& maskBox, double c) const;
    void drawBubble(QImage& picture, const QImage& frame, double c, double k) const;
    void drawFullFrame(QImage& picture, const QImage& frame, double c) const;
    void drawMorph(QImage& picture, const QImage& frame, double c, double k, double b) const;
    PersonSegmenter& segmenter();

    CanvasGeometry geometry_;
    CameraLook look_;
    CanvasRect pipRect_;
    CanvasRect fullRect_;
    double borderWidth_ = 0;
    Layer pipMask_;    // coverage (Alpha8)
    Layer pipRing_;    // colour
    Layer pipShadow_;  // colour (black with the shadow's darkness as alpha)
    Layer fullMask_;
    Layer fullShadow_;
    std::vector<QPointF> morphFrom_;
    std::vector<QPointF> morphTo_;

    BackendFactory backendFactory_;
    std::once_flag segmenterOnce_;
    std::unique_ptr<PersonSegmenter> segmenter_;

    std::mutex sceneLock_;
    std::optional<std::pair<std::string, QImage>> sceneCache_;
};

}  // namespace vm
