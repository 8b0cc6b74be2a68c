// Records an area of the display with the system audio into a recordings root until it is
// killed: the recorder the crash tests end with SIGKILL. Arguments: the recordings root, the
// area in root pixels (x, y, width, height) and, optionally, milliseconds the encoder waits
// before each picture (an encoder that falls behind, as on a busy machine). Prints
// "recording <folder name>" once the recording runs, or "failed <reason>" and exits 1.

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "capture/capture_engine.h"
#include "platform/x11/x11_desktop.h"

namespace {

class SlowWriter final : public vm::CaptureMovieWriter {
  public:
    SlowWriter(std::unique_ptr<vm::CaptureMovieWriter> writer, std::chrono::milliseconds delay)
        : writer_(std::move(writer)), delay_(delay) {}
    vm::Result<void> writeVideo(const vm::ScreenFrame& frame, double pts) override {
        std::this_thread::sleep_for(delay_);
        return writer_->writeVideo(frame, pts);
    }
    vm::Result<void> writeAudio(int track, const vm::AudioChunk& chunk, double pts) override {
        return writer_->writeAudio(track, chunk, pts);
    }
    bool firstFragmentOpen() const override { return writer_->firstFragmentOpen(); }
    vm::Result<void> fillSilenceToFirstCut() override { return writer_->fillSilenceToFirstCut(); }
    vm::Result<void> finish() override { return writer_->finish(); }

  private:
    std::unique_ptr<vm::CaptureMovieWriter> writer_;
    std::chrono::milliseconds delay_;
};

}  // namespace

int main(int argc, char** argv) {
    using namespace vm;
    if (argc != 6 && argc != 7) {
        std::fprintf(stderr, "usage: %s root x y width height [encoder delay ms]\n", argv[0]);
        return 2;
    }
    CaptureEngine::Options options;
    options.recordingsRoot = argv[1];
    options.makeCamera = [] { return std::unique_ptr<CameraSource>(); };
    options.log = [](std::string_view) {};
    if (argc == 7) {
        std::chrono::milliseconds delay(std::atoi(argv[6]));
        options.makeWriter = [delay](const CaptureMovieSettings& settings)
            -> Result<std::unique_ptr<CaptureMovieWriter>> {
            auto writer = makeMovieFileWriter(settings);
            if (!writer)
                return writer.error();
            return std::unique_ptr<CaptureMovieWriter>(
                std::make_unique<SlowWriter>(std::move(writer.value()), delay));
        };
    }
    CaptureEngine engine(options);
    engine.refreshDisplays();
    auto desktop = X11Desktop::open();
    if (!desktop || !engine.selectedDisplayID()) {
        std::printf("failed no display\n");
        return 1;
    }
    Rect area = (*desktop)->space().toGlobal(
        Rect{std::atof(argv[2]), std::atof(argv[3]), std::atof(argv[4]), std::atof(argv[5])});
    engine.start(CaptureTarget::makeArea(*engine.selectedDisplayID(), area), true, false, false,
                 false);
    if (engine.state().kind != CaptureEngine::StateKind::recording) {
        std::printf("failed %s\n", engine.lastError().value_or("").c_str());
        return 1;
    }
    std::printf("recording %s\n", engine.currentSessionName()->c_str());
    std::fflush(stdout);
    for (;;)
        pause();
}
