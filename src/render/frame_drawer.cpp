#include "render/frame_drawer.h"

#include "render/frame_composer.h"

namespace vm {

FrameDrawer drawerFor(const FrameComposer& composer) {
    return {composer.canvasW(),
            composer.canvasH(),
            [&composer](const QImage& screen, const QImage* camera, double sourceTime) {
                return composer.compose(screen, camera, sourceTime);
            },
            [&composer](double sourceTime) { return composer.sourceScaleAt(sourceTime); },
            [&composer](const QImage& screen, const QImage* camera, double sourceTime,
                        double sourceScale) {
                return composer.compose(screen, camera, sourceTime, sourceScale);
            },
            [&composer](const image::YuvFrameView& screen, const QImage* camera,
                        double sourceTime) { return composer.compose(screen, camera, sourceTime); },
            true};
}

}  // namespace vm
