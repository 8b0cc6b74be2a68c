// The export's save panel on the test X server, Qt's own and the GTK panel a GNOME desktop
// gives Qt applications, typed into with keys as the window system delivers them: the one
// question about replacing a file is about the file the export writes, whatever panel ran.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <xcb/xcb.h>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>

#include "base/file_io.h"
#include "editor/model_harness.h"
#include "platform/desktop/preferences.h"
#include "platform/x11/key_grab.h"
#include "services/thumbnail_store.h"
#include "support/event_loop.h"
#include "support/no_icon_theme.h"
#include "support/x11_test_support.h"
#include "ui/editor/editor_top_bar.h"
#include "ui/editor/editor_view.h"

namespace vm {
namespace {

namespace fs = std::filesystem;
using testing::ModelHarness;
using testing::runEventsUntil;
using testing::TestDesktop;

// The application on the X server named by DISPLAY, with the GTK platform theme loaded, so
// a file panel is the GTK one unless native panels are turned off. Its settings stay in
// memory.
QApplication* gtkThemedApplication() {
    static int argc = 1;
    static char name[] = "export_panel_tests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) {
        qputenv("QT_QPA_PLATFORM", "xcb");
        qputenv("QT_QPA_PLATFORMTHEME", "gtk3");
        qputenv("GSETTINGS_BACKEND", "memory");
        qputenv("NO_AT_BRIDGE", "1");
        new QApplication(argc, argv);
        testing::useNoIconTheme();
    }
    return qobject_cast<QApplication*>(QCoreApplication::instance());
}

// A viewable top-level window named `title` on the server, or none.
std::optional<xcb_window_t> viewableWindow(TestDesktop& desktop, const std::string& title) {
    xcb_connection_t* c = desktop.c();
    xcb_query_tree_reply_t* tree =
        xcb_query_tree_reply(c, xcb_query_tree(c, desktop.connection().root()), nullptr);
    if (!tree)
        return std::nullopt;
    std::optional<xcb_window_t> found;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree) && !found; ++i) {
        xcb_get_window_attributes_reply_t* attributes =
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, children[i]), nullptr);
        const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(attributes);
        if (!viewable)
            continue;
        xcb_get_property_reply_t* name = xcb_get_property_reply(
            c,
            xcb_get_property(c, 0, children[i], desktop.connection().atom("_NET_WM_NAME"),
                             XCB_GET_PROPERTY_TYPE_ANY, 0, 256),
            nullptr);
        if (name && std::string(static_cast<const char*>(xcb_get_property_value(name)),
                                xcb_get_property_value_length(name)) == title)
            found = children[i];
        std::free(name);
    }
    std::free(tree);
    return found;
}

// Types into the export's panel from a thread of its own while the application waits in
// the panel's loop: focuses the panel's window, selects the proposed name, types `name`
// and Return, and once more Return while the panel stays (a completion list may take the
// first). What went wrong is in `failure`.
class PanelTypist {
  public:
    explicit PanelTypist(std::string name) : name_(std::move(name)) {
        thread_ = std::thread([this] { run(); });
    }
    ~PanelTypist() {
        stop_ = true;
        thread_.join();
    }
    std::string failure() {
        std::lock_guard lock(mutex_);
        return failure_;
    }

  private:
    void fail(const std::string& why) {
        std::lock_guard lock(mutex_);
        failure_ = why;
    }
    void type(uint32_t keysym, std::initializer_list<uint32_t> held = {}) {
        for (uint32_t m : held)
            desktop_.key(x11::keycodeOf(desktop_.c(), m), true);
        const uint8_t code = x11::keycodeOf(desktop_.c(), keysym);
        desktop_.key(code, true);
        desktop_.key(code, false);
        for (uint32_t m : held)
            desktop_.key(x11::keycodeOf(desktop_.c(), m), false);
    }
    bool waitFor(const std::function<bool()>& condition, std::chrono::seconds limit) {
        return testing::eventually([&] { return stop_ || condition(); }, limit) && !stop_;
    }
    void run() {
        constexpr uint32_t kControl = 0xffe3, kReturn = 0xff0d, kA = 0x61;
        std::optional<xcb_window_t> panel;
        if (!waitFor([&] { return (panel = viewableWindow(desktop_, "Export")).has_value(); },
                     std::chrono::seconds(60))) {
            if (!stop_)
                fail("no save panel showed");
            return;
        }
        // No window manager hands out the focus here: the keys go where a click on the
        // panel would send them.
        xcb_set_input_focus(desktop_.c(), XCB_INPUT_FOCUS_POINTER_ROOT, *panel, XCB_CURRENT_TIME);
        desktop_.sync();
        type(kA, {kControl});
        for (char ch : name_)
            type(static_cast<unsigned char>(ch));
        for (int press = 0; press < 3; ++press) {
            type(kReturn);
            if (waitFor([&] { return !viewableWindow(desktop_, "Export"); },
                        std::chrono::seconds(10)))
                return;
        }
        if (stop_)
            return;
        fail("the panel stayed open");
        // Closed without a choice, so that the test goes on to say what it saw.
        constexpr uint32_t kEscape = 0xff1b;
        type(kEscape);
        waitFor([&] { return !viewableWindow(desktop_, "Export"); }, std::chrono::seconds(10));
    }

    std::string name_;
    TestDesktop desktop_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::string failure_;
    std::thread thread_;
};

enum class PanelKind { qt, gtk };

struct Case {
    const char* name;
    PanelKind panel;
    const char* typed;
    const char* written;  // the file the export writes, in the panel's folder
    bool replaces;        // whether it is there before the export
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

std::string caseName(const ::testing::TestParamInfo<Case>& info) {
    return info.param.name;
}

class ExportPanelTest : public ::testing::TestWithParam<Case> {};

// Exactly one question where the export would replace a file, none elsewhere; after No the
// earlier file is as it was and nothing is written; elsewhere the export writes the file
// its name says and leaves the files beside it alone.
TEST_P(ExportPanelTest, AsksOnceAboutTheFileTheExportWrites) {
    VM_REQUIRE_DISPLAY();
    ASSERT_TRUE(gtkThemedApplication());
    const Case& c = GetParam();
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs, c.panel == PanelKind::qt);

    ModelHarness h;
    testing::RecordingSpec spec = ModelHarness::defaultSpec();
    spec.capture.duration = 1;
    ASSERT_TRUE(h.loadAndSettle(h.makeRecording("take", spec)));
    ThumbnailStore thumbnails;
    EditorView view(h.preferences(), h.model(), thumbnails);
    view.resize(1000, 700);
    view.show();

    const fs::path exports = h.root() / "exports";
    fs::create_directories(exports);
    ASSERT_TRUE(writeFileAtomically(exports / "demo.mp4", "the earlier export"));
    ASSERT_TRUE(writeFileAtomically(exports / "clip.mov", "a movie of another kind"));
    h.preferences().setValue(prefs::kLastExportDir, QString::fromStdString(exports.string()));

    QStringList questions;
    QTimer answer;
    answer.setInterval(20);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible() || box->property("answered").toBool())
            return;
        box->setProperty("answered", true);
        questions << box->text();
        box->button(QMessageBox::No)->click();
    });
    answer.start();
    std::string failure;
    {
        PanelTypist typist(c.typed);
        view.topBar()->exportButton()->click();  // returns once the panel and question end
        failure = typist.failure();
    }
    answer.stop();
    ASSERT_EQ(failure, "");

    EXPECT_EQ(readFile(exports / "clip.mov").value(), "a movie of another kind");
    if (c.replaces) {
        EXPECT_EQ(
            questions,
            QStringList{
                QString("%1 already exists.\nDo you want to replace it?").arg(QString(c.written))});
        EXPECT_FALSE(h.model().exporter().isExporting());
        EXPECT_EQ(readFile(exports / "demo.mp4").value(), "the earlier export");
        EXPECT_EQ(std::distance(fs::directory_iterator(exports), fs::directory_iterator()), 2);
    } else {
        EXPECT_EQ(questions, QStringList());
        ASSERT_TRUE(runEventsUntil([&] { return !h.model().exporter().isExporting(); }, 120));
        EXPECT_EQ(h.model().exporter().lastExportURL(), exports / c.written);
        EXPECT_EQ(readFile(exports / "demo.mp4").value(), "the earlier export");
    }
}

INSTANTIATE_TEST_SUITE_P(
    EveryPanel, ExportPanelTest,
    ::testing::Values(Case{"QtNameWithoutExtension", PanelKind::qt, "demo", "demo.mp4", true},
                      Case{"QtFullName", PanelKind::qt, "demo.mp4", "demo.mp4", true},
                      Case{"QtOtherExtension", PanelKind::qt, "clip.mov", "clip.mov.mp4", false},
                      Case{"QtNewName", PanelKind::qt, "fresh", "fresh.mp4", false},
                      Case{"GtkNameWithoutExtension", PanelKind::gtk, "demo", "demo.mp4", true},
                      Case{"GtkFullName", PanelKind::gtk, "demo.mp4", "demo.mp4", true},
                      Case{"GtkOtherExtension", PanelKind::gtk, "clip.mov", "clip.mov.mp4", false},
                      Case{"GtkNewName", PanelKind::gtk, "fresh", "fresh.mp4", false}),
    caseName);

}  // namespace
}  // namespace vm
