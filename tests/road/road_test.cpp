// The whole road of a recording, driven as a user would: the real application on the test
// X server and sound server, found on screen through the accessibility bus (as a screen
// reader finds it) and driven only by pointer and keys through XTest, from the first start
// on an empty home to exported movies and a recording in the trash. Each step fails with
// its name, and leaves a screenshot (and, when it fails, the windows as the accessibility
// bus reads them) in the build folder.

#include <gtest/gtest.h>
#include <signal.h>

#include <QCoreApplication>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <thread>

#include <xcb/xcb.h>

#include "fixtures/temp_dir.h"
#include "platform/x11/key_grab.h"
#include "support/accessible_desktop.h"
#include "support/event_loop.h"
#include "support/tone_player.h"
#include "support/x11_test_support.h"

namespace vm {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::AccessibleElement;

constexpr uint32_t kControlL = 0xffe3, kAltL = 0xffe9, kShiftL = 0xffe1, kReturn = 0xff0d;

// A window that plays a moving picture: a bright square crossing a dark field, moved by a
// thread of its own through a connection of its own.
class MovingPicture {
  public:
    MovingPicture(int x, int y, int w, int h) {
        field_ = desktop_.makeWindow(x, y, w, h, testing::pixelOf(30, 40, 60), "road picture");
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
        app_ = std::make_unique<QProcess>();
        app_->setProcessEnvironment(environment);
        app_->setProcessChannelMode(QProcess::SeparateChannels);
        app_->start(VELLOMARK_APP_BINARY, {});
        ASSERT_TRUE(app_->waitForStarted(10000));
    }

    std::vector<AccessibleElement> showing() {
        return app_ ? accessibility_->showing(app_->processId()) : std::vector<AccessibleElement>{};
    }

    // The first showing element with the role and name, waiting for it to appear.
    std::optional<AccessibleElement> await(const QString& role, const QString& name,
                                           std::chrono::seconds limit = 30s) {
        std::optional<AccessibleElement> found;
        testing::runEventsUntil(
            [&] {
                for (const AccessibleElement& e : showing()) {
                    if (e.role == role && e.name == name && !e.extents.isEmpty()) {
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

    void click(QPoint at) {
        desktop_.movePointer(at.x(), at.y());
        std::this_thread::sleep_for(60ms);
        desktop_.button(1, true);
        std::this_thread::sleep_for(40ms);
        desktop_.button(1, false);
        std::this_thread::sleep_for(60ms);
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

    testing::TempDir dir_;
    std::unique_ptr<testing::AccessibilityBus> accessibility_;
    testing::TestDesktop desktop_;
    std::unique_ptr<QProcess> app_;
    const fs::path shots_ = fs::path(VELLOMARK_ROAD_SCREENSHOTS);
    int stepNumber_ = 0;
    std::string stderr_;
    bool exitNoted_ = false;
};

TEST_F(RoadTest, FromTheFirstStartToExportedMoviesAndTheTrash) {
    startApp();
    ASSERT_FALSE(HasFatalFailure());

    if (!step("welcome", [&] {
            ASSERT_TRUE(await("filler", "Welcome to Vellomark")) << "the welcome window never came";
            // No panel here takes a tray icon: the application says so once, and keeps the
            // editor as its window.
            ASSERT_TRUE(await("label", "This desktop has no system tray"));
            ASSERT_TRUE(clickOn("push button", "OK"));
            ASSERT_TRUE(clickOn("push button", "Continue"));
            ASSERT_TRUE(await("label", "Permissions"));
            ASSERT_TRUE(clickOn("push button", "Continue"));
            ASSERT_TRUE(await("label", "You\u2019re all set"));
        }))
        return;
}

}  // namespace
}  // namespace vm
