#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>

#include "base/error.h"
#include "media/composition.h"
#include "media/movie_info.h"
#include "render/frame_drawer.h"
#include "timeline/clip_map.h"

namespace vm {

// Writes an edit as an animated GIF that loops forever: output frame i at i / f seconds
// (f the frame rate clamped to 8 ... 24), drawn by the frame composer, each frame with a
// palette of its own. Frame delays are whole hundredths of a second; they are rounded
// from the running time, not frame by frame, so they add up to the edit's duration. Each
// drawn frame first keeps the colour the GIF shows (the palette's, as the file holds it)
// wherever it is within kSteadyTolerance of it, kFlatSteadyTolerance inside flat areas
// (image::holdSteadyPixels), so a recording's compression noise leaves those pixels to the
// canvas rather than writing them again, while every pixel stands within that tolerance,
// or the palette's error of the frame that writes it, of its own frame: what has passed
// leaves no trace.
//
// Threads: export blocks the calling (background) thread, which reads, draws and writes;
// each drawn frame is reduced to its palette on a thread of its own while the next one is
// decoded and drawn, one at a time (the next frame is held against what it leaves shown),
// finished before export returns. cancel() may be called
// from any thread and takes effect before the next frame. Progress is reported on the
// calling thread. The GIF is written to a temporary file beside the target that replaces
// it only once complete: a failed or stopped export leaves an earlier file as it was and
// no temporary file.
//
// Errors (domain "Vellomark"): 30 no video track, 32 the file cannot be created, 34 no
// screen frame at all, 35 the file cannot be finished (also when no frame could be drawn,
// since a GIF without an image shows nothing). A decoder that dies gets one fresh reader
// per frame; damaged bytes are moved past with the last good picture, as in the MP4
// export. Other reading errors of the movie layer pass unchanged; a stopped export ends
// with cancellationError().
class GifRenderer {
  public:
    static constexpr int kNoVideoTrack = 30;
    static constexpr int kCannotCreate = 32;
    static constexpr int kNoVideoFrames = 34;
    static constexpr int kCannotFinish = 35;
    // The longest side a GIF is drawn at: the editor caps the canvas to this.
    static constexpr int kResolutionCap = 900;
    // How far, in levels per channel, a shown pixel may stand from the frame being drawn
    // before it is written again: above a decoded recording's usual noise, below what the
    // eye sees in moving pictures. Holding more is closer as well as smaller where the noise
    // is all that changes: a flat area kept still matches the picture better than its noise
    // written again pixel by pixel (at 900 px, 15 fps, 7 against 6: testsrc2 5.02 MB against
    // 5.15 at an SSIM 0.00003 higher; a screen capture's SSIM about as high). Above 7 the pixels
    // around a screen capture's changing text stay off enough to lower its SSIM (by 0.0018 at
    // 8), and a slow fade stands further behind.
    static constexpr int kSteadyTolerance = 7;
    // The same inside a flat area (image::holdSteadyPixels): no more than the palette's own
    // error there, the two levels within which the remap gives a smooth pixel its nearest
    // colour undithered, so what passed over the area (a halo's edge, a caption's letters)
    // leaves no visible ghost. Measured at 900 px, 15 fps against no separate bound: a
    // screen capture's GIF 8.55 MB against 8.02 at an SSIM 0.0001 lower, testsrc2 5.02 MB
    // against 5.01 at one 0.0001 higher; holding nothing in flat areas made them 11.8 and
    // 5.7 MB, and counting a pixel with one equal neighbour as flat, 11.4 MB for the capture.
    static constexpr int kFlatSteadyTolerance = 2;

    using Progress = std::function<void(double)>;

    // The resolution cap the editor gives a GIF export's composer: the settings' cap
    // when it is below 900, otherwise 900.
    static int resolutionCap(std::optional<int> settingsCap);
    // The frame rate a GIF export uses for a requested one.
    static int effectiveFrameRate(int fps);

    // Exports once. Progress goes from the first frame's value in steps of at least 0.01
    // and ends with one report of 1 after a successful finish.
    Result<void> exportGif(const media::Composition& composition, const ClipMap& clipMap,
                           const FrameDrawer& composer, int fps,
                           std::optional<int32_t> cameraTrackID,
                           const media::Transform& screenTransform, const std::filesystem::path& to,
                           const Progress& progress);

    void cancel();
    bool isCancelled() const;

  private:
    mutable std::mutex lock_;  // guards cancelled_
    bool cancelled_ = false;
    double lastReportedProgress_ = -1;  // the export's thread only
};

}  // namespace vm
