#include "capture/camera_recorder.h"

#include "base/monotonic_clock.h"

namespace vm {

CameraRecorder::CameraRecorder(std::unique_ptr<CameraSource> source,
                               CaptureWriterFactory makeWriter)
    : source_(std::move(source)), makeWriter_(std::move(makeWriter)) {}

CameraRecorder::~CameraRecorder() {
    source_->stop();
}

bool CameraRecorder::start(const std::filesystem::path& file) {
    file_ = file;
    std::error_code ignored;
    std::filesystem::remove(file_, ignored);
    return source_
        ->start(intake_,
                [this](std::shared_ptr<const ScreenFrame> frame) {
                    if (waiting_ >= kMaxWaiting) {
                        ++dropped_;  // late: the writer has not taken the earlier ones yet
                        return;
                    }
                    ++waiting_;
                    queue_.async([this, frame = std::move(frame)] {
                        handle(*frame);
                        --waiting_;
                    });
                })
        .ok();
}

void CameraRecorder::handle(const ScreenFrame& frame) {
    if (failed_)
        return;
    if (!writer_) {
        CaptureMovieSettings settings;
        settings.path = file_;
        settings.size = {frame.width, frame.height};
        settings.frameRate = 30;
        auto made = makeWriter_(settings);
        // A writer that cannot be made costs this picture only; the next one tries again.
        if (!made)
            return;
        writer_ = std::move(made.value());
        firstPtsNs_ = frame.ptsNs;
    }
    double pts = nanosecondsToSeconds(frame.ptsNs - *firstPtsNs_);
    // A picture that arrives out of order is dropped, as a late camera frame is.
    if (pts < 0)
        return;
    if (!writer_->writeVideo(frame, pts))
        failed_ = true;
}

std::optional<double> CameraRecorder::stop() {
    source_->stop();
    intake_.sync([] {});  // every picture the source delivered is passed on or dropped
    std::optional<double> first;
    queue_.sync([&] {
        if (!writer_)
            return;
        (void)writer_->finish();
        writer_.reset();
        first = nanosecondsToSeconds(*firstPtsNs_);
    });
    return first;
}

}  // namespace vm
