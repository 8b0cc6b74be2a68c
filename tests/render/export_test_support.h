#pragma once

#include <filesystem>
#include <functional>

#include "fixtures/temp_dir.h"
#include "fixtures/test_movie.h"
#include "render/frame_drawer.h"
#include "timeline/clip_composition_builder.h"

namespace vm::testing {

// A screen movie written by our own writer and the composition the editor would build
// over it for one kept range from 0 to `outputDuration`.
ClipCompositionBuilder::Built buildExport(const std::filesystem::path& movie,
                                          double outputDuration);

// A drawer that stands where the editor puts the frame composer: the screen picture
// scaled to the canvas, so the source's frame code stays readable in the output.
FrameDrawer scalingDrawer(int width, int height);

// Runs `exportIt` on the two compositions no picture can be drawn from (one without a video
// track, one whose video track holds only an empty second) and expects each to fail with
// its code and the message every exporter gives for it.
void expectPicturelessFailures(
    const std::function<Result<void>(const media::Composition&)>& exportIt, int noVideoTrackCode,
    int noVideoFramesCode);

// The threads this process runs now.
int threadCount();

}  // namespace vm::testing
