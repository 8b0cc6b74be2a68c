#include "render/compose_settings.h"

namespace vm {

ComposeSettings ComposeSettings::newProject() {
    ComposeSettings s;
    s.background = BackgroundChoice::gradient(std::string(kDefaultGradientId));
    s.backgroundBlur = 0;
    s.paddingFraction = 0.07;
    s.cornerRadius = 20;
    s.shadow = true;
    s.windowFrame = WindowFrameStyle::none;
    s.aspect = CanvasAspect::automatic;
    s.zoom = ZoomSettings{true, 1.8, 0.35, 1.7, 2.4};
    s.cursorSize = 1.0;
    s.cursorSmoothing = 0.5;
    s.hideCursor = false;
    s.clickRipples = true;
    s.cursorHalo = false;
    s.clickSound = false;
    s.cursorSpotlight = false;
    s.spotlightDim = 0.55;
    s.showKeystrokes = true;
    s.cameraEnabled = true;
    s.cameraPosition = PiPPosition::bottomRight;
    s.cameraSize = 0.24;
    s.cameraShape = CameraShape::organic;
    s.cameraBorder = CameraBorder::aurora;
    s.cameraBorderWidth = 5;
    s.cameraShadow = true;
    s.cameraBackdrop = CameraBackdrop::none;
    s.cameraScene = std::string(kDefaultGradientId);
    s.sceneTransition = 0.6;
    s.resolutionCap = 2560;
    return s;
}

std::optional<double> aspectRatio(CanvasAspect aspect) {
    switch (aspect) {
        case CanvasAspect::wide:
            return 16.0 / 9.0;
        case CanvasAspect::vertical:
            return 0.5625;
        case CanvasAspect::square:
            return 1.0;
        case CanvasAspect::classic:
            return 4.0 / 3.0;
        case CanvasAspect::automatic:
            break;
    }
    return std::nullopt;
}

}  // namespace vm
