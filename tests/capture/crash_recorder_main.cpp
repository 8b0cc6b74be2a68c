// Records an area of the display with the system audio into a recordings root until it is
// killed: the recorder the crash tests end with SIGKILL. Arguments: the recordings root and
// the area in root pixels (x, y, width, height). Prints "recording <folder name>" once the
// recording runs, or "failed <reason>" and exits 1.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "capture/capture_engine.h"
#include "platform/x11/x11_desktop.h"

int main(int argc, char** argv) {
    using namespace vm;
    if (argc != 6) {
        std::fprintf(stderr, "usage: %s root x y width height\n", argv[0]);
        return 2;
    }
    CaptureEngine::Options options;
    options.recordingsRoot = argv[1];
    options.makeCamera = [] { return std::unique_ptr<CameraSource>(); };
    options.log = [](std::string_view) {};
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
