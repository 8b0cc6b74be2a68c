// The whole road of a recording, driven as a user would: the real application on the test
// X server and sound server, found on screen through the accessibility bus (as a screen
// reader finds it) and driven only by pointer and keys through XTest, from the first start
// on an empty home to exported movies. Each step fails with its name, and leaves a
// screenshot (and, when it fails, the windows as the accessibility bus reads them) in the
// build folder's "road-screenshots".

#include <gtest/gtest.h>
#include <signal.h>

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRectF>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <span>
#include <sstream>
#include <thread>
#include <utility>
#include <vector>

#include <xcb/xcb.h>
#include <nlohmann/json.hpp>

#include "fixtures/recording_fixture.h"
#include "fixtures/temp_dir.h"
#include "media/movie_info.h"
#include "models/edit_document.h"
#include "models/events_file.h"
#include "models/recording_session.h"
#include "platform/x11/key_grab.h"
#include "render/edit_settings.h"
#include "render/frame_composer.h"
#include "render/redaction.h"
#include "support/accessible_desktop.h"
#include "support/event_loop.h"
#include "support/tone_player.h"
#include "support/x11_test_support.h"

namespace vm {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::AccessibleElement;

constexpr uint32_t kControlL = 0xffe3, kAltL = 0xffe9, kShiftL = 0xffe1, kReturn = 0xff0d,
                   kHome = 0xff50, kDown = 0xff54, kEscape = 0xff1b;

// A window that plays a moving picture: a bright square crossing a dark field, moved by a
// thread of its own through a connection of its own. The field is a fine checker of two dark
// shades: detail everywhere for a blur to take away, and nothing near white, where the
// caption's words are looked for.
class MovingPicture {
  public:
    MovingPicture(int x, int y, int w, int h) {
        field_ = desktop_.makeWindow(x, y, w, h, testing::pixelOf(30, 40, 60), "road picture");
        checker(w, h);
        square_ = desktop_.makeWindow(x, y + h / 3, h / 3, h / 3, testing::pixelOf(250, 200, 40));
        thread_ = std::thread([this, x, y, w, h] {
            for (int i = 0; !stop_; ++i) {
                desktop_.move(square_, x + (i * 12) % (w - h / 3), y + h / 3);
                std::this_thread::sleep_for(40ms);
            }
        });
    }
    ~MovingPicture() {
        stop_ = true;
        thread_.join();
        desktop_.destroy(square_);
        desktop_.destroy(field_);
    }

  private:
    static constexpr int kCell = 6;  // the checker's squares, in screen pixels

    // Paints the field's background as the checker.
    void checker(int w, int h) {
        xcb_connection_t* c = desktop_.c();
        const xcb_pixmap_t pattern = xcb_generate_id(c);
        xcb_create_pixmap(c, desktop_.connection().screen().root_depth, pattern, field_,
                          uint16_t(w), uint16_t(h));
        const xcb_gcontext_t pen = xcb_generate_id(c);
        uint32_t shade = testing::pixelOf(30, 40, 60);
        xcb_create_gc(c, pen, pattern, XCB_GC_FOREGROUND, &shade);
        const xcb_rectangle_t whole{0, 0, uint16_t(w), uint16_t(h)};
        xcb_poly_fill_rectangle(c, pattern, pen, 1, &whole);
        shade = testing::pixelOf(110, 120, 140);
        xcb_change_gc(c, pen, XCB_GC_FOREGROUND, &shade);
        std::vector<xcb_rectangle_t> cells;
        for (int top = 0; top < h; top += kCell)
            for (int left = (top / kCell % 2) * kCell; left < w; left += 2 * kCell)
                cells.push_back({int16_t(left), int16_t(top), kCell, kCell});
        xcb_poly_fill_rectangle(c, pattern, pen, uint32_t(cells.size()), cells.data());
        xcb_change_window_attributes(c, field_, XCB_CW_BACK_PIXMAP, &pattern);
        xcb_clear_area(c, 0, field_, 0, 0, 0, 0);
        xcb_free_gc(c, pen);
        xcb_free_pixmap(c, pattern);
        desktop_.sync();
    }

    testing::TestDesktop desktop_;
    xcb_window_t field_ = 0, square_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

class RoadTest : public ::testing::Test {
  protected:
    void SetUp() override {
        VM_REQUIRE_DISPLAY();
        testing::ensureGuiApplication();
        accessibility_ = std::make_unique<testing::AccessibilityBus>(dir_ / "session");
        ASSERT_TRUE(accessibility_->error().isEmpty()) << accessibility_->error().toStdString();
        ASSERT_TRUE(desktop_.ok());
        fs::remove_all(shots_);
        fs::create_directories(shots_);
    }

    void TearDown() override {
        if (app_ && app_->state() != QProcess::NotRunning) {
            ::kill(static_cast<pid_t>(app_->processId()), SIGTERM);
            app_->waitForFinished(60000);
        }
        if (app_)
            std::cerr << "The application's standard error:\n" << errors() << "\n";
    }

    // What the application wrote on standard error so far.
    std::string errors() {
        if (app_) {
            stderr_ += app_->readAllStandardError().toStdString();
            if (app_->state() == QProcess::NotRunning && !exitNoted_) {
                exitNoted_ = true;
                stderr_ += "[the application ended with code " + std::to_string(app_->exitCode()) +
                           (app_->exitStatus() == QProcess::CrashExit ? ", crashed" : "") + "]\n";
                stderr_ += crashReports();
            }
        }
        return stderr_;
    }

    fs::path home() const { return dir_ / "home"; }
    fs::path recordingsRoot() const { return home() / "Videos" / "Vellomark"; }

    void startApp() {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        const auto folder = [&](const char* name, const fs::path& path) {
            fs::create_directories(path);
            environment.insert(name, QString::fromStdString(path.string()));
        };
        folder("HOME", home());
        folder("XDG_CONFIG_HOME", home() / ".config");
        folder("XDG_DATA_HOME", home() / ".local" / "share");
        folder("XDG_CACHE_HOME", home() / ".cache");
        // A runtime folder of its own: the one running instance's socket lives there.
        folder("XDG_RUNTIME_DIR", dir_ / "runtime");
        fs::permissions(dir_ / "runtime", fs::perms::owner_all);
        environment.insert("DBUS_SESSION_BUS_ADDRESS",
                           QString::fromStdString(accessibility_->sessionAddress()));
        // Qt reads its windows to assistive technology only when asked to; a desktop with
        // a screen reader running asks through the session bus, this test through Qt's switch.
        environment.insert("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
        environment.insert("QT_QPA_PLATFORM", "xcb");
        environment.remove("XDG_SESSION_TYPE");
        environment.remove("WAYLAND_DISPLAY");
        exitNoted_ = false;
        app_ = std::make_unique<QProcess>();
        app_->setProcessEnvironment(environment);
        app_->setProcessChannelMode(QProcess::SeparateChannels);
        // Where a save panel proposes its file first, as a launcher starts it in the home.
        app_->setWorkingDirectory(QString::fromStdString(home().string()));
        app_->start(VELLOMARK_APP_BINARY, {});
        ASSERT_TRUE(app_->waitForStarted(10000));
    }

    std::vector<AccessibleElement> showing() {
        return app_ ? accessibility_->showing(app_->processId()) : std::vector<AccessibleElement>{};
    }

    // The first showing element with the role and name, waiting for it to appear.
    std::optional<AccessibleElement> await(const QString& role, const QString& name,
                                           std::chrono::seconds limit = 30s) {
        return awaitWhere(
            [&](const AccessibleElement& e) {
                return e.role == role && e.name == name && !e.extents.isEmpty();
            },
            limit);
    }

    // The editor window's top left corner on screen: the window opens centred on the
    // screen, so places read off its layout are taken from there.
    QPoint editorOrigin() {
        auto frame = await("frame", "Vellomark \u2014 Editor");
        return frame ? frame->extents.topLeft() : QPoint();
    }

    void click(QPoint at) {
        desktop_.movePointer(at.x(), at.y());
        std::this_thread::sleep_for(60ms);
        desktop_.button(1, true);
        std::this_thread::sleep_for(40ms);
        desktop_.button(1, false);
        std::this_thread::sleep_for(60ms);
    }

    // The first showing element that meets the condition, waiting for one.
    std::optional<AccessibleElement> awaitWhere(
        const std::function<bool(const AccessibleElement&)>& condition,
        std::chrono::seconds limit = 30s) {
        std::optional<AccessibleElement> found;
        testing::runEventsUntil(
            [&] {
                for (const AccessibleElement& e : showing()) {
                    if (condition(e)) {
                        found = e;
                        return true;
                    }
                }
                std::this_thread::sleep_for(50ms);
                return false;
            },
            double(limit.count()));
        return found;
    }

    bool logged(const std::string& line, std::chrono::seconds limit) {
        return testing::runEventsUntil(
            [&] {
                std::this_thread::sleep_for(20ms);
                return activityLog().find(line) != std::string::npos;
            },
            double(limit.count()));
    }

    // Clicks the element with the role and name once it shows; false when it never does.
    bool clickOn(const QString& role, const QString& name) {
        auto element = await(role, name);
        if (!element) {
            ADD_FAILURE() << "no " << role.toStdString() << " \"" << name.toStdString()
                          << "\" on screen";
            return false;
        }
        click(element->centre());
        return true;
    }

    // Turns the wheel `notches` down with the pointer at `at`.
    void wheelDown(QPoint at, int notches) {
        desktop_.movePointer(at.x(), at.y());
        for (int notch = 0; notch < notches; ++notch) {
            desktop_.button(5, true);
            desktop_.button(5, false);
            std::this_thread::sleep_for(25ms);
        }
    }

    // A bar's menu button in the timeline, which the wheel over the timeline brings into
    // view when it lies below the fold; nothing when it never shows.
    std::optional<AccessibleElement> timelineButton(const QString& name) {
        const int tracksRight = editorOrigin().x() + 840;
        auto scroller = awaitWhere([&](const AccessibleElement& e) {
            return e.role == "scroll bar" && e.extents.left() < tracksRight &&
                   e.extents.height() > 100;
        });
        if (!scroller)
            return std::nullopt;
        for (int turn = 0; turn < 20; ++turn) {
            auto button = await("button menu", name, 5s);
            if (!button)
                return std::nullopt;
            if (button->extents.bottom() < scroller->extents.bottom())
                return button;
            wheelDown(scroller->centre() - QPoint(300, 0), 2);
            std::this_thread::sleep_for(150ms);
        }
        return std::nullopt;
    }

    // No panel here takes a tray icon: the application says so at each start, and keeps
    // the editor as its window. The notice is closed with its OK button.
    bool dismissTrayNotice() { return dismissNotices({"This desktop has no system tray"}); }

    // Closes the notices that say `texts` with their OK buttons; each must come up. Notices
    // of one start come up together, the later over the earlier.
    bool dismissNotices(const std::vector<QString>& texts) {
        for (const auto& text : texts) {
            if (!await("label", text)) {
                ADD_FAILURE() << "no notice: " << text.toStdString();
                return false;
            }
        }
        return testing::runEventsUntil(
            [&] {
                if (auto ok = await("push button", "OK", 1s))
                    click(ok->centre());
                return std::none_of(texts.begin(), texts.end(),
                                    [&](const QString& text) { return await("label", text, 0s); });
            },
            30);
    }

    void drag(QPoint from, QPoint to) {
        desktop_.movePointer(from.x(), from.y());
        std::this_thread::sleep_for(60ms);
        desktop_.button(1, true);
        for (int i = 1; i <= 10; ++i) {
            std::this_thread::sleep_for(25ms);
            desktop_.movePointer(from.x() + (to.x() - from.x()) * i / 10,
                                 from.y() + (to.y() - from.y()) * i / 10);
        }
        std::this_thread::sleep_for(60ms);
        desktop_.button(1, false);
        std::this_thread::sleep_for(60ms);
    }

    void key(uint32_t keysym, std::initializer_list<uint32_t> held = {}) {
        for (uint32_t m : held)
            desktop_.key(x11::keycodeOf(desktop_.c(), m), true);
        const uint8_t code = x11::keycodeOf(desktop_.c(), keysym);
        desktop_.key(code, true);
        desktop_.key(code, false);
        for (auto it = std::rbegin(held); it != std::rend(held); ++it)
            desktop_.key(x11::keycodeOf(desktop_.c(), *it), false);
        std::this_thread::sleep_for(30ms);
    }

    void type(const std::string& text) {
        for (char c : text) {
            if (std::isupper(static_cast<unsigned char>(c)))
                key(uint32_t(std::tolower(static_cast<unsigned char>(c))), {kShiftL});
            else
                key(uint32_t(static_cast<unsigned char>(c)));
        }
    }

    // The whole screen as it is now.
    QImage screen() {
        xcb_connection_t* c = desktop_.c();
        const xcb_screen_t& s = desktop_.connection().screen();
        auto* reply = xcb_get_image_reply(c,
                                          xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, s.root, 0, 0,
                                                        s.width_in_pixels, s.height_in_pixels, ~0u),
                                          nullptr);
        if (!reply)
            return {};
        QImage image(xcb_get_image_data(reply), s.width_in_pixels, s.height_in_pixels,
                     QImage::Format_RGB32);
        QImage copy = image.copy();
        std::free(reply);
        return copy;
    }

    // Runs one step of the road under its name: a failure in it names the step, and the
    // step's screenshot (and on failure the windows as read) are kept. Whether it passed.
    bool step(const std::string& name, const std::function<void()>& body) {
        ++stepNumber_;
        const std::string title = "step " + std::to_string(stepNumber_) + " (" + name + ")";
        const std::string file =
            (stepNumber_ < 10 ? "0" : "") + std::to_string(stepNumber_) + "-" + name;
        {
            SCOPED_TRACE(title);
            body();
            // No step ends on an alert: the only one expected (no tray) is closed in its step.
            for (const AccessibleElement& e : showing()) {
                if (e.depth == 0 && e.role == "alert message")
                    ADD_FAILURE() << "an alert is up: " << e.name.toStdString();
            }
        }
        screen().save(QString::fromStdString((shots_ / (file + ".png")).string()));
        if (HasFailure()) {
            std::ofstream(shots_ / (file + "-windows.txt"))
                << testing::describe(showing()).toStdString();
            ADD_FAILURE() << "The road stopped at " << title
                          << "; its screenshot and windows are in " << shots_;
            return false;
        }
        return true;
    }

    // The length shown right of the scrubber `bar`, in whole seconds; -1 when none shows.
    int endTime(const QRect& bar) {
        for (const AccessibleElement& e : showing()) {
            if (e.role == "label" && e.extents.left() >= bar.right() &&
                std::abs(e.extents.center().y() - bar.center().y()) < 10) {
                const QStringList parts = e.name.split(':');
                if (parts.size() == 2)
                    return parts[0].toInt() * 60 + parts[1].toInt();
            }
        }
        return -1;
    }

    // The picture of the library's one recording card, on screen; empty when none shows.
    QRect cardPicture() {
        auto card = awaitWhere([](const AccessibleElement& e) {
            return e.role == "filler" && e.extents.width() > 150 && e.extents.width() < 400 &&
                   e.extents.height() > 150 && e.extents.height() < 400;
        });
        if (!card)
            return {};
        return QRect(card->extents.left() + 8, card->extents.top() + 8, card->extents.width() - 16,
                     (card->extents.width() - 16) * 9 / 16);
    }

    // Opens the card's context menu and picks its `row`th entry (from 1) with the keys.
    void pickFromCardMenu(int row) {
        const QRect picture = cardPicture();
        desktop_.movePointer(picture.center().x(), picture.top() + 10);
        std::this_thread::sleep_for(100ms);
        desktop_.button(3, true);
        std::this_thread::sleep_for(40ms);
        desktop_.button(3, false);
        std::this_thread::sleep_for(400ms);
        for (int i = 0; i < row; ++i)
            key(kDown);
        key(kReturn);
        std::this_thread::sleep_for(300ms);
    }

    // The movie's frames, `perSecond` of them a second, 960 pixels wide, as ffmpeg decodes
    // them.
    std::vector<QImage> framesOf(const fs::path& movie, int perSecond) {
        const fs::path folder =
            dir_ / ("frames-" + std::to_string(perSecond) + "-" + movie.filename().string());
        fs::create_directories(folder);
        QProcess ffmpeg;
        ffmpeg.start("ffmpeg",
                     {"-nostdin", "-v", "error", "-i", QString::fromStdString(movie.string()),
                      "-vf", QString("fps=%1,scale=960:-2").arg(perSecond),
                      QString::fromStdString((folder / "%03d.png").string())});
        std::vector<QImage> frames;
        if (!ffmpeg.waitForFinished(120000) || ffmpeg.exitCode() != 0)
            return frames;
        for (int i = 1;; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "%03d.png", i);
            QImage frame(QString::fromStdString((folder / name).string()));
            if (frame.isNull())
                return frames;
            frames.push_back(frame);
        }
    }

    // The near-white pixels where the moved caption stands: the middle third of the top
    // three tenths, which the recorded picture leaves to the background.
    static int captionPixels(const QImage& frame) {
        int count = 0;
        for (int y = frame.height() / 30; y < frame.height() * 3 / 10; ++y) {
            for (int x = frame.width() / 3; x < frame.width() * 2 / 3; ++x) {
                const QRgb p = frame.pixel(x, y);
                count += qRed(p) > 200 && qGreen(p) > 200 && qBlue(p) > 200;
            }
        }
        return count;
    }

    // The box around the near-white pixels of `area` (screen pixels) in `image`, in screen
    // pixels; empty when there are none.
    static QRect whiteBox(const QImage& image, const QRect& area) {
        QRect box;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                const QRgb p = image.pixel(x, y);
                if (qRed(p) > 220 && qGreen(p) > 220 && qBlue(p) > 220)
                    box |= QRect(x, y, 1, 1);
            }
        }
        return box;
    }

    // Stops the preview. A short recording may already have played to its end on a busy
    // machine (Play shows again), and a click may land just as it ends: look again until
    // Play stays.
    bool stopPlaying() {
        for (int tries = 0; tries < 5; ++tries) {
            auto pause = await("push button", "Pause", 1s);
            if (!pause)
                break;
            click(pause->centre());
        }
        return await("push button", "Play", 5s).has_value();
    }

    // The recording's second shown at `at` seconds of the movie made from the saved `edit`;
    // nothing past its last clip.
    static std::optional<double> onSource(const nlohmann::json& edit, double at) {
        for (const auto& range : edit["keptRanges"]) {
            const double start = range.value("start", 0.0), end = range.value("end", 0.0);
            if (at < end - start)
                return start + at;
            at -= end - start;
        }
        return std::nullopt;
    }

    // How sharp the picture is in `area` of `frame`: the mean absolute difference in grey
    // between each pixel and its right and lower neighbours.
    static double sharpness(const QImage& frame, const QRect& area) {
        double sum = 0;
        int count = 0;
        for (int y = area.top(); y < area.bottom(); ++y) {
            for (int x = area.left(); x < area.right(); ++x) {
                const int here = qGray(frame.pixel(x, y));
                sum += std::abs(here - qGray(frame.pixel(x + 1, y))) +
                       std::abs(here - qGray(frame.pixel(x, y + 1)));
                count += 2;
            }
        }
        return count ? sum / count : 0;
    }

    // Where the recording's rectangle `box` (pixels, origin top left) lies in an exported
    // `frame` at source second `t`, laid out as the export's composer lays it out: the
    // canvas's padding and aspect and the zoom at that time. Trimmed by a tenth of each
    // side, off the seam where the picture is resampled across the box's border; empty
    // when it is not wholly in view.
    static QRect onFrame(const FrameComposer& composer, BlurRegion box, double t,
                         const QImage& frame) {
        box.start = -1;
        box.end = t + 1;
        const CanvasGeometry& g = composer.geometry();
        const auto placed = vm::blurFrames(std::span(&box, 1), t, g, composer.viewport(t));
        const CanvasRect video = g.videoRect;
        const CanvasRect r = placed.front().rect;
        if (r.x < video.x || r.y < video.y || r.maxX() > video.maxX() || r.maxY() > video.maxY())
            return {};
        const double sx = frame.width() / double(g.canvasW),
                     sy = frame.height() / double(g.canvasH);
        const QRectF area(r.x * sx, (g.canvasH - r.maxY()) * sy, r.width * sx, r.height * sy);
        return area
            .adjusted(area.width() / 10, area.height() / 10, -area.width() / 10,
                      -area.height() / 10)
            .toAlignedRect()
            .intersected(frame.rect().adjusted(0, 0, -1, -1));
    }

    // Where the recording's `source` second lies on the timeline of the saved `edit`.
    static double onTimeline(const nlohmann::json& edit, double source) {
        double at = 0;
        for (const auto& range : edit["keptRanges"]) {
            const double start = range.value("start", 0.0), end = range.value("end", 0.0);
            if (source > start)
                at += std::min(source, end) - start;
        }
        return at;
    }

    static std::string readFile(const fs::path& path) {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // The reports the crash handler left, as text.
    std::string crashReports() const {
        std::string text;
        const fs::path folder = home() / ".local" / "share" / "Vellomark" / "DiagnosticReports";
        if (!fs::is_directory(folder))
            return text;
        for (const auto& entry : fs::directory_iterator(folder)) {
            std::ifstream in(entry.path());
            std::stringstream report;
            report << in.rdbuf();
            text += entry.path().filename().string() + ":\n" + report.str() + "\n";
        }
        return text;
    }

    std::string activityLog() const {
        std::ifstream in(home() / ".local" / "share" / "Vellomark" / "diagnostics.log");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // A home where the welcome was completed and the library holds one recording of
    // `seconds`, as a finished capture leaves it; its folder goes to folder_.
    void prepareHome(double seconds) {
        fs::create_directories(home() / ".config" / "Vellomark");
        std::ofstream(home() / ".config" / "Vellomark" / "Vellomark.conf")
            << "[General]\ndidOnboard=true\n";
        testing::RecordingSpec spec;
        spec.capture.width = 1280;
        spec.capture.height = 720;
        spec.capture.duration = seconds;
        folder_ = recordingsRoot() / "2026-12-16 10.00.00";
        ASSERT_TRUE(testing::makeRecordingFolder(folder_, spec));
        duration_ = seconds;
    }

    // Starts the application on the prepared home and opens its recording from the library;
    // the scrubber's bar.
    std::optional<QRect> openPreparedRecording() {
        startApp();
        if (!dismissTrayNotice())
            return std::nullopt;
        const QRect picture = cardPicture();
        if (picture.isEmpty()) {
            ADD_FAILURE() << "no recording's card in the library";
            return std::nullopt;
        }
        desktop_.movePointer(picture.center().x(), picture.center().y());
        std::this_thread::sleep_for(400ms);
        click({picture.center().x() + 30, picture.center().y()});
        auto scrubber = awaitWhere([](const AccessibleElement& e) { return e.role == "slider"; });
        if (!scrubber) {
            ADD_FAILURE() << "the recording did not open";
            return std::nullopt;
        }
        if (!testing::runEventsUntil([&] { return endTime(scrubber->extents) > 0; }, 30)) {
            ADD_FAILURE() << "no length beside the scrubber";
            return std::nullopt;
        }
        return scrubber->extents;
    }

    // Cuts the second after the middle out of the open recording (split, split, pick the
    // clip between, delete) and returns once the shorter length shows.
    void cutOutASecond(const QRect& bar) {
        const int knob = bar.height();
        const auto seek = [&](double seconds) {
            key(kHome);
            const QPoint from(bar.left() + knob / 2, bar.center().y());
            drag(from, {from.x() + int(seconds / duration_ * (bar.width() - knob)), from.y()});
        };
        const int before = endTime(bar);
        seek(duration_ / 2);
        ASSERT_TRUE(clickOn("push button", "Split"));
        seek(duration_ / 2 + 1);
        ASSERT_TRUE(clickOn("push button", "Split"));
        auto split = await("push button", "Split");
        ASSERT_TRUE(split);
        click({editorOrigin().x() + 18 + int((duration_ / 2 + 0.5) / duration_ * 790),
               split->extents.bottom() + 24});
        ASSERT_TRUE(clickOn("push button", "Delete"));
        // The length shown is in whole seconds, cut off: a cut a few milliseconds longer than
        // the second (a split lands as near the knob as the pointer's pixels and the frame
        // shown allow) shows two seconds less. How much went is read from the saved edit;
        // here the window has to show a shorter length.
        ASSERT_TRUE(testing::runEventsUntil(
            [&] {
                const int shown = endTime(bar);
                return shown >= 0 && shown < before;
            },
            60))
            << "the cut does not show: " << endTime(bar) << " s shown, " << before << " s before; "
            << readFile(folder_ / "edit.json");
    }

    // Waits for the application to end; it must end normally with code 0 and leave no
    // crash report.
    void expectCleanExit() {
        ASSERT_TRUE(app_->waitForFinished(60000)) << "the application did not end";
        EXPECT_EQ(app_->exitStatus(), QProcess::NormalExit) << errors();
        EXPECT_EQ(app_->exitCode(), 0) << errors();
        EXPECT_EQ(crashReports(), "");
    }

    testing::TempDir dir_;
    std::unique_ptr<testing::AccessibilityBus> accessibility_;
    testing::TestDesktop desktop_;
    std::unique_ptr<QProcess> app_;
    const fs::path shots_ = fs::path(VELLOMARK_ROAD_SCREENSHOTS);
    int stepNumber_ = 0;
    fs::path folder_;      // the recording's folder
    double duration_ = 0;  // the recording's seconds
    int kept_ = 0;         // the length left after the cut, as the editor shows it
    std::string stderr_;
    bool exitNoted_ = false;
};

TEST_F(RoadTest, FromTheFirstStartToExportedMovies) {
    startApp();
    ASSERT_FALSE(HasFatalFailure());

    if (!step("first start", [&] {
            ASSERT_TRUE(await("filler", "Welcome to Vellomark")) << "the welcome window never came";
            ASSERT_TRUE(dismissTrayNotice());
            ASSERT_TRUE(clickOn("push button", "Continue"));
            ASSERT_TRUE(await("label", "Permissions"));
            ASSERT_TRUE(clickOn("push button", "Continue"));
            ASSERT_TRUE(await("label", "You\u2019re all set"));
            ASSERT_TRUE(clickOn("push button", "Get Started"));
            ASSERT_TRUE(testing::runEventsUntil(
                [&] { return !await("filler", "Welcome to Vellomark", 0s); }, 10))
                << "the welcome window stayed";
            // Without a tray the editor is the application's window.
            ASSERT_TRUE(await("frame", "Vellomark \u2014 Editor")) << "no window after the welcome";
        }))
        return;

    if (!step("record", [&] {
            // A moving picture and a tone beside the editor window, where no window covers them.
            const QRect area(1200, 600, 640, 360);
            MovingPicture picture(area.x(), area.y(), area.width(), area.height());
            testing::TonePlayer tone(440, 14);
            ASSERT_TRUE(clickOn("push button", "New Recording"));
            // The picker covers the screen; the area is dragged out over the picture and
            // Start begins the countdown (Ctrl+Alt+R, in contrast, records the screen under
            // the pointer at once).
            const QSize full(1920, 1080);
            ASSERT_TRUE(awaitWhere([&](const AccessibleElement& e) {
                return e.depth == 0 && e.extents.size() == full;
            })) << "no picker";
            ASSERT_TRUE(clickOn("radio button", "Area"));
            drag(area.topLeft(), area.bottomRight() + QPoint(1, 1));
            std::this_thread::sleep_for(300ms);
            screen().save(QString::fromStdString((shots_ / "02-record-picked.png").string()));
            ASSERT_TRUE(clickOn("push button", "Start Recording"));
            ASSERT_TRUE(logged("recording started", 30s)) << activityLog();
            screen().save(QString::fromStdString((shots_ / "02-record-running.png").string()));
            // Six seconds with two clicks and a word typed on the moving picture.
            desktop_.movePointer(area.x() + 100, area.y() + 100);
            std::this_thread::sleep_for(1500ms);
            click(area.topLeft() + QPoint(200, 150));
            std::this_thread::sleep_for(1000ms);
            click(area.topLeft() + QPoint(400, 250));
            std::this_thread::sleep_for(1000ms);
            type("hi");
            std::this_thread::sleep_for(2500ms);
            key('r', {kControlL, kAltL});
            ASSERT_TRUE(logged("recording stopped \u2713", 60s)) << activityLog();
        }))
        return;

    if (!step("edit", [&] {
            ASSERT_TRUE(await("frame", "Vellomark \u2014 Editor")) << "no editor window";
            // The preview plays: the elapsed time moves on.
            ASSERT_TRUE(clickOn("push button", "Play"));
            ASSERT_TRUE(awaitWhere([](const AccessibleElement& e) {
                return e.role == "label" && e.name.startsWith("00:0") && e.name != "00:00";
            })) << "the preview does not play";
            ASSERT_TRUE(stopPlaying()) << "the preview does not stop";
            const auto sessions = RecordingSession::loadAll(recordingsRoot());
            ASSERT_EQ(sessions.size(), 1u) << "the recordings root holds no single recording";
            folder_ = sessions.front().folderURL;
            const auto movie = media::probeMovie(folder_ / RecordingSession::kCaptureMovie);
            ASSERT_TRUE(movie && movie->duration) << "the recording's movie cannot be read";
            duration_ = *movie->duration;
            // The movie holds the picked area, 640 × 360.
            const media::TrackInfo* picture = movie->firstTrack(media::TrackKind::video);
            ASSERT_TRUE(picture);
            EXPECT_NEAR(picture->pixelWidth, 640, 2);
            EXPECT_NEAR(picture->pixelHeight, 360, 2);
            EXPECT_GE(duration_, 5.0);
            // The playhead goes where the user drags the scrubber's knob, from the start.
            auto scrubber =
                awaitWhere([](const AccessibleElement& e) { return e.role == "slider"; });
            ASSERT_TRUE(scrubber);
            const QRect bar = scrubber->extents;
            const int knob = bar.height();
            // The scrubber spans the timeline's `length` seconds: the recording's until the cut.
            const auto seek = [&](double seconds, double length) {
                key(kHome);
                const QPoint from(bar.left() + knob / 2, bar.center().y());
                drag(from, {from.x() + int(seconds / length * (bar.width() - knob)), from.y()});
            };
            const int before = endTime(bar);
            ASSERT_GT(before, 0) << "no length beside the scrubber";
            seek(duration_ / 2, duration_);
            ASSERT_TRUE(clickOn("push button", "Split"));
            seek(duration_ / 2 + 1, duration_);
            ASSERT_TRUE(clickOn("push button", "Split"));
            // The one-second clip between the two cuts, picked on the clips row and cut out.
            auto clips = awaitWhere([](const AccessibleElement& e) {
                return e.role == "push button" && e.name == "Split";
            });
            ASSERT_TRUE(clips);
            click({editorOrigin().x() + 18 + int((duration_ / 2 + 0.5) / duration_ * 790),
                   clips->extents.bottom() + 24});
            ASSERT_TRUE(clickOn("push button", "Delete"));
            screen().save(QString::fromStdString((shots_ / "03-edit-split.png").string()));
            auto text = timelineButton("Text");
            ASSERT_TRUE(text) << "the text bar's button never came into view";
            // The button's menu: its first item is a caption. A busy machine may open the
            // menu after the keys meant for it, so the pick is tried again while no field
            // for the words shows.
            std::optional<AccessibleElement> words;
            for (int tries = 0; tries < 3 && !words; ++tries) {
                click(text->centre());
                std::this_thread::sleep_for(300ms * (tries + 1));
                key(kDown);
                key(kReturn);
                // The new caption's words are typed in the text bar's field.
                words = awaitWhere(
                    [](const AccessibleElement& e) {
                        return e.role == "text" && e.description == "Text";
                    },
                    10s);
                if (!words)
                    key(kEscape);
            }
            ASSERT_TRUE(words) << "no field for the caption's words";
            click(words->centre());
            key('a', {kControlL});
            type("Hello");
            key(kReturn);
            // The playhead goes to the middle of the caption's time, where it shows whole; its
            // card is then dragged on the preview from the bottom to the top of the picture.
            // The caption runs to the movie's end, where it no longer shows: playing into it
            // for a while could overshoot it on a loaded machine.
            // Play and Pause first take the keys from the words' field, for Home to seek.
            ASSERT_TRUE(clickOn("push button", "Play"));
            std::this_thread::sleep_for(300ms);
            ASSERT_TRUE(stopPlaying()) << "the preview does not stop";
            {
                const auto edit =
                    nlohmann::json::parse(readFile(folder_ / "edit.json"), nullptr, false);
                ASSERT_TRUE(edit.is_object() &&
                            edit.value("textSegments", nlohmann::json()).size() == 1)
                    << "the caption is not saved";
                const double from = onTimeline(edit, edit["textSegments"][0].value("start", 0.0));
                const double to = onTimeline(edit, edit["textSegments"][0].value("end", 0.0));
                seek((from + to) / 2, duration_ - 1);
            }
            std::this_thread::sleep_for(800ms);
            auto preview = awaitWhere([](const AccessibleElement& e) {
                return e.role == "filler" && e.extents.width() > 600 && e.extents.height() > 250 &&
                       e.extents.height() < 500;
            });
            ASSERT_TRUE(preview) << "no preview";
            // The caption stands in the middle third of the picture's foot; the view's last
            // rows, a light line below the picture, are not its.
            const QRect& view = preview->extents;
            const QRect foot(view.left() + view.width() / 3, view.top() + view.height() * 4 / 5,
                             view.width() / 3, view.height() / 5 - 10);
            const QRect caption = whiteBox(screen(), foot);
            ASSERT_FALSE(caption.isEmpty()) << "the caption does not show on the preview";
            ASSERT_LT(caption.width(), foot.width()) << "white across the preview's foot";
            drag(caption.center(), {caption.center().x(), view.top() + view.height() / 6});
            const QRect head(foot.left(), view.top(), foot.width(), view.height() / 3);
            ASSERT_TRUE(
                testing::runEventsUntil([&] { return whiteBox(screen(), head).isValid(); }, 10))
                << "the caption did not move to the top of the preview";
            // Its release saved the new place: the top sixth of the picture.
            const auto movedAndSaved = [&] {
                const auto edit =
                    nlohmann::json::parse(readFile(folder_ / "edit.json"), nullptr, false);
                if (!edit.is_object() || edit.value("textSegments", nlohmann::json()).size() != 1)
                    return false;
                const auto& y = edit["textSegments"][0]["posY"];
                return y.is_number() && y.get<double>() < 0.4;
            };
            ASSERT_TRUE(testing::runEventsUntil(movedAndSaved, 10))
                << "the caption's new place is not saved: " << readFile(folder_ / "edit.json");
            auto blur = timelineButton("Blur");
            ASSERT_TRUE(blur) << "the blur bar's button never came into view";
            click(blur->centre());
            std::this_thread::sleep_for(300ms);
            key(kDown);
            key(kReturn);
            std::this_thread::sleep_for(500ms);
            screen().save(QString::fromStdString((shots_ / "03-edit-added.png").string()));
            ASSERT_TRUE(clickOn("push button", "Undo"));
            ASSERT_TRUE(clickOn("push button", "Redo"));
            std::this_thread::sleep_for(500ms);
            ASSERT_TRUE(testing::runEventsUntil(
                [&] {
                    kept_ = endTime(bar);
                    return kept_ < before && kept_ >= before - 2;
                },
                10))
                << "the length went from " << before << " s to " << kept_
                << " s: the cut second is not off the timeline";
            // Undo took the blur away and Redo brought it back; the caption kept its words, and
            // the clicks made their zooms.
            ASSERT_TRUE(testing::runEventsUntil(
                [&] {
                    const auto edit =
                        nlohmann::json::parse(readFile(folder_ / "edit.json"), nullptr, false);
                    return edit.is_object() &&
                           edit.value("textSegments", nlohmann::json()).size() == 1 &&
                           edit["textSegments"][0].value("text", "") == "Hello" &&
                           edit.value("blurRegions", nlohmann::json()).size() == 1 &&
                           !edit.value("zoomSegments", nlohmann::json()).empty() && movedAndSaved();
                },
                10))
                << readFile(folder_ / "edit.json");
        }))
        return;

    std::string savedEdit;
    if (!step("restart", [&] {
            // The desktop session ends the application as it ends at logout.
            ::kill(static_cast<pid_t>(app_->processId()), SIGTERM);
            ASSERT_TRUE(app_->waitForFinished(60000));
            ASSERT_EQ(app_->exitStatus(), QProcess::NormalExit) << errors();
            EXPECT_EQ(app_->exitCode(), 0);
            savedEdit = readFile(folder_ / "edit.json");
            ASSERT_FALSE(savedEdit.empty()) << "no edit was saved";
            errors();
            // A recording cut off by a crash before any of its movie reached the disk: the
            // start tells of it and sets its folder aside with all it holds.
            const fs::path lost = recordingsRoot() / "2020-01-01 10.00.00";
            fs::create_directories(lost);
            std::ofstream(lost / "capture.mov").close();
            std::ofstream(lost / "events.journal")
                << "vellomark-journal 1\nmeta 1920 1080 1\nzero 5\n";
            startApp();
            ASSERT_TRUE(dismissNotices(
                {"This desktop has no system tray", "A recording couldn\u2019t be recovered"}));
            const fs::path aside = recordingsRoot() / "2020-01-01 10.00.00 (not recovered)";
            EXPECT_TRUE(fs::exists(aside / "events.journal"));
            EXPECT_FALSE(fs::exists(lost));
            fs::remove_all(aside);
            ASSERT_TRUE(await("label", "1 recording")) << "the library does not list the recording";
            // The recording's card, with its thumbnail: its Edit button shows on hover.
            const QRect picture = cardPicture();
            ASSERT_FALSE(picture.isEmpty()) << "no recording's card in the library";
            const QImage thumbnail = screen().copy(picture);
            int bright = 0;
            for (int y = 0; y < thumbnail.height(); y += 2)
                for (int x = 0; x < thumbnail.width(); x += 2)
                    bright +=
                        qRed(thumbnail.pixel(x, y)) > 200 && qGreen(thumbnail.pixel(x, y)) > 150;
            EXPECT_GT(bright, 10) << "the card's thumbnail does not show the recorded picture";
            desktop_.movePointer(picture.center().x(), picture.center().y());
            std::this_thread::sleep_for(400ms);
            click({picture.center().x() + 30, picture.center().y()});
            auto scrubber =
                awaitWhere([](const AccessibleElement& e) { return e.role == "slider"; });
            ASSERT_TRUE(scrubber);
            EXPECT_TRUE(
                testing::runEventsUntil([&] { return endTime(scrubber->extents) == kept_; }, 10))
                << "the cut is not back";
            std::this_thread::sleep_for(1000ms);
            EXPECT_EQ(readFile(folder_ / "edit.json"), savedEdit);
        }))
        return;

    if (!step("export", [&] {
            ASSERT_TRUE(clickOn("push button", "Export"));
            // The first save panel proposes a file in the Videos folder; Return takes it.
            ASSERT_TRUE(await("dialog", "Export")) << "no save panel";
            std::this_thread::sleep_for(300ms);
            key(kReturn);
            ASSERT_TRUE(await("label", "Export finished \u2713", 120s))
                << "the MP4 export did not finish";
            std::vector<fs::path> movies;
            for (const auto& entry : fs::directory_iterator(home() / "Videos"))
                if (entry.path().extension() == ".mp4" &&
                    !entry.path().filename().string().starts_with("."))
                    movies.push_back(entry.path());
            ASSERT_EQ(movies.size(), 1u) << "no single exported MP4 in " << home() / "Videos";
            const auto info = media::probeMovie(movies.front());
            ASSERT_TRUE(info) << info.error().message;
            ASSERT_TRUE(info->duration);
            // The kept time: the recording less the second cut out.
            EXPECT_NEAR(*info->duration, duration_ - 1, 0.25);
            const media::TrackInfo* video = info->firstTrack(media::TrackKind::video);
            ASSERT_TRUE(video) << "the MP4 has no picture";
            EXPECT_TRUE(info->firstTrack(media::TrackKind::audio)) << "the MP4 has no sound";
            // The picked area is 16:9, and so is the movie made of it.
            ASSERT_GT(video->pixelHeight, 0);
            EXPECT_NEAR(double(video->pixelWidth) / video->pixelHeight, 16.0 / 9.0, 0.05);
            // The caption's white words show in the frames after the cut, and in none before.
            const std::vector<QImage> frames = framesOf(movies.front(), 2);
            ASSERT_GE(frames.size(), 8u) << "the MP4's frames cannot be read";
            // Frames two a second: the caption shows, at the top where it was dragged, in
            // those of its time on the movie's timeline (the saved edit's, less the cut), and
            // in none before it.
            const auto edit =
                nlohmann::json::parse(readFile(folder_ / "edit.json"), nullptr, false);
            ASSERT_TRUE(edit.is_object() &&
                        edit.value("textSegments", nlohmann::json()).size() == 1);
            const double from = onTimeline(edit, edit["textSegments"][0].value("start", 0.0));
            const double to = onTimeline(edit, edit["textSegments"][0].value("end", 0.0));
            int before = 0, after = 1 << 30;
            for (size_t i = 0; i < frames.size(); ++i) {
                const double at = double(i) / 2;
                if (at < from - 0.4)
                    before = std::max(before, captionPixels(frames[i]));
                else if (at > from + 0.6 && at < to - 0.6)
                    after = std::min(after, captionPixels(frames[i]));
            }
            EXPECT_LT(before, 5) << "white words before the caption starts";
            ASSERT_LT(after, 1 << 30)
                << "no frame within the caption's time, " << from << " s to " << to << " s";
            EXPECT_GT(after, 40) << "the caption's words are missing from its frames, " << from
                                 << " s to " << to << " s: " << [&] {
                                        std::string counts;
                                        for (const QImage& frame : frames)
                                            counts += std::to_string(captionPixels(frame)) + " ";
                                        return counts;
                                    }();

            // The blur region's area is blurred in the frames of its time: far less sharp than
            // the same area in frames outside its time, and than an area of the checkered
            // field beside it in the same frames.
            const auto events = EventsFile::load(folder_ / RecordingSession::kEventsFile);
            ASSERT_TRUE(events) << "the recording's events cannot be read";
            const auto document = readEditDocument(folder_);
            ASSERT_TRUE(document && *document) << "the saved edit cannot be read";
            AppliedEdit applied = applyEditDocument(**document, ComposeSettings::newProject(),
                                                    events->meta.duration, {});
            applied.settings.keptRanges = applied.keptRanges;
            ASSERT_EQ(applied.settings.blurRegions.size(), 1u) << "no single blur region saved";
            const BlurRegion region = applied.settings.blurRegions.front();
            const auto composer = FrameComposer::make(*events, applied.settings, folder_);
            ASSERT_TRUE(composer);
            // Beside it: the same box moved down by twice its height, or up when that leaves
            // the picture.
            BlurRegion beside = region;
            beside.y += 2 * region.height;
            if (beside.y + beside.height > events->meta.pixelHeight)
                beside.y = region.y - 2 * region.height;
            // Five frames a second, for several inside the blur's short time.
            const std::vector<QImage> fine = framesOf(movies.front(), 5);
            std::vector<double> blurred, besides, clear;
            for (size_t i = 0; i < fine.size(); ++i) {
                const auto t = onSource(edit, double(i) / 5);
                if (!t)
                    continue;
                const QRect area = onFrame(*composer, region, *t, fine[i]);
                if (area.width() < 8 || area.height() < 4)
                    continue;
                // A little off the blur's ends, for the frame the decoder picks near each time.
                if (*t > region.start + 0.12 && *t < region.end - 0.12) {
                    const QRect next = onFrame(*composer, beside, *t, fine[i]);
                    if (next.width() < 8 || next.height() < 4)
                        continue;
                    blurred.push_back(sharpness(fine[i], area));
                    besides.push_back(sharpness(fine[i], next));
                    if (blurred.size() == 1) {
                        // The first such frame with the two measured areas outlined.
                        QImage shown = fine[i].copy();
                        QPainter pen(&shown);
                        pen.setPen(Qt::red);
                        pen.drawRect(area.adjusted(-2, -2, 1, 1));
                        pen.setPen(Qt::green);
                        pen.drawRect(next.adjusted(-2, -2, 1, 1));
                        pen.end();
                        shown.save(
                            QString::fromStdString((shots_ / "05-export-blur.png").string()));
                    }
                } else if (*t < region.start - 0.3 || *t > region.end + 0.3) {
                    clear.push_back(sharpness(fine[i], area));
                }
            }
            const auto list = [](const std::vector<double>& values) {
                std::ostringstream text;
                text.precision(3);
                for (double value : values)
                    text << value << " ";
                return text.str();
            };
            ASSERT_FALSE(blurred.empty()) << "no frame inside the blur's time, " << region.start
                                          << " s to " << region.end << " s of the recording";
            ASSERT_FALSE(clear.empty()) << "no frame outside the blur's time";
            const double blurredMost = *std::max_element(blurred.begin(), blurred.end());
            std::cout << "Sharpness in the blur region while it is on (" << region.start << " s to "
                      << region.end << " s of the recording): " << list(blurred)
                      << "\nin the same area while it is off: " << list(clear)
                      << "\nbeside the region while it is on: " << list(besides) << "\n";
            // The square crossing the area hides much of the checker in some of the frames
            // outside: the middle of those frames is the area's usual sharpness.
            std::vector<double> sorted = clear;
            std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
            EXPECT_LT(blurredMost * 3, sorted[sorted.size() / 2])
                << "the blur region's area is not blurred: it is about as sharp in the frames "
                   "of its time ("
                << list(blurred) << ") as in the others (" << list(clear) << ")";
            EXPECT_LT(blurredMost * 3, *std::min_element(besides.begin(), besides.end()))
                << "the blur region's area is not blurred: it is about as sharp (" << list(blurred)
                << ") as the picture beside it (" << list(besides) << ")";

            // The GIF: its format chosen in the export panel, further down the inspector.
            auto inspector = await("push button", "Clean");
            ASSERT_TRUE(inspector) << "no inspector";
            wheelDown(inspector->centre(), 30);
            const int windowBottom = editorOrigin().y() + 760;
            auto gif = awaitWhere([&](const AccessibleElement& e) {
                return e.role == "radio button" && e.name == "GIF" &&
                       e.extents.bottom() < windowBottom;
            });
            ASSERT_TRUE(gif) << "no GIF format in the export panel";
            click(gif->centre());
            ASSERT_TRUE(clickOn("push button", "Export GIF"));
            ASSERT_TRUE(await("dialog", "Export")) << "no save panel for the GIF";
            std::this_thread::sleep_for(300ms);
            key(kReturn);
            fs::path animation;
            ASSERT_TRUE(testing::runEventsUntil(
                [&] {
                    for (const auto& entry : fs::directory_iterator(home() / "Videos"))
                        // Not the hidden file the export writes before it takes the name.
                        if (entry.path().extension() == ".gif" &&
                            !entry.path().filename().string().starts_with("."))
                            animation = entry.path();
                    // A whole GIF ends with its trailer byte, written as the file closes.
                    const std::string written = animation.empty() ? "" : readFile(animation);
                    return !written.empty() && written.back() == '\x3B' &&
                           await("label", "Export finished \u2713", 0s);
                },
                180))
                << "the GIF export did not finish";
            // It loops: the application extension asks for endless repeats.
            const std::string bytes = readFile(animation);
            const auto loop = bytes.find("NETSCAPE2.0");
            ASSERT_NE(loop, std::string::npos) << "the GIF does not loop";
            EXPECT_EQ(bytes.substr(loop + 11, 4), std::string("\x03\x01\x00\x00", 4))
                << "the GIF repeats a set number of times";
            EXPECT_GE(framesOf(animation, 2).size(), 6u) << "the GIF's frames cannot be read";
            // Nothing but the recording's folder in the recordings root.
            for (const auto& entry : fs::directory_iterator(recordingsRoot()))
                EXPECT_EQ(entry.path(), folder_) << "a stray file in the recordings root";
        }))
        return;

    if (!step("library", [&] {
            ASSERT_TRUE(clickOn("push button", "Library"));
            ASSERT_TRUE(await("label", "1 recording"));
            // Rename: the menu's fourth entry, the new name typed over the date, Return.
            pickFromCardMenu(4);
            ASSERT_TRUE(await("push button", "Rename")) << "no rename alert";
            key('a', {kControlL});
            type("Road trip");
            key(kReturn);
            ASSERT_TRUE(await("filler", "Road trip")) << "the card does not show the new name";
            // Favourite: the third entry.
            pickFromCardMenu(3);
            ASSERT_TRUE(testing::runEventsUntil(
                [&] {
                    const auto sessions = RecordingSession::loadAll(recordingsRoot());
                    return sessions.size() == 1 && sessions.front().isFavorite() &&
                           sessions.front().customName() == "Road trip";
                },
                10))
                << "the recording is not a favourite named \"Road trip\"";
            // Move to Trash: the sixth entry, past Reveal in Files.
            pickFromCardMenu(6);
            ASSERT_TRUE(await("label", "Capture your first recording"))
                << "the library still lists the recording";
            EXPECT_TRUE(fs::is_empty(recordingsRoot())) << "the recording is still in its root";
            const fs::path trashed =
                home() / ".local" / "share" / "Trash" / "files" / folder_.filename();
            EXPECT_TRUE(fs::exists(trashed / RecordingSession::kCaptureMovie))
                << "the recording is not in the trash";
        }))
        return;

    step("quiet", [&] {
        ::kill(static_cast<pid_t>(app_->processId()), SIGTERM);
        ASSERT_TRUE(app_->waitForFinished(60000));
        EXPECT_EQ(app_->exitStatus(), QProcess::NormalExit);
        // The only lines allowed are the file manager's: after an export the folder is
        // revealed, and this machine has no program to show it in.
        std::istringstream lines(errors());
        for (std::string line; std::getline(lines, line);) {
            const bool revealing = line.starts_with("/usr/bin/xdg-open") ||
                                   line.starts_with("xdg-open: no method available");
            const bool ours = line.starts_with("[the application ended with code 0]");
            EXPECT_TRUE(line.empty() || revealing || ours)
                << "unexpected on standard error: " << line;
        }
    });
}

// The signals a quit reaches the running application by (SIGTERM as at the session's end
// or from `kill`, SIGINT from a terminal, SIGHUP when its terminal goes): the cut made
// just before is in "edit.json" for the next start.
TEST_F(RoadTest, AnEditMadeJustBeforeQuittingIsThereAtTheNextStart) {
    prepareHome(6);
    ASSERT_FALSE(HasFatalFailure());
    for (const auto& [number, name] : {std::pair{SIGTERM, "SIGTERM"}, std::pair{SIGINT, "SIGINT"},
                                       std::pair{SIGHUP, "SIGHUP"}}) {
        SCOPED_TRACE(name);
        fs::remove(folder_ / "edit.json");
        const auto bar = openPreparedRecording();
        ASSERT_TRUE(bar);
        cutOutASecond(*bar);
        ASSERT_FALSE(HasFatalFailure());
        ::kill(static_cast<pid_t>(app_->processId()), number);
        expectCleanExit();
        const auto edit = nlohmann::json::parse(readFile(folder_ / "edit.json"), nullptr, false);
        ASSERT_TRUE(edit.is_object()) << readFile(folder_ / "edit.json");
        ASSERT_EQ(edit.value("keptRanges", nlohmann::json()).size(), 2u) << edit.dump();
        double kept = 0;
        for (const auto& range : edit["keptRanges"])
            kept += range.value("end", 0.0) - range.value("start", 0.0);
        EXPECT_NEAR(kept, duration_ - 1, 0.1) << edit.dump();
        errors();
        app_.reset();
    }
}

// A quit while an export replaces an earlier file: the application ends cleanly once the
// export has stopped, the earlier file is as it was, and nothing half-written is left.
TEST_F(RoadTest, QuittingDuringAnExportKeepsTheEarlierFile) {
    prepareHome(40);
    ASSERT_FALSE(HasFatalFailure());
    // A first export starts in the Videos folder, where an export of the same name lies.
    const fs::path exports = home() / "Videos";
    const fs::path earlier = exports / (folder_.filename().string() + ".mp4");
    const std::string earlierBytes = "the export of an earlier day";
    std::ofstream(earlier) << earlierBytes;
    ASSERT_TRUE(openPreparedRecording());
    ASSERT_TRUE(clickOn("push button", "Export"));
    // The save panel proposes the earlier file's name there; Return takes it and the panel
    // asks before replacing it.
    ASSERT_TRUE(await("dialog", "Export")) << "no save panel";
    std::this_thread::sleep_for(300ms);
    key(kReturn);
    ASSERT_TRUE(clickOn("push button", "Yes")) << "no question before replacing";
    ASSERT_TRUE(logged("export started", 30s)) << activityLog();
    std::this_thread::sleep_for(1500ms);
    ASSERT_EQ(activityLog().find("export finished"), std::string::npos)
        << "the export ended before the quit";
    ::kill(static_cast<pid_t>(app_->processId()), SIGTERM);
    expectCleanExit();
    EXPECT_EQ(readFile(earlier), earlierBytes) << "the earlier file was touched";
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(exports))
        if (entry.is_regular_file())
            left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{earlier.filename().string()})
        << "a partial file is left beside the earlier one";
    EXPECT_EQ(activityLog().find("export finished"), std::string::npos) << activityLog();
}

}  // namespace
}  // namespace vm
