// The editor window on the test X server, driven through XTest as a user drives it: Escape
// over a recording open in the editor (whatever is open above the editor takes the press,
// and only with nothing open does the editor go back to the library), and the library's
// cards following the pointer after an alert.

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QThreadPool>
#include <QTimer>
#include <QToolButton>

#include <functional>

#include "app/app_state.h"
#include "app/editor_window.h"
#include "app_test_support.h"
#include "capture/voiceover_recorder.h"
#include "editor/narration_controller.h"
#include "fixtures/recording_fixture.h"
#include "fixtures/temp_dir.h"
#include "runtime/background_pool.h"
#include "support/environment_override.h"
#include "ui/editor/editor_view.h"
#include "ui/library/library_view.h"
#include "ui/library/recording_card.h"
#include "ui/recording/countdown_overlay.h"
#include "ui/recording/flow_test_support.h"

namespace vm {
namespace {

using namespace std::chrono_literals;
using testing::processFor;
using testing::processUntil;

// Counts the Escape presses that reached the application, one per key stroke whichever
// window got it. A press is counted, not its release: a pop-up that closes on the press
// gives up its keyboard grab, and the release then goes wherever the X server sends it.
class EscapePresses : public QObject {
  public:
    EscapePresses() { qApp->installEventFilter(this); }
    int count() const { return count_; }

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        // A press comes in passes (the override pass, then the press up the parents), each
        // seen here: strokes are told apart by the server's time of them, not by the
        // event's address, which Qt reuses for every key event.
        if (key->key() == Qt::Key_Escape && key->timestamp() != last_) {
            last_ = key->timestamp();
            ++count_;
        }
        return false;
    }

  private:
    int count_ = 0;
    quint64 last_ = 0;
};

QWidget* countdownBadge() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (qobject_cast<CountdownBadge*>(w) && w->isVisible())
            return w;
    }
    return nullptr;
}

class EscapeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "DISPLAY is not set; no X server to type on";
        ASSERT_TRUE(testing::flowApplication());
        ASSERT_TRUE(desktop_.ok());
        presses_ = std::make_unique<EscapePresses>();
        testing::useTestSettings(dir_.path());
        QSettings settings;
        settings.setValue("askCaptureTarget", false);
        settings.setValue("countdownSeconds", 3);
        settings.setValue("captureMode", "fullScreen");
        settings.setValue("recordSystemAudio", false);
        settings.sync();
        testing::RecordingSpec spec;
        spec.capture.duration = 2;
        ASSERT_TRUE(testing::makeRecordingFolder(folder_, spec));
        state_ = std::make_unique<AppState>(testing::testAppOptions(dir_.path()));
        state_->reloadSessions();
    }
    void TearDown() override {
        window_.reset();
        backgroundPool().waitForDone();
        state_.reset();
    }

    // The editor window with the recording open, mapped and holding the keys.
    void openRecording() {
        if (!window_) {
            window_ = std::make_unique<EditorWindow>(*state_);
            window_->move(40, 40);
            window_->show();
        }
        state_->setEditingSession(RecordingSession{folder_});
        ASSERT_TRUE(window_->view().isEditing());
        holdKeys(window_.get());
    }
    // The X server's input focus.
    xcb_window_t xFocus() {
        xcb_get_input_focus_reply_t* r =
            xcb_get_input_focus_reply(desktop_.c(), xcb_get_input_focus(desktop_.c()), nullptr);
        const xcb_window_t focus = r ? r->focus : XCB_NONE;
        std::free(r);
        return focus;
    }
    // Gives the window the X input focus and waits until the application knows it has it.
    // The test X server has no window manager: a window is focused only when someone says
    // so, and the focus a window of an earlier test left (or the root, once that window
    // went) would otherwise take the keys. The focus is set with the server's own time, so
    // an older time stamp of the application's cannot get the request ignored.
    void holdKeys(QWidget* window) {
        ASSERT_TRUE(processUntil(
            [&] { return window->isVisible() && window->windowHandle()->isExposed(); }, 60s))
            << "the window was never mapped";
        const auto id = static_cast<xcb_window_t>(window->winId());
        window->activateWindow();
        ASSERT_TRUE(processUntil(
            [&] {
                if (xFocus() != id) {
                    xcb_set_input_focus(desktop_.c(), XCB_INPUT_FOCUS_PARENT, id, XCB_CURRENT_TIME);
                    desktop_.sync();
                }
                return xFocus() == id && QApplication::focusWindow() == window->windowHandle();
            },
            60s))
            << "the window never held the keys";
    }
    // Types Escape and waits until the application has handled it.
    void typeEscape() {
        const int before = presses_->count();
        testing::typeKey(desktop_, testing::kEscape);
        ASSERT_TRUE(processUntil([&] { return presses_->count() > before; }, 60s))
            << "no Escape press reached the application; the X focus is " << xFocus()
            << ", the editor window " << window_->winId() << ", keys down " << keysDown();
    }
    std::string keysDown() {
        xcb_query_keymap_reply_t* r =
            xcb_query_keymap_reply(desktop_.c(), xcb_query_keymap(desktop_.c()), nullptr);
        std::string down;
        for (int code = 0; r && code < 256; ++code) {
            if (r->keys[code / 8] & (1 << (code % 8)))
                down += std::to_string(code) + " ";
        }
        std::free(r);
        return down;
    }
    EditorView& view() { return window_->view(); }

    testing::TempDir dir_;
    testing::EnvironmentOverride data_{"XDG_DATA_HOME", (dir_ / "data").string()};
    std::filesystem::path folder_ = dir_ / "Videos" / "2026-12-16 10.00.00";
    testing::TestDesktop desktop_;
    std::unique_ptr<AppState> state_;
    std::unique_ptr<EditorWindow> window_;
    std::unique_ptr<EscapePresses> presses_;
};

TEST_F(EscapeTest, EscapeClosesOnlyWhatIsOnTopOfTheRecording) {
    openRecording();
    auto* narration = qobject_cast<NarrationController*>(state_->editorModel().voice());
    ASSERT_NE(narration, nullptr);

    // What a case opens above the editor; it says while it is open.
    using IsOpen = std::function<bool()>;
    struct Case {
        QString name;
        std::function<IsOpen()> open;
    };
    std::vector<Case> cases;

    // Every drop-down list of the inspector (Export ▸ Resolution, Frame rate, …).
    for (int p = 0; p < 8; ++p) {
        QWidget* panel = view().panelSlot(static_cast<EditorView::Panel>(p));
        for (QComboBox* combo : panel->findChildren<QComboBox*>()) {
            if (!combo->isVisible())
                continue;
            QPointer<QComboBox> guard(combo);
            cases.push_back({"the drop-down list " + combo->currentText(), [guard]() -> IsOpen {
                                 guard->showPopup();
                                 QPointer<QWidget> list = guard->view()->window();
                                 return [list] { return list && list->isVisible(); };
                             }});
        }
    }
    // Every menu: the menu bar's and each menu button's.
    auto menuCase = [](QMenu* menu, QWidget* anchor) -> std::function<IsOpen()> {
        QPointer<QMenu> guard(menu);
        QPointer<QWidget> at(anchor);
        return [guard, at]() -> IsOpen {
            guard->popup(at->mapToGlobal(QPoint(0, at->height())));
            return [guard] { return guard && guard->isVisible(); };
        };
    };
    QMenu* help = window_->menuBar()->actions().front()->menu();
    cases.push_back({"the Help menu", menuCase(help, window_->menuBar())});
    for (QToolButton* button : view().findChildren<QToolButton*>()) {
        if (button->menu() && button->isVisible())
            cases.push_back(
                {"the menu of " + (button->text().isEmpty() ? button->toolTip() : button->text()),
                 menuCase(button->menu(), button)});
    }
    // Each microphone alert, with the keys.
    using Refusal = VoiceoverRecorder::MicrophoneRefusal;
    const std::pair<Refusal, const char*> refusals[] = {
        {Refusal::noMicrophone, "the no-microphone alert"},
        {Refusal::soundServer, "the sound-server alert"},
        {Refusal::accessOff, "the microphone-access alert"},
    };
    for (const auto& [why, name] : refusals) {
        cases.push_back({name, [this, narration, why = why]() -> IsOpen {
                             emit narration->microphoneRefused(why);
                             QPointer<QMessageBox> alert =
                                 view().findChild<QMessageBox*>("microphoneAlert");
                             if (!alert)
                                 return [] { return false; };
                             holdKeys(alert);
                             return [alert] { return alert && alert->isVisible(); };
                         }});
    }
    // A sheet (a window-modal dialog) and an alert that blocks the whole application, each
    // with the keys.
    for (Qt::WindowModality modality : {Qt::WindowModal, Qt::ApplicationModal}) {
        const bool sheet = modality == Qt::WindowModal;
        cases.push_back(
            {sheet ? "a sheet" : "an application-modal alert", [this, modality, sheet]() -> IsOpen {
                 QPointer<QDialog> dialog =
                     sheet ? new QDialog(&view())
                           : new QMessageBox(QMessageBox::Warning, "Vellomark",
                                             "Something went wrong.", QMessageBox::Ok, &view());
                 dialog->setAttribute(Qt::WA_DeleteOnClose);
                 dialog->setWindowModality(modality);
                 dialog->open();
                 holdKeys(dialog);
                 return [dialog] { return dialog && dialog->isVisible(); };
             }});
    }
    // A popover.
    cases.push_back({"the music credits popover", [this]() -> IsOpen {
                         for (QPushButton* button : view().findChildren<QPushButton*>()) {
                             if (button->text() == "Music credits")
                                 button->click();
                         }
                         QPointer<QWidget> popover = QApplication::activePopupWidget();
                         return [popover] { return popover && popover->isVisible(); };
                     }});
    // The Remove Silence panel.
    cases.push_back({"the Remove Silence panel", [this]() -> IsOpen {
                         state_->editorModel().audio().setShowSilencePanel(true);
                         return [this] { return state_->editorModel().audio().showSilencePanel(); };
                     }});
    // A text field being edited: the caption's words, focused, and typed into.
    auto captionField = [this]() -> QLineEdit* {
        state_->editorModel().edits().addText(TextStyle::caption);
        for (QLineEdit* field : view().findChildren<QLineEdit*>()) {
            if (field->isVisible() && !field->isReadOnly())
                return field;
        }
        return nullptr;
    };
    cases.push_back({"a caption's words field, focused", [captionField]() -> IsOpen {
                         QPointer<QLineEdit> field = captionField();
                         if (!field)
                             return [] { return false; };
                         field->setFocus(Qt::MouseFocusReason);
                         return [field] { return field && field->hasFocus(); };
                     }});
    cases.push_back({"a caption's words field, typed into", [this, captionField]() -> IsOpen {
                         QPointer<QLineEdit> field = captionField();
                         if (!field)
                             return [] { return false; };
                         const QString before = field->text();
                         field->setFocus(Qt::MouseFocusReason);
                         testing::typeKey(desktop_, 0x78);  // x
                         EXPECT_TRUE(processUntil([&] { return field->text() != before; }, 60s));
                         // The typing is undone: the words from before it come back.
                         return [field, before] { return field && field->text() != before; };
                     }});
    // The countdown of a recording started from the tray while the recording is open.
    cases.push_back({"the countdown", [this]() -> IsOpen {
                         state_->startRecording(std::nullopt, false);
                         EXPECT_TRUE(processUntil([] { return countdownBadge() != nullptr; }, 60s));
                         return [] { return countdownBadge() != nullptr; };
                     }});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        openRecording();
        IsOpen isOpen = c.open();
        ASSERT_TRUE(processUntil(isOpen, 60s)) << "never opened";
        // A pop-up takes the keys once it is on screen; anything else is typed into the
        // window that holds them (the editor's, or the alert's that the case gave them to).
        if (QWidget* popup = QApplication::activePopupWidget())
            ASSERT_TRUE(processUntil([&] { return popup->windowHandle()->isExposed(); }, 60s));
        else if (!QApplication::activeModalWidget())
            holdKeys(window_.get());
        typeEscape();
        EXPECT_TRUE(processUntil([&] { return !isOpen(); }, 60s)) << "still open";
        EXPECT_TRUE(view().isEditing()) << "the recording was closed";
        // Nothing of the case is left to take the next press.
        ASSERT_TRUE(processUntil(
            [&] {
                return state_->capture().state().kind == CaptureEngine::StateKind::idle &&
                       !state_->capture().busy();
            },
            60s));
    }

    // With nothing open, Escape leaves the recording.
    openRecording();
    state_->editorModel().edits().setSelectedTextID(std::nullopt);
    holdKeys(window_.get());
    typeEscape();
    EXPECT_TRUE(processUntil([&] { return !view().isEditing(); }, 60s));
    EXPECT_FALSE(state_->editingSession());
}

// The card renamed through its menu loses its hover once the Rename alert has closed with
// the pointer over another card: the cards follow the pointer where it is, not where it was
// when the alert opened.
TEST_F(EscapeTest, AfterTheRenameAlertOnlyTheCardUnderThePointerIsHovered) {
    for (int day = 17; day <= 18; ++day) {
        testing::RecordingSpec spec;
        spec.capture.duration = 1;
        ASSERT_TRUE(testing::makeRecordingFolder(
            dir_ / "Videos" / ("2026-12-" + std::to_string(day) + " 10.00.00"), spec));
    }
    state_->reloadSessions();
    window_ = std::make_unique<EditorWindow>(*state_);
    window_->move(40, 40);
    window_->show();
    window_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    auto* library = window_->findChild<LibraryView*>();
    ASSERT_NE(library, nullptr);
    ASSERT_TRUE(processUntil([&] { return library->cards().size() == 3; }));
    auto centreOf = [&](std::size_t i) {
        RecordingCard* card = library->cards()[i];
        return card->mapToGlobal(card->pictureRect().center().toPoint());
    };
    // The renamed card, and the card the pointer goes to: the one farthest from the
    // window's middle, where the alert opens.
    const std::size_t renamed = 0;
    const QPoint middle = window_->geometry().center();
    std::size_t other = 1;
    for (std::size_t i = 1; i < 3; ++i) {
        if ((centreOf(i) - middle).manhattanLength() > (centreOf(other) - middle).manhattanLength())
            other = i;
    }
    const QPoint otherAt = centreOf(other);
    desktop_.movePointer(centreOf(renamed).x(), centreOf(renamed).y());
    ASSERT_TRUE(processUntil([&] { return library->cards()[renamed]->hovering(); }));

    // The user's steps once the menu and then the alert are up (each runs its own loop).
    int step = 0;
    QTimer script;
    QObject::connect(&script, &QTimer::timeout, [&] {
        if (step == 0) {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu || !menu->isVisible())
                return;
            for (QAction* action : menu->actions()) {
                if (action->text() == QString::fromUtf8("Rename…")) {
                    const QPoint at = menu->mapToGlobal(menu->actionGeometry(action).center());
                    desktop_.movePointer(at.x(), at.y());
                    desktop_.button(1, true);
                    desktop_.button(1, false);
                    step = 1;
                }
            }
        } else if (step == 1) {
            auto* alert = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!alert || !alert->isVisible() || !alert->isActiveWindow())
                return;
            desktop_.movePointer(otherAt.x(), otherAt.y());
            step = 2;
        } else if (step == 2 && QCursor::pos() == otherAt) {
            testing::typeKey(desktop_, testing::kReturn);  // Rename, with the name as it is
            step = 3;
        }
    });
    script.start(20);
    desktop_.button(3, true);
    desktop_.button(3, false);
    ASSERT_TRUE(processUntil([&] { return step == 3 && !QApplication::activeModalWidget(); }, 60s));
    script.stop();
    ASSERT_TRUE(processUntil([&] { return library->cards().size() == 3; }));
    const auto settled = [&] {
        return library->cards()[other]->hovering() && !library->cards()[renamed]->hovering();
    };
    EXPECT_TRUE(processUntil(settled));
    // Whatever the window system still had to say about the pointer has been said.
    desktop_.sync();
    processFor(200ms);
    EXPECT_TRUE(library->cards()[other]->hovering());
    EXPECT_FALSE(library->cards()[renamed]->hovering());
}

}  // namespace
}  // namespace vm
