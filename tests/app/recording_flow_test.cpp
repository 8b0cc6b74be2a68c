#include <gtest/gtest.h>

#include <QWidget>
#include <QWindow>

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <thread>

#include "app/recording_flow.h"
#include "capture/capture_controller.h"
#include "capture/global_hot_key.h"
#include "capture/picture_hue.h"
#include "media/still_image.h"
#include "media/video_decoder.h"
#include "media/video_frame.h"
#include "support/picture_difference.h"
#include "ui/recording/countdown_overlay.h"
#include "ui/recording/flow_test_support.h"
#include "ui/recording/picker_screen_view.h"
#include "ui/recording/recording_area_picker.h"
#include "ui/recording/recording_hud.h"

namespace vm {
namespace {

using testing::flowApplication;
using testing::processFor;
using testing::processUntil;
using testing::typeKey;
using namespace std::chrono_literals;

#define VM_REQUIRE_FLOW_APP()                                             \
    do {                                                                  \
        VM_REQUIRE_DISPLAY();                                             \
        ASSERT_TRUE(flowApplication()) << "no widget application on xcb"; \
    } while (0)

bool onScreen(QWidget* w) {
    return w && w->isVisible() && w->windowHandle() && w->windowHandle()->isExposed();
}

TEST(GlobalHotKeyTest, FiresOnceWithItsModifiersWhateverTheLocks) {
    VM_REQUIRE_FLOW_APP();
    testing::TestDesktop desktop;
    int fired = 0;
    auto key = GlobalHotKey::defaultRecordHotKey([&] { ++fired; });
    ASSERT_TRUE(key);
    typeKey(desktop, testing::kKeyR, {testing::kControlL, testing::kAltL});
    EXPECT_TRUE(processUntil([&] { return fired == 1; }));
    typeKey(desktop, testing::kKeyR);  // R alone
    typeKey(desktop, testing::kKeyR, {testing::kControlL});
    processFor(200ms);
    EXPECT_EQ(fired, 1);
    typeKey(desktop, testing::kNumLock);
    typeKey(desktop, testing::kKeyR, {testing::kControlL, testing::kAltL});
    typeKey(desktop, testing::kNumLock);
    EXPECT_TRUE(processUntil([&] { return fired == 2; }));
}

TEST(GlobalHotKeyTest, PickerKeysAnswerOnlyWhileHeldAndEachKeyOnlyItsOwnAction) {
    VM_REQUIRE_FLOW_APP();
    testing::TestDesktop desktop;
    int record = 0, starts = 0, cancels = 0;
    auto recordKey = GlobalHotKey::defaultRecordHotKey([&] { ++record; });
    {
        auto keys = GlobalHotKey::pickerHotKeys([&] { ++starts; }, [&] { ++cancels; });
        ASSERT_EQ(keys.size(), 3u);
        typeKey(desktop, testing::kEscape);
        EXPECT_TRUE(processUntil([&] { return cancels == 1; }));
        typeKey(desktop, testing::kReturn);
        EXPECT_TRUE(processUntil([&] { return starts == 1; }));
        processFor(100ms);
        EXPECT_EQ(record, 0);
        EXPECT_EQ(cancels, 1);
    }
    // Released: another client can take Escape again.
    processFor(50ms);
    auto other = x11::KeyGrab::grab(desktop.c(), testing::kEscape, 0);
    EXPECT_TRUE(other);
}

TEST(GlobalHotKeyTest, AKeyAnotherClientHoldsIsLeftOutQuietly) {
    VM_REQUIRE_FLOW_APP();
    testing::TestDesktop desktop;
    auto held = x11::KeyGrab::grab(desktop.c(), testing::kKeyR, x11::kControlMask | x11::kAltMask);
    ASSERT_TRUE(held);
    testing::TestPreferences preferences;
    CaptureController capture({});
    RecordingFlow flow(capture, preferences.preferences(), {});
    int teleprompter = 0;
    flow.installHotKeys([&] { ++teleprompter; });
    EXPECT_FALSE(flow.hasRecordHotKey());
    typeKey(desktop, testing::kKeyR, {testing::kControlL, testing::kAltL});
    typeKey(desktop, 0x70, {testing::kControlL, testing::kAltL});  // P still works
    EXPECT_TRUE(processUntil([&] { return teleprompter == 1; }));
    EXPECT_EQ(flow.activePicker(), nullptr);
    EXPECT_EQ(capture.state().kind, CaptureEngine::StateKind::idle);
}

TEST(CountdownOverlayTest, ShowsEachSecondThenRunsOut) {
    VM_REQUIRE_FLOW_APP();
    CountdownOverlay countdown;
    std::optional<bool> result;
    std::vector<int> shown;
    countdown.run(3, Rect{100, 100, 400, 300}, [&](bool ranOut) { result = ranOut; });
    ASSERT_TRUE(countdown.badge());
    EXPECT_TRUE(processUntil([&] {
        if (auto* b = countdown.badge(); b && (shown.empty() || shown.back() != b->number()))
            shown.push_back(b->number());
        return result.has_value();
    }));
    EXPECT_EQ(shown, (std::vector<int>{3, 2, 1}));
    EXPECT_EQ(result, true);
    EXPECT_EQ(countdown.badge(), nullptr);

    CountdownOverlay none;
    std::optional<bool> noneResult;
    none.run(0, std::nullopt, [&](bool ranOut) { noneResult = ranOut; });
    EXPECT_EQ(noneResult, true);  // at once, with no panel
    EXPECT_EQ(none.badge(), nullptr);
}

TEST(CountdownOverlayTest, EscapeAnywhereEndsItAtOnce) {
    VM_REQUIRE_FLOW_APP();
    testing::TestDesktop desktop;
    CountdownOverlay countdown;
    std::optional<bool> result;
    bool goneWhenCancelled = false;
    countdown.run(3, std::nullopt, [&](bool ranOut) {
        result = ranOut;
        goneWhenCancelled = countdown.badge() == nullptr;
    });
    ASSERT_TRUE(processUntil([&] { return onScreen(countdown.badge()); }));
    processFor(300ms);  // the monitor is watching by now
    typeKey(desktop, testing::kEscape);
    ASSERT_TRUE(processUntil([&] { return result.has_value(); }, 5s));
    EXPECT_EQ(result, false);
    EXPECT_TRUE(goneWhenCancelled);
    EXPECT_TRUE(countdown.cancelled());
}

TEST(CountdownOverlayTest, TheBadgeStaysEightPointsInsideItsScreen) {
    const Rect screen{0, 0, 1920, 1080};
    struct Case {
        const char* name;
        Point centre;
        Point origin;
    };
    const Case cases[] = {
        {"centred", {960, 540}, {840, 420}},
        {"bottom-left corner", {10, 10}, {8, 8}},
        {"top-right corner", {1915, 1075}, {1672, 832}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CountdownOverlay::badgeOrigin(screen, c.centre), c.origin);
    }
}

// The whole flow against a real engine: recordings go to a folder of the test's own.
class RecordingFlowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        VM_REQUIRE_FLOW_APP();
        ASSERT_TRUE(desktop_.ok());
        preferences_.set("countdownSeconds", 0);
        preferences_.set("recordSystemAudio", false);
        CaptureEngine::Options options;
        options.recordingsRoot = preferences_.folder().path() / "Vellomark";
        // No session bus to ask for the notification server here.
        options.hideNotifications = [] { return false; };
        capture_ = std::make_unique<CaptureController>(options);
        RecordingFlow::Options flowOptions;
        flowOptions.log = [this](std::string_view line) {
            std::lock_guard lock(logMutex_);
            log_.emplace_back(line);
        };
        flowOptions.onStopped = [this](std::optional<RecordingSession> s) {
            stopped_ = true;
            session_ = std::move(s);
        };
        flow_ = std::make_unique<RecordingFlow>(*capture_, preferences_.preferences(), flowOptions);
        flow_->installHotKeys([] {});
        ASSERT_TRUE(flow_->hasRecordHotKey());
    }
    void TearDown() override {
        flow_.reset();
        capture_.reset();
        for (auto w : windows_)
            desktop_.destroy(w);
    }
    std::string logText() {
        std::lock_guard lock(logMutex_);
        std::string all;
        for (const auto& l : log_)
            all += l + "\n";
        return all + capture_->engine().lastError().value_or("");
    }
    bool logged(std::string_view line) {
        std::lock_guard lock(logMutex_);
        return std::find(log_.begin(), log_.end(), line) != log_.end();
    }
    void pressRecordHotKey() {
        typeKey(desktop_, testing::kKeyR, {testing::kControlL, testing::kAltL});
    }
    bool pickerOnScreen() {
        auto* picker = flow_->activePicker();
        return picker && !picker->panels().empty() && onScreen(picker->panels().front());
    }
    bool recording() { return capture_->state().kind == CaptureEngine::StateKind::recording; }
    void stopAndWait() {
        flow_->stopRecording();
        ASSERT_TRUE(processUntil([&] { return stopped_; }, 60s));
    }

    testing::TestDesktop desktop_;
    testing::TestPreferences preferences_;
    std::unique_ptr<CaptureController> capture_;
    std::unique_ptr<RecordingFlow> flow_;
    std::mutex logMutex_;
    std::vector<std::string> log_;
    bool stopped_ = false;
    std::optional<RecordingSession> session_;
    std::vector<xcb_window_t> windows_;
};

TEST_F(RecordingFlowTest, HotKeyOpensThePickerAndEscapeCancels) {
    preferences_.set("captureMode", "area");  // no area remembered: nothing at the pointer
    pressRecordHotKey();
    ASSERT_TRUE(processUntil([&] { return pickerOnScreen(); }));
    typeKey(desktop_, testing::kEscape);
    ASSERT_TRUE(processUntil([&] { return flow_->activePicker() == nullptr; }));
    EXPECT_TRUE(logged("recording cancelled — target picker dismissed"));
    EXPECT_FALSE(flow_->isStarting());
    EXPECT_EQ(capture_->state().kind, CaptureEngine::StateKind::idle);
}

TEST_F(RecordingFlowTest, ADragDrawsTheAreaAndReturnRecordsItWithBorderAndControls) {
    preferences_.set("captureMode", "area");
    pressRecordHotKey();
    ASSERT_TRUE(processUntil([&] { return pickerOnScreen(); }));
    RecordingPickerModel& model = flow_->activePicker()->model();

    typeKey(desktop_, testing::kReturn);  // nothing picked yet: the picker stays
    processFor(200ms);
    ASSERT_TRUE(flow_->activePicker());

    testing::dragPointer(desktop_, 400, 300, 460, 600);  // 60 wide: too narrow
    EXPECT_EQ(model.area, std::nullopt);
    testing::dragPointer(desktop_, 400, 300, 1000, 700);
    ASSERT_TRUE(model.area);
    // Root pixels (400, 300)–(1000, 700) in global points, y up from the bottom at 1080.
    EXPECT_EQ(*model.area, (Rect{400, 380, 600, 400}));

    typeKey(desktop_, testing::kReturn);
    ASSERT_TRUE(processUntil([&] { return recording() && flow_->hud().controlPanel(); }, 30s))
        << capture_->engine().lastError().value_or("");
    EXPECT_EQ(flow_->activePicker(), nullptr);
    auto target = capture_->engine().currentTarget();
    ASSERT_TRUE(target);
    EXPECT_EQ(target->kind, CaptureTarget::Kind::area);
    EXPECT_EQ(target->rect, (Rect{400, 380, 600, 400}));
    RecordingBorder* border = flow_->hud().borderPanel();
    RecordingControl* control = flow_->hud().controlPanel();
    ASSERT_TRUE(processUntil([&] { return onScreen(border) && onScreen(control); }));
    EXPECT_EQ(border->geometry(), QRect(397, 297, 606, 406));
    // 14 points below the area, centred on it.
    EXPECT_EQ(control->geometry(), QRect(582, 714, 236, 64));

    // The stop button ends the recording.
    QPoint stop = control->mapToGlobal(control->stopButtonRect().center());
    desktop_.movePointer(stop.x(), stop.y());
    processFor(100ms);
    desktop_.button(1, true);
    desktop_.button(1, false);
    ASSERT_TRUE(processUntil([&] { return stopped_; }, 60s));
    ASSERT_TRUE(session_) << capture_->engine().lastError().value_or("");
    EXPECT_EQ(flow_->hud().borderPanel(), nullptr);
    EXPECT_EQ(flow_->hud().controlPanel(), nullptr);
}

TEST_F(RecordingFlowTest, TheHotKeyConfirmsAPickAndCancelsTheCountdown) {
    preferences_.set("captureMode", "window");
    preferences_.set("countdownSeconds", 3);
    desktop_.movePointer(1500, 900);  // over no window: the picker opens in window mode
    pressRecordHotKey();
    ASSERT_TRUE(processUntil([&] { return pickerOnScreen(); }));
    RecordingPickerModel& model = flow_->activePicker()->model();
    pressRecordHotKey();  // nothing picked: the picker stays open
    processFor(200ms);
    ASSERT_TRUE(flow_->activePicker());
    model.setMode(CaptureMode::fullScreen);  // as the bar's pill does
    model.changed();
    pressRecordHotKey();  // the screen under the pointer is picked: confirmed
    ASSERT_TRUE(processUntil([&] { return flow_->activeCountdown() != nullptr; }));
    EXPECT_EQ(flow_->activePicker(), nullptr);
    ASSERT_TRUE(processUntil([&] { return onScreen(flow_->activeCountdown()->badge()); }));
    pressRecordHotKey();
    ASSERT_TRUE(processUntil([&] { return flow_->activeCountdown() == nullptr; }));
    EXPECT_TRUE(logged("recording cancelled — countdown stopped with the hotkey"));
    processFor(300ms);
    EXPECT_EQ(capture_->state().kind, CaptureEngine::StateKind::idle);
    EXPECT_FALSE(flow_->isStarting());
}

TEST_F(RecordingFlowTest, AWindowPickedWithTwoClicksIsRecordedAndFollowed) {
    preferences_.set("captureMode", "window");
    xcb_window_t target =
        desktop_.makeWindow(300, 200, 640, 400, testing::pixelOf(0, 0, 255), "Recorded", 4321);
    windows_.push_back(target);
    desktop_.movePointer(1500, 900);  // over no window: the picker opens
    pressRecordHotKey();
    ASSERT_TRUE(processUntil([&] { return pickerOnScreen(); }));
    RecordingPickerModel& model = flow_->activePicker()->model();
    auto clickAt = [&](int x, int y) {
        desktop_.movePointer(x, y);
        processFor(80ms);
        desktop_.button(1, true);
        desktop_.button(1, false);
        processFor(80ms);
    };
    clickAt(1500, 900);  // no window there: nothing changes
    EXPECT_FALSE(model.selectedWindow);
    clickAt(500, 400);
    ASSERT_TRUE(model.selectedWindow);
    EXPECT_EQ(model.selectedWindow->id, target);
    clickAt(520, 420);  // the selected window again: start
    ASSERT_TRUE(processUntil([&] { return recording() && flow_->hud().borderPanel(); }, 30s))
        << logText();
    RecordingBorder* border = flow_->hud().borderPanel();
    EXPECT_EQ(border->geometry(), QRect(297, 197, 646, 406));
    EXPECT_EQ(capture_->engine().currentTarget()->window.id, target);

    desktop_.move(target, 200, 100);
    EXPECT_TRUE(processUntil([&] { return border->geometry() == QRect(197, 97, 646, 406); }));
    RecordingControl* control = flow_->hud().controlPanel();
    // 14 points below the window, centred on it.
    EXPECT_TRUE(processUntil([&] { return control->pos() == QPoint(402, 514); }))
        << control->pos().x() << "," << control->pos().y();
    stopAndWait();
    EXPECT_TRUE(session_);
}

// The root window's background, as a desktop without a wallpaper tool paints it; put back
// to the server's black when the test ends.
class RootBackground {
  public:
    RootBackground(testing::TestDesktop& desktop, uint32_t rgb) : desktop_(desktop) { set(rgb); }
    ~RootBackground() { set(0); }

  private:
    void set(uint32_t rgb) {
        xcb_window_t root = desktop_.connection().root();
        xcb_change_window_attributes(desktop_.c(), root, XCB_CW_BACK_PIXEL, &rgb);
        xcb_clear_area(desktop_.c(), 0, root, 0, 0, 0, 0);
        desktop_.sync();
    }
    testing::TestDesktop& desktop_;
};

// An application window that draws itself (its background is None, so the server leaves it
// to the application): at once when it first appears, and `lag` after every later uncovering,
// as a busy application does.
class LazyWindow {
  public:
    LazyWindow(QRect place, uint32_t rgb, std::chrono::milliseconds lag) : lag_(lag) {
        auto opened = x11::Connection::open();
        if (!opened)
            return;
        connection_ = std::move(opened.value());
        xcb_connection_t* c = connection_->get();
        window_ = xcb_generate_id(c);
        const uint32_t values[] = {XCB_BACK_PIXMAP_NONE, XCB_EVENT_MASK_EXPOSURE};
        xcb_create_window(c, XCB_COPY_FROM_PARENT, window_, connection_->root(), int16_t(place.x()),
                          int16_t(place.y()), uint16_t(place.width()), uint16_t(place.height()), 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                          XCB_CW_BACK_PIXMAP | XCB_CW_EVENT_MASK, values);
        gc_ = xcb_generate_id(c);
        xcb_create_gc(c, gc_, window_, XCB_GC_FOREGROUND, &rgb);
        size_ = place.size();
        xcb_map_window(c, window_);
        xcb_flush(c);
        thread_ = std::thread([this] { run(); });
    }
    ~LazyWindow() {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
    }
    bool drawn() const { return draws_ > 0; }

  private:
    void run() {
        xcb_connection_t* c = connection_->get();
        bool pending = false;
        auto due = std::chrono::steady_clock::now();
        while (!stop_) {
            while (auto* event = xcb_poll_for_event(c)) {
                if ((event->response_type & 0x7F) == XCB_EXPOSE && !pending) {
                    pending = true;
                    due = std::chrono::steady_clock::now() + (draws_ > 0 ? lag_ : 0ms);
                }
                std::free(event);
            }
            if (pending && std::chrono::steady_clock::now() >= due) {
                xcb_rectangle_t all{0, 0, uint16_t(size_.width()), uint16_t(size_.height())};
                xcb_poly_fill_rectangle(c, window_, gc_, 1, &all);
                xcb_flush(c);
                ++draws_;
                pending = false;
            }
            std::this_thread::sleep_for(2ms);
        }
    }

    std::chrono::milliseconds lag_;
    std::unique_ptr<x11::Connection> connection_;
    xcb_window_t window_ = 0;
    xcb_gcontext_t gc_ = 0;
    QSize size_;
    std::atomic<int> draws_{0};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

TEST_F(RecordingFlowTest, TheFirstFramesShowTheDesktopAsTheRestDo) {
    preferences_.set("captureMode", "fullScreen");
    preferences_.set("countdownSeconds", 1);
    const uint32_t desktopColour = testing::pixelOf(40, 150, 90);
    RootBackground background(desktop_, desktopColour);
    // A window beside the badge; under it, an application slow to draw what the badge
    // uncovers; and a small window that keeps changing so the grabber takes frame after frame.
    windows_.push_back(desktop_.makeWindow(0, 0, 500, 1080, testing::pixelOf(0, 0, 255)));
    const QRect slow(760, 340, 400, 400);  // the badge is centred on the screen
    LazyWindow lazy(slow, testing::pixelOf(230, 150, 30), 1500ms);
    ASSERT_TRUE(processUntil([&] { return lazy.drawn(); }));
    xcb_window_t changing = desktop_.makeWindow(100, 100, 40, 40, testing::pixelOf(0, 0, 250));
    windows_.push_back(changing);
    desktop_.movePointer(960, 540);
    pressRecordHotKey();
    ASSERT_TRUE(processUntil([&] { return flow_->activeCountdown() != nullptr; }));
    ASSERT_TRUE(processUntil([&] { return onScreen(flow_->activeCountdown()->badge()); }));
    const QRect badge = flow_->activeCountdown()->badge()->geometry();
    ASSERT_TRUE(processUntil([&] { return recording() && flow_->hud().controlPanel(); }, 30s))
        << logText();
    RecordingControl* control = flow_->hud().controlPanel();
    ASSERT_TRUE(processUntil([&] { return onScreen(control); }));
    const QRect panel = control->geometry();
    for (int i = 0; i < 12; ++i) {
        desktop_.fill(changing, i % 2 ? testing::pixelOf(0, 0, 255) : testing::pixelOf(0, 0, 200));
        processFor(50ms);
    }
    stopAndWait();
    ASSERT_TRUE(session_) << capture_->engine().lastError().value_or("");

    auto decoder = media::VideoDecoder::open(session_->folderURL / RecordingSession::kCaptureMovie);
    ASSERT_TRUE(decoder) << decoder.error().message;
    std::vector<media::BgraImage> frames;
    while (frames.size() < 3) {
        auto frame = decoder->next();
        ASSERT_TRUE(frame && frame.value()) << "the movie holds fewer than three frames";
        auto picture = media::convertToBgra(frame.value()->view(), 1920, 1080);
        ASSERT_TRUE(picture) << picture.error().message;
        frames.push_back(std::move(picture.value()));
    }
    auto pixel = [](const media::BgraImage& image, int x, int y) {
        const uint8_t* p = image.pixels.data() + (size_t(y) * image.width + x) * 4;
        return QColor(p[2], p[1], p[0]);
    };
    const QColor desktop(40, 150, 90), blue(0, 0, 255), orange(230, 150, 30);
    const QRect changed(96, 96, 48, 48);
    for (size_t f = 0; f < frames.size(); ++f) {
        SCOPED_TRACE("frame " + std::to_string(f + 1));
        int redPixels = 0, wrong = 0;
        // Every pixel of the whole picture, on a 4-pixel grid: the desktop's colour right of
        // the window, the window's blue on its left, nothing of the badge (its red ring, its
        // dark disc) and nothing of the border or the controls.
        for (int y = 2; y < 1080; y += 4) {
            for (int x = 2; x < 1920; x += 4) {
                if (changed.contains(x, y))
                    continue;
                QColor c = pixel(frames[f], x, y);
                if (c.red() > 180 && c.green() < 110 && c.blue() < 110)
                    ++redPixels;
                const QColor expected = x < 500 ? blue : slow.contains(x, y) ? orange : desktop;
                if (testing::largestChannelDifference(c, expected) >= 24 && ++wrong <= 5) {
                    ADD_FAILURE() << "at " << x << "," << y << ": " << c.red() << " " << c.green()
                                  << " " << c.blue()
                                  << (badge.contains(x, y)   ? " (under the badge)"
                                      : panel.contains(x, y) ? " (under the controls)"
                                                             : "");
                }
            }
        }
        EXPECT_EQ(redPixels, 0);
        EXPECT_EQ(wrong, 0);
    }
}

// Without a compositor, an application behind the area picker has to repaint what the
// picker covered, which a busy one does late. The countdown that follows the picker shows
// the screen through its face: that picture holds the application's own pixels, nothing of
// the picker.
TEST_F(RecordingFlowTest, TheCountdownShowsTheScreenWithoutThePicker) {
    preferences_.set("captureMode", "window");
    preferences_.set("countdownSeconds", 3);
    // The badge is centred on the screen; the application lies all round it and repaints
    // only long after the test has ended.
    const QColor orange(230, 150, 30);
    LazyWindow lazy(QRect(560, 140, 800, 800),
                    testing::pixelOf(orange.red(), orange.green(), orange.blue()), 600s);
    ASSERT_TRUE(processUntil([&] { return lazy.drawn(); }));
    desktop_.movePointer(1600, 1000);  // over no window: the picker opens in window mode
    pressRecordHotKey();
    ASSERT_TRUE(processUntil([&] { return pickerOnScreen(); }));
    RecordingPickerModel& model = flow_->activePicker()->model();
    model.setMode(CaptureMode::fullScreen);  // as the bar's pill does
    model.changed();
    desktop_.movePointer(960, 540);
    ASSERT_TRUE(processUntil([&] { return model.pointer == Point{960, 540}; }));
    pressRecordHotKey();  // the screen under the pointer is picked
    ASSERT_TRUE(processUntil([&] { return flow_->activeCountdown() != nullptr; }));
    ASSERT_TRUE(processUntil([&] { return onScreen(flow_->activeCountdown()->badge()); }));
    const QImage backdrop = flow_->activeCountdown()->badge()->backdrop().toImage();
    ASSERT_EQ(backdrop.size(), QSize(CountdownBadge::kSide, CountdownBadge::kSide));
    int wrong = 0;
    for (int y = 0; y < backdrop.height(); y += 2) {
        for (int x = 0; x < backdrop.width(); x += 2) {
            const QColor c = backdrop.pixelColor(x, y);
            if (testing::largestChannelDifference(c, orange) > 8 && ++wrong <= 5) {
                ADD_FAILURE() << "at " << x << "," << y << ": " << c.red() << " " << c.green()
                              << " " << c.blue();
            }
        }
    }
    EXPECT_EQ(wrong, 0);
    pressRecordHotKey();  // cancels the countdown
    ASSERT_TRUE(processUntil([&] { return flow_->activeCountdown() == nullptr; }));
    ASSERT_TRUE(processUntil([&] { return !flow_->isStarting(); }));
}

TEST_F(RecordingFlowTest, BorderAndControlsAreAbsentFromTheRecordedMovie) {
    preferences_.set("captureMode", "fullScreen");
    windows_.push_back(desktop_.makeWindow(0, 0, 1920, 1080, testing::pixelOf(0, 0, 255)));
    xcb_window_t changing = desktop_.makeWindow(100, 100, 40, 40, testing::pixelOf(0, 0, 250));
    windows_.push_back(changing);
    desktop_.movePointer(960, 540);
    pressRecordHotKey();  // full-screen mode: the display under the pointer, no picker
    ASSERT_TRUE(processUntil([&] { return recording() && flow_->hud().controlPanel(); }, 30s))
        << logText();
    RecordingControl* control = flow_->hud().controlPanel();
    ASSERT_TRUE(processUntil([&] { return onScreen(control); }));
    QRect panel = control->geometry();
    for (int i = 0; i < 24; ++i) {
        desktop_.fill(changing, i % 2 ? testing::pixelOf(0, 0, 255) : testing::pixelOf(0, 0, 200));
        processFor(50ms);
    }
    stopAndWait();
    ASSERT_TRUE(session_) << capture_->engine().lastError().value_or("");
    auto decoder = media::VideoDecoder::open(session_->folderURL / RecordingSession::kCaptureMovie);
    ASSERT_TRUE(decoder) << decoder.error().message;
    auto frame = decoder->frameAt(0.6);
    ASSERT_TRUE(frame && frame.value());
    using testing::Hue;
    // Under the control panel and under the border's line, only the blue window shows.
    EXPECT_EQ(testing::hueAt(*frame.value(), panel.center().x(), panel.center().y()), Hue::blue);
    EXPECT_EQ(testing::hueAt(*frame.value(), panel.left() + 24, panel.center().y()), Hue::blue);
    EXPECT_EQ(testing::hueAt(*frame.value(), 960, 2), Hue::blue);
    EXPECT_EQ(testing::hueAt(*frame.value(), 2, 540), Hue::blue);
}

}  // namespace
}  // namespace vm
