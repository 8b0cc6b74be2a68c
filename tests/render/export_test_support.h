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

// What a crash during a recording can leave: a 12 s fragmented recording at 10 fps (frame
// n shows code n) whose last fragment (10 ... 12 s) has its media bytes overwritten by noise.
Result<void> writeDamagedRecording(const std::filesystem::path& path);

// The stderr line an exporter writes for a stretch of video it could not decode, from the
// start of the damage (9.x s: the decoder holds a frame or two back) to the end, 12 s.
bool loggedDamageToTheEnd(const std::string& log);

// How an export into a folder that already holds an earlier export is made to end.
enum class ExportEnding { completes, stoppedPartWay, diskFull };

// Runs `exportIt` into `folder`/`name`, which holds an earlier export, ending each of the
// three ways (a full disk is a file-size limit, which fails writes even for root; the
// umask is 027 meanwhile). A stopped or failed export keeps the earlier file whole and
// leaves nothing else in the folder; a complete one replaces it with a file whose
// permissions follow the umask.
void expectEarlierExportKeptUntilComplete(
    const std::filesystem::path& folder, const std::filesystem::path& name,
    const std::function<Result<void>(const std::filesystem::path&, ExportEnding)>& exportIt);

// The threads this process runs now.
int threadCount();

}  // namespace vm::testing
