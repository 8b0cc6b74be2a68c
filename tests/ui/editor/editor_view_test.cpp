// The editor window's root over a real model and a recording made at test time: opening,
// the keyboard map acting on the model, the locks during a narration take, the stored
// split, and screenshots of the whole editing screen light and dark.
#include "ui/editor/editor_view.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDir>
#include <QFileDialog>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QStyleFactory>
#include <QTest>
#include <QThreadPool>
#include <QTimer>
#include <QToolButton>
#include <QVariantAnimation>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <thread>

#include <sys/fsuid.h>
#include <unistd.h>

#include "editor/model_harness.h"
#include "fixtures/recording_fixture.h"
#include "fixtures/temp_dir.h"
#include "platform/desktop/preferences.h"
#include "runtime/background_pool.h"
#include "services/thumbnail_store.h"
#include "support/environment_override.h"
#include "support/event_loop.h"
#include "support/picture_difference.h"
#include "support/widget_app.h"
#include "ui/editor/narration/voiceover_track_bar.h"
#include "ui/editor/stage/editor_stage_column.h"
#include "ui/editor/stage/editor_stage_splitter.h"
#include "ui/editor/stage/fullscreen_player.h"
#include "ui/editor/stage/preview_overlays.h"
#include "ui/editor/stage/preview_stage.h"
#include "ui/editor/timeline/editor_track_stack.h"
#include "ui/kit/app_theme.h"
#include "ui/kit/editor_colors.h"
#include "ui/kit/layer_fade.h"
#include "ui/kit/player_view.h"

namespace vm {
namespace {

using testing::ensureWidgetApplication;
using testing::runEventsUntil;
using testing::ScriptedVoice;

class EditorViewTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        if (!ensureWidgetApplication()) {
            return;
        }
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString((dir() / "data").string()));
        QApplication::setStyle(QStyleFactory::create("Fusion"));
        vm::testing::RecordingSpec spec;
        spec.capture.width = 1440;
        spec.capture.height = 900;
        spec.capture.duration = 4;
        ASSERT_TRUE(vm::testing::makeRecordingFolder(dir() / "First take", spec));
        made_ = true;
    }
    static vm::testing::TempDir& dir() {
        static vm::testing::TempDir folder;
        return folder;
    }

    void SetUp() override {
        if (!made_) {
            FAIL() << "the suite's recording was not made (its set-up says why)";
        }
        preferences_ = std::make_unique<Preferences>(std::make_unique<QSettings>(
            QString::fromStdString((dir() / "prefs.ini").string()), QSettings::IniFormat));
        preferences_->remove(EditorView::kPlayerFloorFractionKey);
        model_ = std::make_unique<EditorModel>(*preferences_, [this](EditorModel&) {
            auto voice = std::make_unique<ScriptedVoice>();
            voice_ = voice.get();
            return voice;
        });
        view_ = std::make_unique<EditorView>(*preferences_, *model_, thumbnails_);
        view_->resize(1280, 800);
        view_->show();
        QApplication::setActiveWindow(view_.get());
    }
    void TearDown() override {
        view_.reset();
        model_.reset();
        testing::runEventsFor(0.05);
    }

    RecordingSession recording() const { return RecordingSession{dir() / "First take"}; }
    bool openAndSettle() {
        view_->setEditingSession(recording());
        EditorModel& model = view_->model();
        return runEventsUntil([&] {
            return !model.preview().isPreparingPreview() && model.preview().outputDuration() > 0 &&
                   !view_->stageColumn()->stage()->playerView()->frame().isNull();
        });
    }
    void press(int key, QString text = {}, Qt::KeyboardModifiers mods = {}) {
        view_->stageColumn()->stage()->playerView()->setFocus();
        QKeyEvent event(QEvent::KeyPress, key, mods, text);
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : view_.get();
        QApplication::sendEvent(target, &event);
    }

    // Ctrl+E as the window system delivers it to the editor window; the Export button it
    // presses answers once its pressed look has shown.
    void pressExport() {
        view_->activateWindow();
        QAbstractButton* button = nullptr;
        for (QPushButton* b : view_->topBar()->findChildren<QPushButton*>()) {
            if (b->text() == "Export")
                button = b;
        }
        ASSERT_NE(button, nullptr);
        QTest::keyClick(view_->windowHandle(), Qt::Key_E, Qt::ControlModifier);
        ASSERT_TRUE(runEventsUntil([&] { return !button->isDown(); }, 10));
    }

    static bool made_;
    std::unique_ptr<Preferences> preferences_;
    std::unique_ptr<EditorModel> model_;
    ThumbnailStore thumbnails_;
    std::unique_ptr<EditorView> view_;
    ScriptedVoice* voice_ = nullptr;
};
bool EditorViewTest::made_ = false;

TEST_F(EditorViewTest, OpensTheRecordingAndTheKeysDriveTheModel) {
    EXPECT_FALSE(view_->isEditing());
    ASSERT_TRUE(openAndSettle());
    EXPECT_TRUE(view_->isEditing());
    EditorModel& model = view_->model();
    EXPECT_TRUE(view_->canPresentFullscreen());

    press(Qt::Key_End);
    ASSERT_TRUE(runEventsUntil(
        [&] { return model.preview().currentTime() > model.preview().outputDuration() - 0.1; }));
    press(Qt::Key_Home);
    ASSERT_TRUE(runEventsUntil([&] { return model.preview().currentTime() == 0; }));
    press(Qt::Key_Right);
    ASSERT_TRUE(runEventsUntil([&] { return model.preview().currentTime() > 0; }));

    // S at 1 s cuts the one clip in two; Escape clears the selection, then closes.
    model.preview().seek(1, true);
    ASSERT_TRUE(runEventsUntil([&] { return model.preview().currentTime() == 1; }));
    press(Qt::Key_S, "s");
    EXPECT_EQ(model.edits().keptRanges().size(), 2u);
    EXPECT_TRUE(model.edits().canUndo());
    model.edits().setSelectedClipID(model.edits().keptRanges().front().id);
    std::optional<std::optional<RecordingSession>> closed;
    QObject::connect(view_.get(), &EditorView::editingSessionChanged,
                     [&](const std::optional<RecordingSession>& s) { closed = s; });
    press(Qt::Key_Escape, "\x1b");
    EXPECT_FALSE(model.edits().hasSelection());
    EXPECT_TRUE(view_->isEditing());
    press(Qt::Key_Escape, "\x1b");
    EXPECT_FALSE(view_->isEditing());
    ASSERT_TRUE(closed.has_value());
    EXPECT_FALSE(closed->has_value());
    press(Qt::Key_Home);  // the map is off while the library shows
    EXPECT_EQ(model.edits().keptRanges().size(), 2u);

    // Reopening the same recording keeps its edit and undo history.
    view_->setEditingSession(recording());
    EXPECT_EQ(model.edits().keptRanges().size(), 2u);
    EXPECT_TRUE(model.edits().canUndo());
}

// Switching the appearance while the editing screen shows repaints it at once: every label
// keeps its contrast against what lies behind it (a light surface under the dark theme's
// white text was unreadable until a restart).
TEST_F(EditorViewTest, TheEditingScreenFollowsALiveAppearanceSwitch) {
    applyAppTheme("light");
    ASSERT_TRUE(openAndSettle());
    for (const char* theme : {"dark", "light", "dark"}) {
        SCOPED_TRACE(theme);
        applyAppTheme(theme);
        testing::runEventsFor(0.3);
        // A badge still fading (the preview's "Updating preview…" after the open, on a busy
        // machine) shows its text at part contrast: judge the screen once every fade is over.
        ASSERT_TRUE(testing::runEventsUntil([&] {
            for (LayerFade* fade : view_->findChildren<LayerFade*>()) {
                if (fade->animation()->state() == QAbstractAnimation::Running)
                    return false;
            }
            return true;
        }));
        const bool dark = std::string(theme) == "dark";
        EXPECT_EQ(isDarkAppearance(view_->palette()), dark);
        const QImage screen = view_->grab().toImage();
        int labels = 0;
        for (QLabel* label : view_->findChildren<QLabel*>()) {
            if (!label->isVisible() || label->text().isEmpty())
                continue;
            // What of the label shows: labels scrolled out of their column are left out.
            const QRect area = label->visibleRegion()
                                   .boundingRect()
                                   .translated(label->mapTo(view_.get(), QPoint()))
                                   .intersected(screen.rect());
            if (area.width() < 8 || area.height() < 8)
                continue;
            double lightest = 0;
            double darkest = 1;
            for (int y = area.top(); y <= area.bottom(); ++y) {
                for (int x = area.left(); x <= area.right(); ++x) {
                    const double l = QColor(screen.pixel(x, y)).lightnessF();
                    lightest = std::max(lightest, l);
                    darkest = std::min(darkest, l);
                }
            }
            ++labels;
            EXPECT_GT(lightest - darkest, 0.3) << label->text().toStdString();
        }
        EXPECT_GT(labels, 3);
    }
    applyAppTheme("system");
}

TEST_F(EditorViewTest, ANarrationTakeLocksTheEditor) {
    ASSERT_TRUE(openAndSettle());
    EditorModel& model = view_->model();
    VoiceoverPhase countdown;
    countdown.kind = VoiceoverPhase::Kind::countdown;
    countdown.countdown = 3;
    voice_->setPhase(countdown);
    EditorTopBar* bar = view_->topBar();
    EXPECT_FALSE(bar->libraryButton()->isEnabled());
    EXPECT_EQ(bar->libraryButton()->toolTip(), "Finish or cancel the voiceover first");
    EXPECT_FALSE(bar->exportButton()->isEnabled());
    EXPECT_FALSE(bar->recordButton()->isEnabled());
    EXPECT_TRUE(view_->stageColumn()->tracks()->isLocked());
    EXPECT_FALSE(view_->canPresentFullscreen());

    bool playing = model.preview().isPlaying();
    press(Qt::Key_Space, " ");
    testing::runEventsFor(0.1);
    EXPECT_EQ(model.preview().isPlaying(), playing);  // swallowed during the countdown
    // Escape cancels the take (with its notice), keeping the takes' waveforms.
    const int resets = voice_->resets;
    press(Qt::Key_Escape, "\x1b");
    EXPECT_EQ(voice_->cancels, 1);
    EXPECT_EQ(voice_->resets, resets);
    EXPECT_TRUE(view_->isEditing());

    VoiceoverPhase recording;
    recording.kind = VoiceoverPhase::Kind::recording;
    voice_->setPhase(recording);
    press(Qt::Key_Space, " ");
    EXPECT_EQ(voice_->finishes, 1);
    EXPECT_TRUE(bar->libraryButton()->isEnabled());
    EXPECT_FALSE(view_->stageColumn()->tracks()->isLocked());
}

// The library and the editing screen swap over 0.32 s: the screen that comes scales to
// its size while it fades in (the editing screen from 0.97, the library from 1.03), and
// the one that leaves scales the other way while it fades out, both as pictures on one
// opaque layer.
TEST_F(EditorViewTest, TheLibraryAndTheEditingScreenSwapWithAScaleAndAFade) {
    auto* red = new QWidget;
    red->setAutoFillBackground(true);
    QPalette palette = red->palette();
    palette.setColor(QPalette::Window, QColor(255, 0, 0));
    red->setPalette(palette);
    view_->librarySlot()->layout()->addWidget(red);
    testing::runEventsFor(0.05);
    QWidget* editing = view_->stageColumn();
    while (editing->parentWidget() != view_.get())
        editing = editing->parentWidget();
    auto swap = [&] { return view_->findChild<QVariantAnimation*>("screenTransition"); };
    auto leaving = [&] { return view_->findChild<QWidget*>("leavingScreen"); };

    view_->setEditingSession(recording());
    ASSERT_NE(swap(), nullptr);
    EXPECT_EQ(swap()->duration(), 320);
    EXPECT_TRUE(editing->isVisible());
    ASSERT_NE(leaving(), nullptr);
    EXPECT_TRUE(leaving()->testAttribute(Qt::WA_TransparentForMouseEvents));
    ASSERT_TRUE(runEventsUntil([&] { return swap() == nullptr; }));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(leaving(), nullptr);
    ASSERT_TRUE(openAndSettle());

    // Back to the library: a third of the way in, the editing screen's picture has shrunk
    // away from the window's edges (its left edge near x = 13), where the red library
    // already shows; 22 lies on the picture's margin beside the preview.
    view_->setEditingSession(std::nullopt);
    ASSERT_NE(swap(), nullptr);
    QCoreApplication::processEvents();
    swap()->pause();
    swap()->setCurrentTime(100);
    const QImage shot = view_->grab().toImage();
    if (const char* folder = std::getenv("VELLOMARK_SCREENSHOTS")) {
        QDir().mkpath(folder);
        shot.save(QDir(folder).filePath("editor-to-library-swap.png"));
    }
    auto green = [&](QPoint at) { return shot.pixelColor(at * shot.devicePixelRatio()).green(); };
    const int middle = view_->height() / 2;
    EXPECT_LT(green({3, middle}), green({22, middle}) - 25);
    EXPECT_LT(green({3, middle}), 200) << "the library is there at the edge";

    // Opening again before the swap ends finishes it first: one swap runs, one picture.
    view_->setEditingSession(recording());
    EXPECT_EQ(view_->findChildren<QVariantAnimation*>("screenTransition").size(), 1u);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(view_->findChildren<QWidget*>("leavingScreen").size(), 1u);
    ASSERT_TRUE(runEventsUntil([&] { return swap() == nullptr; }));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(leaving(), nullptr);
    EXPECT_TRUE(editing->isVisible());
}

// The swap's pictures were taken in the appearance it began in: a switch while it runs ends
// it, so no picture of the old appearance lies over the new one.
TEST_F(EditorViewTest, AnAppearanceSwitchDuringTheSwapEndsIt) {
    auto swap = [&] { return view_->findChild<QVariantAnimation*>("screenTransition"); };
    for (const char* to : {"dark", "light"}) {
        SCOPED_TRACE(to);
        applyAppTheme(std::string(to) == "dark" ? "light" : "dark");
        view_->setEditingSession(std::nullopt);
        ASSERT_TRUE(runEventsUntil([&] { return swap() == nullptr; }));
        view_->setEditingSession(recording());
        ASSERT_NE(swap(), nullptr);
        QCoreApplication::processEvents();
        applyAppTheme(to);
        QCoreApplication::processEvents();
        EXPECT_EQ(swap(), nullptr) << "the swap ends with the switch";
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(view_->findChild<QWidget*>("leavingScreen"), nullptr);
        const QImage shot = view_->grab().toImage();
        const QColor corner = shot.pixelColor(shot.width() - 3, shot.height() - 3);
        EXPECT_EQ(corner.lightnessF() < 0.5, std::string(to) == "dark");
    }
    applyAppTheme("system");
}

TEST_F(EditorViewTest, TheEditingLayersTakePressesOnThePreviewButNotDuringATake) {
    PreviewStage* stage = view_->stageColumn()->stage();
    const QPoint middle = stage->rect().center();
    // No recording open: no preview to edit on.
    EXPECT_EQ(qobject_cast<BlurManipulationOverlay*>(stage->childAt(middle)), nullptr);
    ASSERT_TRUE(openAndSettle());
    auto* top = qobject_cast<BlurManipulationOverlay*>(stage->childAt(middle));
    ASSERT_NE(top, nullptr) << "the blur layer lies over the preview and takes its presses";
    EXPECT_NE(stage->findChild<TextManipulationOverlay*>(), nullptr);
    // It covers the stage, so its canvas mapping is the player view's fit.
    const QRect video = stage->playerView()->videoRect();
    const PreviewMapping m = top->mapping();
    EXPECT_NEAR(m.offsetX, video.x(), 1);
    EXPECT_NEAR(m.offsetY, video.y(), 1);

    VoiceoverPhase recording;
    recording.kind = VoiceoverPhase::Kind::recording;
    voice_->setPhase(recording);
    EXPECT_EQ(qobject_cast<BlurManipulationOverlay*>(stage->childAt(middle)), nullptr);
    voice_->setPhase({});
    EXPECT_EQ(qobject_cast<BlurManipulationOverlay*>(stage->childAt(middle)), top);
}

TEST_F(EditorViewTest, FullScreenOpensWithFAndClosesWhenATakeStarts) {
    ASSERT_TRUE(openAndSettle());
    press(Qt::Key_F, "f");
    FullscreenPlayerPresenter& fullscreen = view_->fullscreen();
    ASSERT_TRUE(fullscreen.isActive());
    ASSERT_TRUE(runEventsUntil(
        [&] { return fullscreen.phase() == FullscreenPlayerPresenter::Phase::fullScreen; }));
    VoiceoverPhase preparing;
    preparing.kind = VoiceoverPhase::Kind::preparing;
    voice_->setPhase(preparing);
    EXPECT_FALSE(fullscreen.isActive());
}

TEST_F(EditorViewTest, TheSplitIsStoredInThePreferences) {
    auto* bar = new QWidget;  // stands where the clip and audio bars go
    bar->setFixedHeight(200);
    view_->stageColumn()->tracks()->setBar(EditorTrackStack::Bar::clip, bar);
    view_->stageColumn()->tracks()->setBar(EditorTrackStack::Bar::audio, nullptr);
    ASSERT_TRUE(openAndSettle());
    ASSERT_TRUE(runEventsUntil([&] { return view_->stageColumn()->tracksContentHeight() >= 200; }));
    EditorStageSplitter* splitter = view_->stageColumn()->splitter();
    emit splitter->dragBegan();
    emit splitter->dragged(40);
    emit splitter->dragEnded();
    double stored = preferences_->value(EditorView::kPlayerFloorFractionKey).toDouble();
    EXPECT_NE(stored, EditorStageLayout::kDefaultFloorFraction);
    EXPECT_DOUBLE_EQ(stored, view_->stageColumn()->playerFloorFraction());
}

// Runs `step` on every modal window that comes up while the calling test waits in another
// modal loop, until `step` says it is done; the script stops when it goes.
class ModalScript : public QObject {
  public:
    explicit ModalScript(std::function<bool(QWidget*)> step) : step_(std::move(step)) {
        timer_.setInterval(20);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal && modal != last_.data() && modal->isVisible()) {
                last_ = modal;
                if (step_(modal))
                    timer_.stop();
            } else if (!modal) {
                last_ = nullptr;
            }
        });
        timer_.start();
    }

  private:
    std::function<bool(QWidget*)> step_;
    QTimer timer_;
    // The modal window acted on last; a dialog made again at the same address is new.
    QPointer<QWidget> last_;
};

std::string contentsOf(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A name typed without its extension is the name with it: the save panel asks whether to
// replace the file the export would write, and declining writes nothing.
TEST_F(EditorViewTest, TheSavePanelAsksAboutTheFileTheExportWrites) {
    const std::filesystem::path exports = dir() / "exports";
    std::filesystem::create_directories(exports);
    std::ofstream(exports / "demo.mp4") << "the earlier export";
    preferences_->setValue(prefs::kLastExportDir, QString::fromStdString(exports.string()));
    ASSERT_TRUE(openAndSettle());

    QString question;
    bool panelShown = false;
    ModalScript script([&](QWidget* modal) {
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            question = box->text();
            if (QAbstractButton* no = box->button(QMessageBox::No))
                no->click();
            else
                box->reject();
            return false;
        }
        auto* panel = qobject_cast<QFileDialog*>(modal);
        if (!panel)
            return false;
        if (panelShown) {
            panel->reject();  // a panel shown again: leave without exporting
            return true;
        }
        panelShown = true;
        // Typed from a call of its own: the question it may bring up waits in a loop of
        // its own, where this script must go on.
        QTimer::singleShot(0, panel, [panel] {
            auto* name = panel->findChild<QLineEdit*>("fileNameEdit");
            if (!name) {
                ADD_FAILURE() << "the save panel has no name field";
                panel->reject();
                return;
            }
            // Typed, then the panel's Save (Return could go to the name completer's list).
            name->setFocus();
            name->selectAll();
            QTest::keyClicks(name, "demo");
            QMetaObject::invokeMethod(panel, "accept");
        });
        return false;
    });
    pressExport();
    EXPECT_TRUE(panelShown);
    EXPECT_EQ(question, "demo.mp4 already exists.\nDo you want to replace it?");
    EXPECT_FALSE(view_->model().exporter().isExporting());
    EXPECT_EQ(contentsOf(exports / "demo.mp4"), "the earlier export");
}

// What a folder holds, each entry as it is and never followed: a link's target, a file's
// contents, a folder's name.
std::map<std::string, std::string> folderState(const std::filesystem::path& folder) {
    std::map<std::string, std::string> state;
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        const std::filesystem::path& entry = it->path();
        std::error_code ec;
        if (std::filesystem::is_symlink(std::filesystem::symlink_status(entry, ec)))
            state[entry.filename().string()] =
                "link to " + std::filesystem::read_symlink(entry, ec).string();
        else if (std::filesystem::is_directory(entry, ec))
            state[entry.filename().string()] = "folder";
        else
            state[entry.filename().string()] = contentsOf(entry);
    }
    return state;
}

// Permission checks of the calling thread as an unprivileged user while it lives: root
// searches a folder whatever its mode says, so a refusal needs the file-system user changed
// (for this thread alone; the others keep theirs).
class FileSystemUser {
  public:
    FileSystemUser() : root_(geteuid() == 0) {
        if (root_)
            setfsuid(65534);
    }
    ~FileSystemUser() {
        if (root_)
            setfsuid(0);
    }

  private:
    bool root_;
};

// Whatever lies at the export's file, or however the file system refuses its name, Export
// never ends the application: the question comes exactly where something is at the target
// (a link that leads nowhere or to itself included), "Export failed: " and the system's
// reason where the name is refused, and after No or a refusal the folder is as it was.
TEST_F(EditorViewTest, EveryExportTargetIsAskedAboutRefusedOrWritten) {
    namespace fs = std::filesystem;
    const fs::path exports = dir() / "targets";
    fs::create_directories(exports / "locked");
    // Searchable by anyone down to the folder that is not.
    fs::permissions(dir().path(), fs::perms::owner_all | fs::perms::others_exec);
    fs::permissions(exports, fs::perms::owner_all | fs::perms::others_exec);
    fs::permissions(exports / "locked", fs::perms::none);
    std::ofstream(exports / "demo.mp4") << "the earlier export";
    // The longest name the file system keeps: 255 bytes with ".mp4".
    const std::string longest(251, 'n');
    std::ofstream(exports / (longest + ".mp4")) << "the earlier export";
    fs::create_symlink("loop.mp4", exports / "loop.mp4");
    fs::create_symlink("nowhere.mp4", exports / "gone.mp4");
    preferences_->setValue(prefs::kLastExportDir, QString::fromStdString(exports.string()));
    ASSERT_TRUE(openAndSettle());
    EditorModel& model = view_->model();

    enum class Outcome { asked, refused, exported };
    struct Case {
        const char* name;
        QString typed;
        Outcome outcome;
        QString message;  // the question or the notice
        bool unprivileged = false;
        bool pattern = false;  // the question is a regular expression
    };
    // 90 characters of three bytes each: 274 bytes with ".mp4", past the file system's 255,
    // though a panel counting UTF-16 units lets it through.
    const QString longName = QString(90, QChar(0x8A9E));
    const Case cases[] = {
        {"name longer than the file system allows", longName, Outcome::refused,
         "Export failed: File name too long"},
        {"link to itself", "loop", Outcome::asked,
         "loop.mp4 already exists.\nDo you want to replace it?"},
        {"link that leads nowhere", "gone", Outcome::asked,
         "gone.mp4 already exists.\nDo you want to replace it?"},
        {"folder that cannot be searched", "locked/demo", Outcome::refused,
         "Export failed: Permission denied", true},
        {"existing file", "demo", Outcome::asked,
         "demo.mp4 already exists.\nDo you want to replace it?"},
        // The name is shortened in its middle: the alert wraps only at spaces, and the whole
        // name would widen it past the screen.
        {"existing file of the longest name", QString::fromStdString(longest), Outcome::asked,
         QString::fromUtf8("^n+\u2026n+\\.mp4 already exists\\.\nDo you want to replace it\\?$"),
         false, true},
        {"new name", "fresh", Outcome::exported, ""},
    };
    const auto before = folderState(exports);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model.notice().post(std::nullopt);
        QStringList questions;
        bool panelShown = false;
        std::optional<FileSystemUser> user;
        ModalScript script([&](QWidget* modal) {
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                questions << box->text();
                EXPECT_LE(box->sizeHint().width(), 600) << "the alert grows with the name";
                box->button(QMessageBox::No)->click();
                return false;
            }
            auto* panel = qobject_cast<QFileDialog*>(modal);
            if (!panel || panelShown) {
                if (panel)
                    panel->reject();
                return panel != nullptr;
            }
            panelShown = true;
            QTimer::singleShot(0, panel, [&, panel] {
                auto* name = panel->findChild<QLineEdit*>("fileNameEdit");
                ASSERT_NE(name, nullptr);
                name->setText(c.typed);
                if (c.unprivileged)
                    user.emplace();
                QMetaObject::invokeMethod(panel, "accept");
            });
            return false;
        });
        pressExport();
        user.reset();
        EXPECT_TRUE(panelShown);
        switch (c.outcome) {
            case Outcome::asked:
                if (c.pattern) {
                    ASSERT_EQ(questions.size(), 1);
                    EXPECT_TRUE(QRegularExpression(c.message).match(questions.front()).hasMatch())
                        << questions.front().toStdString();
                } else {
                    EXPECT_EQ(questions, QStringList{c.message});
                }
                EXPECT_FALSE(model.exporter().isExporting());
                break;
            case Outcome::refused:
                EXPECT_EQ(questions, QStringList());
                EXPECT_EQ(model.notice().statusMessage(), c.message);
                EXPECT_FALSE(model.exporter().isExporting());
                break;
            case Outcome::exported:
                EXPECT_EQ(questions, QStringList());
                EXPECT_TRUE(model.exporter().isExporting());
                model.exporter().endExport();
                ASSERT_TRUE(runEventsUntil([&] { return !model.exporter().isExporting(); }));
                break;
        }
        EXPECT_EQ(folderState(exports), before);
    }
    fs::permissions(exports / "locked", fs::perms::owner_all);
}

// Export while the recording's event log is still being read says why it cannot, before
// any save panel shows.
TEST_F(EditorViewTest, ExportBeforeTheLogIsReadIsRefusedWithAReason) {
    view_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view_.get()));
    bool panelShown = false;
    ModalScript script([&](QWidget* modal) {
        if (auto* panel = qobject_cast<QFileDialog*>(modal)) {
            panelShown = true;
            panel->reject();
            return true;
        }
        return false;
    });
    // The log stays unread while every thread of the background pool is busy.
    struct Hold {
        std::atomic<bool> released{false};
        ~Hold() {
            released = true;
            backgroundPool().waitForDone();
        }
    } hold;
    for (int i = 0; i < backgroundPool().maxThreadCount(); ++i) {
        backgroundPool().start([&hold] {
            while (!hold.released)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        });
    }
    view_->setEditingSession(recording());
    pressExport();
    ASSERT_EQ(view_->model().events(), nullptr);
    EXPECT_FALSE(panelShown);
    EXPECT_EQ(view_->model().notice().statusMessage(),
              QString("This recording is still opening — export again in a moment."));
    EXPECT_FALSE(view_->model().exporter().isExporting());

    // Once it is read, Export offers the panel.
    hold.released = true;
    ASSERT_TRUE(runEventsUntil([&] { return view_->model().events() != nullptr; }));
    pressExport();
    EXPECT_TRUE(panelShown);
}

// "Add your own…" opens its panel in the user's Music folder, then in the folder last
// chosen from; never in the folder the application was started from.
TEST_F(EditorViewTest, TheMusicPanelStartsInMusicThenTheLastFolder) {
    // The user's folders as the desktop names them, under the test's own folder.
    const std::filesystem::path config = dir() / "config", music = dir() / "My Music";
    std::filesystem::create_directories(config);
    std::filesystem::create_directories(music);
    std::ofstream(config / "user-dirs.dirs") << "XDG_MUSIC_DIR=\"" << music.string() << "\"\n";
    testing::EnvironmentOverride configHome("XDG_CONFIG_HOME", config.string());
    ASSERT_TRUE(openAndSettle());
    const std::filesystem::path tunes = dir() / "tunes";
    std::filesystem::create_directories(tunes);
    std::ofstream(tunes / "song.mp3") << "not really a song";
    auto* add = view_->findChild<QPushButton*>("addOwnMusic");
    ASSERT_NE(add, nullptr);
    QStringList started;
    bool choose = true;
    ModalScript script([&](QWidget* modal) {
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            box->reject();
            return false;
        }
        auto* panel = qobject_cast<QFileDialog*>(modal);
        if (!panel)
            return false;
        started << QDir(panel->directory()).absolutePath();
        if (choose) {
            choose = false;
            QTimer::singleShot(0, panel, [panel, &tunes] {
                panel->setDirectory(QString::fromStdString(tunes.string()));
                if (auto* name = panel->findChild<QLineEdit*>("fileNameEdit"))
                    name->setText(QString::fromStdString((tunes / "song.mp3").string()));
                QMetaObject::invokeMethod(panel, "accept");
            });
            return false;
        }
        panel->reject();
        return true;
    });
    add->click();
    add->click();
    ASSERT_EQ(started.size(), 2);
    EXPECT_EQ(started[0], QDir(QString::fromStdString(music.string())).absolutePath());
    EXPECT_EQ(started[1], QDir(QString::fromStdString(tunes.string())).absolutePath());
}

// How far a button's darkest or brightest pixel stands from the bar behind it, in grey
// levels: what its text and symbol show of the state they are in.
int inkOf(const QImage& bar, const QRect& button) {
    const int behind = qGray(bar.pixel(button.left() + 1, button.top() + 1));
    int ink = 0;
    for (int y = button.top(); y <= button.bottom(); ++y) {
        for (int x = button.left(); x <= button.right(); ++x)
            ink = std::max(ink, std::abs(qGray(bar.pixel(x, y)) - behind));
    }
    return ink;
}

// A live switch of the appearance draws the editing screen, with every inspector panel in
// its side column and the narration bar with its Add menu, as a start in that appearance
// does: no text or symbol (the music panel's among them) keeps the other appearance's
// colour. In both, a disabled Undo reads as disabled beside an enabled Redo.
TEST_F(EditorViewTest, ALiveAppearanceSwitchLooksLikeAFreshStart) {
    view_.reset();
    // The top bar, each inspector panel and the narration bar, drawn alone: what they show
    // does not depend on how far the preview and the tracks have come.
    using Panel = EditorView::Panel;
    QRect undoButton, redoButton;
    const auto render = [&](const char* startIn, const char* switchTo) {
        applyAppTheme(startIn);
        view_ = std::make_unique<EditorView>(*preferences_, *model_, thumbnails_);
        view_->resize(1280, 3200);  // the side column shows every panel
        view_->show();
        if (!openAndSettle())
            ADD_FAILURE() << "the recording did not open";
        // The narration bar at one width, whatever room the tracks leave it in this run.
        if (auto* narration = view_->findChild<VoiceoverTrackBar*>())
            narration->setFixedWidth(860);
        // An edit taken back: Undo is disabled and Redo enabled.
        EditSession& edits = view_->model().edits();
        edits.setSetting(&ComposeSettings::shadow, !edits.settings().shadow);
        edits.undo();
        if (switchTo)
            applyAppTheme(switchTo);
        testing::runEventsFor(0.3);
        std::vector<QImage> shots{view_->topBar()->grab().toImage()};
        for (QToolButton* button : view_->topBar()->findChildren<QToolButton*>()) {
            if (button->text() == "Undo")
                undoButton = button->geometry();
            if (button->text() == "Redo")
                redoButton = button->geometry();
        }
        for (int i = 0; i < 8; ++i)
            shots.push_back(view_->panelSlot(static_cast<Panel>(i))->grab().toImage());
        auto* narration = view_->findChild<VoiceoverTrackBar*>();
        if (!narration) {
            ADD_FAILURE() << "no narration bar";
            return shots;
        }
        shots.push_back(narration->grab().toImage());
        QImage icons(12 * 2, 12, QImage::Format_ARGB32_Premultiplied);
        icons.fill(Qt::transparent);
        QPainter painter(&icons);
        int x = 0;
        for (QAction* action : narration->addButton()->menu()->actions()) {
            painter.drawPixmap(x, 0, action->icon().pixmap(12, 12));
            x += 12;
        }
        painter.end();
        shots.push_back(icons);
        view_->setEditingSession(std::nullopt);
        view_.reset();
        return shots;
    };
    const char* names[] = {"top bar",
                           "style",
                           "background",
                           "layout",
                           "zoom",
                           "cursor",
                           "camera",
                           "music",
                           "export",
                           "narration bar",
                           "narration Add menu"};
    for (const char* to : {"dark", "light"}) {
        SCOPED_TRACE(to);
        const bool dark = std::string(to) == "dark";
        const std::vector<QImage> fresh = render(to, nullptr);
        const std::vector<QImage> switched = render(dark ? "light" : "dark", to);
        for (std::size_t i = 0; i < fresh.size(); ++i) {
            SCOPED_TRACE(names[i]);
            if (const char* folder = std::getenv("VELLOMARK_SCREENSHOTS")) {
                QDir().mkpath(folder);
                switched[i].save(
                    QDir(folder).filePath(QString("editor-switched-%1-%2.png").arg(to).arg(i)));
                fresh[i].save(
                    QDir(folder).filePath(QString("editor-fresh-%1-%2.png").arg(to).arg(i)));
            }
            EXPECT_EQ(testing::differingPixels(switched[i], fresh[i]), 0);
        }
        ASSERT_FALSE(undoButton.isEmpty());
        ASSERT_FALSE(redoButton.isEmpty());
        const int disabled = inkOf(fresh[0], undoButton), enabled = inkOf(fresh[0], redoButton);
        EXPECT_LT(disabled * 10, enabled * 6)
            << "disabled Undo " << disabled << ", enabled Redo " << enabled;
    }
    applyAppTheme("system");
    view_ = std::make_unique<EditorView>(*preferences_, *model_, thumbnails_);
}

TEST_F(EditorViewTest, Screenshots) {
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        view_->setPalette(appearancePalette(dark));
        ASSERT_TRUE(openAndSettle());
        view_->model().preview().seek(2, true);
        ASSERT_TRUE(runEventsUntil([&] { return view_->model().preview().currentTime() == 2; }));
        // The clip row's filmstrip is made in the background.
        ASSERT_TRUE(runEventsUntil([&] { return !view_->model().preview().filmstrip().empty(); }));
        testing::runEventsFor(0.3);
        QImage shot = view_->grab().toImage();
        if (const char* folder = std::getenv("VELLOMARK_SCREENSHOTS")) {
            QDir().mkpath(folder);
            shot.save(QDir(folder).filePath(dark ? "editor-dark.png" : "editor-light.png"));
        }
        QColor surface = editorSurface(dark);
        QColor beside = shot.pixelColor(shot.width() - 20, shot.height() - 20);
        EXPECT_NEAR(beside.redF(), surface.redF(), 0.02);
        EXPECT_EQ(view_->topBar()->recordButton()->text(), "Record");
    }
}

}  // namespace
}  // namespace vm
