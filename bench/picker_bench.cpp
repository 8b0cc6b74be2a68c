// The area picker's speed: from the record hot key to the picker on screen, and one full
// repaint of a screen overlay at 3840 × 2160. Runs on the X server named by DISPLAY (the
// hot key needs a real one); prints medians in milliseconds.
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QSettings>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include "app/recording_flow.h"
#include "capture/capture_controller.h"
#include "platform/desktop/preferences.h"
#include "platform/x11/key_grab.h"
#include "ui/recording/picker_screen_view.h"
#include "ui/recording/recording_area_picker.h"

namespace {

using namespace vm;

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

void press(xcb_connection_t* c, uint32_t keysym, bool down) {
    xcb_test_fake_input(c, down ? XCB_KEY_PRESS : XCB_KEY_RELEASE, x11::keycodeOf(c, keysym),
                        XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
}

void sync(xcb_connection_t* c) {
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

bool processUntil(const std::function<bool()>& condition, int limitMs = 10000) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < limitMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        if (condition())
            return true;
    }
    return false;
}

// Hot key → every overlay of the picker exposed, `runs` times.
std::vector<double> hotKeyToPicker(Preferences& preferences, int runs) {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    CaptureEngine::Options options;
    options.recordingsRoot = std::filesystem::temp_directory_path() / "vellomark-picker-bench";
    CaptureController capture(options);
    RecordingFlow flow(capture, preferences,
                       {[](const std::string&, bool) {}, {}, [](std::string_view) {}});
    flow.installHotKeys([] {});
    std::vector<double> times;
    for (int i = 0; i < runs && flow.hasRecordHotKey(); ++i) {
        QElapsedTimer t;
        press(c, 0xffe3, true);
        press(c, 0xffe9, true);
        t.start();
        press(c, 0x72, true);
        press(c, 0x72, false);
        press(c, 0xffe9, false);
        press(c, 0xffe3, false);
        sync(c);
        bool shown = processUntil([&] {
            auto* picker = flow.activePicker();
            if (!picker || picker->panels().empty())
                return false;
            for (auto* view : picker->panels()) {
                if (!view->windowHandle() || !view->windowHandle()->isExposed())
                    return false;
            }
            return true;
        });
        if (shown)
            times.push_back(t.nsecsElapsed() / 1e6);
        if (auto* picker = flow.activePicker())
            picker->finish(std::nullopt);
        processUntil([&] { return flow.activePicker() == nullptr; });
        processUntil([] { return false; }, 100);
    }
    xcb_disconnect(c);
    return times;
}

// Paints of a 3840 × 2160 overlay shown on the X server, timed inside paintEvent.
class TimedView : public PickerScreenView {
  public:
    using PickerScreenView::PickerScreenView;
    std::vector<double> times;

  protected:
    void paintEvent(QPaintEvent* event) override {
        QElapsedTimer t;
        t.start();
        PickerScreenView::paintEvent(event);
        times.push_back(t.nsecsElapsed() / 1e6);
    }
};

struct PaintFigures {
    std::vector<double> whole;    // the whole screen
    std::vector<double> changed;  // what a moved area needs
};

PaintFigures overlayPaint(Preferences& preferences, int runs) {
    std::vector<Screen> screens{{1, "UHD", {0, 0, 3840, 2160}, {0, 0, 3840, 2132}, 1}};
    RecordingPickerModel model(screens, true, [] { return std::vector<CapturableWindow>{}; });
    model.setMode(CaptureMode::area);
    model.areaDisplay = 1;
    model.area = Rect{400, 300, 1600, 900};
    QPixmap desktop(3840, 2160);
    {
        QPainter p(&desktop);
        QLinearGradient g(0, 0, 3840, 2160);
        g.setColorAt(0, QColor(120, 170, 220));
        g.setColorAt(1, QColor(230, 200, 160));
        p.fillRect(desktop.rect(), g);
    }
    TimedView view(model, preferences, screens[0].frame, 1, "UHD", 1, 0.45, desktop, {});
    view.setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
    view.setGeometry(0, 0, 3840, 2160);
    view.modelChanged();
    view.show();
    processUntil([&] { return !view.times.empty(); });
    PaintFigures figures;
    for (int i = 0; i < runs; ++i) {
        size_t before = view.times.size();
        view.repaint();
        if (view.times.size() > before)
            figures.whole.push_back(view.times.back());
    }
    for (int i = 0; i < runs; ++i) {
        size_t before = view.times.size();
        model.area = Rect{400.0 + i * 7, 300.0 + i * 3, 1600, 900};
        view.modelChanged();
        // Everything the change repaints, whichever paint events carry it.
        processUntil([&] { return view.times.size() > before; }, 2000);
        processUntil([] { return false; }, 30);
        double sum = 0;
        for (size_t k = before; k < view.times.size(); ++k)
            sum += view.times[k];
        if (view.times.size() > before)
            figures.changed.push_back(sum);
    }
    return figures;
}

}  // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("DISPLAY")) {
        std::fprintf(stderr, "picker_bench needs an X server (DISPLAY)\n");
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    QString settings = QString::fromStdString(
        (std::filesystem::temp_directory_path() / "vellomark-picker-bench.ini").string());
    Preferences preferences(std::make_unique<QSettings>(settings, QSettings::IniFormat));
    preferences.setValue("captureMode", "area");
    preferences.remove("captureAreaRect");

    auto paint = overlayPaint(preferences, 60);
    std::printf("overlay repaint at 3840x2160, whole screen: median %.2f ms (%zu runs)\n",
                median(paint.whole), paint.whole.size());
    std::printf("overlay repaint at 3840x2160, after the area moved: median %.2f ms (%zu runs)\n",
                median(paint.changed), paint.changed.size());
    auto open = hotKeyToPicker(preferences, 10);
    std::printf("hot key to picker on screen: median %.1f ms (%zu runs)\n", median(open),
                open.size());
    return 0;
}
