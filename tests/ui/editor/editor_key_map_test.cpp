#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>
#include <vector>

#include "ui/editor/editor_key_filter.h"
#include "ui/editor/editor_key_map.h"

#include "support/widget_app.h"

namespace vm {
namespace {

using Action = EditorKeyAction;
using Window = EditorKeyPress::Window;

using testing::ensureWidgetApplication;

EditorKeyPress press(EditorKey key, std::string text = {}, Window window = Window::stage) {
    EditorKeyPress p;
    p.key = key;
    p.text = std::move(text);
    p.window = window;
    return p;
}

TEST(EditorKeyMap, DecidesByStageInOrder) {
    EditorKeyContext editing;
    editing.canPresentFullscreen = true;
    EditorKeyContext selected = editing;
    selected.hasSelection = true;
    EditorKeyContext countdown = editing;
    countdown.narrationActive = true;
    EditorKeyContext recording = countdown;
    recording.narrationRecording = true;
    EditorKeyContext panel = editing;
    panel.silencePanelOpen = true;
    EditorKeyContext fullscreen = editing;
    fullscreen.fullscreenActive = true;
    EditorKeyContext leftBehind = fullscreen;
    leftBehind.fullscreenLeftBehind = true;
    EditorKeyContext typing = selected;
    typing.textFieldFocused = true;

    auto with = [](EditorKeyPress p, auto change) {
        change(p);
        return p;
    };
    auto repeat = [&](EditorKeyPress p) { return with(p, [](auto& q) { q.autoRepeat = true; }); };
    auto ctrl = [&](EditorKeyPress p) { return with(p, [](auto& q) { q.control = true; }); };
    auto alt = [&](EditorKeyPress p) { return with(p, [](auto& q) { q.alt = true; }); };
    auto super = [&](EditorKeyPress p) { return with(p, [](auto& q) { q.meta = true; }); };
    auto shift = [&](EditorKeyPress p) { return with(p, [](auto& q) { q.shift = true; }); };

    struct Case {
        const char* name;
        EditorKeyPress press;
        EditorKeyContext context;
        EditorKeyDecision expected;
    };
    const Case cases[] = {
        {"delete with a selection",
         press(EditorKey::backspace),
         selected,
         {true, Action::deleteSelection}},
        {"forward delete with a selection",
         press(EditorKey::forwardDelete),
         selected,
         {true, Action::deleteSelection}},
        {"delete with nothing selected passes",
         press(EditorKey::backspace),
         editing,
         {false, Action::none}},
        {"escape", press(EditorKey::escape), editing, {true, Action::escape}},
        {"held escape acts once", repeat(press(EditorKey::escape)), editing, {true, Action::none}},
        {"home", press(EditorKey::home), editing, {true, Action::seekToStart}},
        {"end", press(EditorKey::end), editing, {true, Action::seekToEnd}},
        {"held right arrow steps again",
         repeat(press(EditorKey::right)),
         editing,
         {true, Action::stepForward}},
        {"ctrl+left still steps", ctrl(press(EditorKey::left)), editing, {true, Action::stepBack}},
        {"s splits", press(EditorKey::other, "s"), editing, {true, Action::split}},
        {"ctrl+s passes", ctrl(press(EditorKey::other, "s")), editing, {false, Action::none}},
        {"f opens full screen",
         press(EditorKey::other, "f"),
         editing,
         {true, Action::enterFullscreen}},
        {"held f opens it once",
         repeat(press(EditorKey::other, "f")),
         editing,
         {true, Action::none}},
        {"shift+f passes", shift(press(EditorKey::other, "f")), editing, {false, Action::none}},
        {"f without a video passes",
         press(EditorKey::other, "f"),
         EditorKeyContext{},
         {false, Action::none}},
        {"f from another window passes",
         press(EditorKey::other, "f", Window::other),
         editing,
         {false, Action::none}},
        {"escape in another window (the tray, a popover) passes",
         press(EditorKey::escape, "", Window::other),
         selected,
         {false, Action::none}},
        {"delete in another window passes",
         press(EditorKey::backspace, "", Window::other),
         selected,
         {false, Action::none}},
        {"escape in the silence panel's popover is the popover's",
         press(EditorKey::escape, "", Window::other),
         panel,
         {false, Action::none}},
        {"space plays", press(EditorKey::space), editing, {true, Action::togglePlayback}},
        {"other keys pass", press(EditorKey::other, "q"), editing, {false, Action::none}},
        {"a text field gets delete", press(EditorKey::backspace), typing, {false, Action::none}},
        {"a text field gets escape", press(EditorKey::escape), typing, {false, Action::none}},
        {"countdown swallows space", press(EditorKey::space), countdown, {true, Action::none}},
        {"countdown swallows s", press(EditorKey::other, "s"), countdown, {true, Action::none}},
        {"escape cancels the take",
         press(EditorKey::escape),
         countdown,
         {true, Action::cancelNarration}},
        {"space finishes a recording take",
         press(EditorKey::space),
         recording,
         {true, Action::finishNarration}},
        {"held space during a take does nothing",
         repeat(press(EditorKey::space)),
         recording,
         {true, Action::none}},
        {"ctrl keys pass during a take",
         ctrl(press(EditorKey::other, "z")),
         countdown,
         {false, Action::none}},
        {"ctrl+escape cancels the take",
         ctrl(press(EditorKey::escape)),
         recording,
         {true, Action::cancelNarration}},
        {"alt+escape cancels the take",
         alt(press(EditorKey::escape)),
         countdown,
         {true, Action::cancelNarration}},
        {"super+escape cancels the take",
         super(press(EditorKey::escape)),
         recording,
         {true, Action::cancelNarration}},
        {"held ctrl+escape during a take acts once",
         repeat(ctrl(press(EditorKey::escape))),
         recording,
         {true, Action::none}},
        {"another window's keys pass during a take",
         press(EditorKey::space, "", Window::other),
         countdown,
         {false, Action::none}},
        {"escape closes the silence panel",
         press(EditorKey::escape),
         panel,
         {true, Action::escape}},
        {"the panel gets the other keys",
         press(EditorKey::backspace),
         panel,
         {false, Action::none}},
        {"full screen: space",
         press(EditorKey::space, "", Window::fullscreen),
         fullscreen,
         {true, Action::fullscreenTogglePlayback}},
        {"full screen: shift+space",
         shift(press(EditorKey::space, "", Window::fullscreen)),
         fullscreen,
         {true, Action::fullscreenTogglePlayback}},
        {"full screen: held space",
         repeat(press(EditorKey::space, "", Window::fullscreen)),
         fullscreen,
         {true, Action::none}},
        {"full screen: f leaves",
         press(EditorKey::other, "f", Window::fullscreen),
         fullscreen,
         {true, Action::exitFullscreen}},
        {"full screen: held right steps",
         repeat(press(EditorKey::right, "", Window::fullscreen)),
         fullscreen,
         {true, Action::fullscreenStepForward}},
        {"full screen: ctrl keys pass",
         ctrl(press(EditorKey::space, "", Window::fullscreen)),
         fullscreen,
         {false, Action::none}},
        {"full screen: other keys swallowed",
         press(EditorKey::other, "q", Window::fullscreen),
         fullscreen,
         {true, Action::none}},
        {"full screen: editor's other keys pass",
         press(EditorKey::other, "q"),
         fullscreen,
         {false, Action::none}},
        {"left behind: the editing map",
         press(EditorKey::home),
         leftBehind,
         {true, Action::seekToStart}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decideEditorKey(c.press, c.context), c.expected);
    }
}

class EditorKeyFilterTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!ensureWidgetApplication()) {
            GTEST_SKIP() << "another test made a non-widget application in this process";
        }
        window_ = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window_.get());
        stage_ = new QWidget;
        stage_->setFocusPolicy(Qt::StrongFocus);
        field_ = new QLineEdit;
        layout->addWidget(stage_);
        layout->addWidget(field_);
        window_->show();
        QApplication::setActiveWindow(window_.get());
        filter_ = std::make_unique<EditorKeyFilter>(
            stage_, [this] { return context_; },
            [this](EditorKeyAction action) { performed_.push_back(action); });
        filter_->setActive(true);
    }

    // Delivers a key press to the focus widget as the window system would.
    bool type(int key, Qt::KeyboardModifiers mods = {}, QString text = {}, bool repeat = false) {
        QKeyEvent event(QEvent::KeyPress, key, mods, text, repeat);
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : window_.get();
        QApplication::sendEvent(target, &event);
        return event.isAccepted();
    }

    std::unique_ptr<QWidget> window_;
    QWidget* stage_ = nullptr;
    QLineEdit* field_ = nullptr;
    std::unique_ptr<EditorKeyFilter> filter_;
    EditorKeyContext context_;
    std::vector<EditorKeyAction> performed_;
};

TEST_F(EditorKeyFilterTest, EveryKeyOfTheMapActsOnce) {
    stage_->setFocus();
    context_.hasSelection = true;
    context_.canPresentFullscreen = true;
    struct Case {
        int key;
        QString text;
        Action action;
    };
    const Case cases[] = {
        {Qt::Key_Backspace, "\b", Action::deleteSelection},
        {Qt::Key_Delete, "", Action::deleteSelection},
        {Qt::Key_Escape, "\x1b", Action::escape},
        {Qt::Key_Home, "", Action::seekToStart},
        {Qt::Key_End, "", Action::seekToEnd},
        {Qt::Key_Left, "", Action::stepBack},
        {Qt::Key_Right, "", Action::stepForward},
        {Qt::Key_S, "s", Action::split},
        {Qt::Key_F, "f", Action::enterFullscreen},
        {Qt::Key_Space, " ", Action::togglePlayback},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString() + " " + std::to_string(c.key));
        performed_.clear();
        type(c.key, {}, c.text);
        EXPECT_EQ(performed_, std::vector<Action>{c.action});
    }
    performed_.clear();
    filter_->setActive(false);
    type(Qt::Key_Home);
    EXPECT_TRUE(performed_.empty());
}

TEST_F(EditorKeyFilterTest, AFocusedTextFieldReceivesItsKeys) {
    field_->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), field_);
    context_.hasSelection = true;
    context_.canPresentFullscreen = true;
    type(Qt::Key_S, {}, "s");
    type(Qt::Key_F, {}, "f");
    type(Qt::Key_Space, {}, " ");
    type(Qt::Key_X, {}, "x");
    type(Qt::Key_Backspace, {}, "\b");
    type(Qt::Key_Left);
    type(Qt::Key_Escape, {}, "\x1b");
    EXPECT_TRUE(performed_.empty());
    EXPECT_EQ(field_->text(), "sf ");
    EXPECT_EQ(field_->cursorPosition(), 2);
}

TEST_F(EditorKeyFilterTest, SpaceIsSwallowedDuringANarrationCountdown) {
    stage_->setFocus();
    context_.narrationActive = true;
    EXPECT_TRUE(type(Qt::Key_Space, {}, " "));
    EXPECT_TRUE(type(Qt::Key_S, {}, "s"));
    EXPECT_TRUE(performed_.empty());
    type(Qt::Key_Escape, {}, "\x1b");
    EXPECT_EQ(performed_, std::vector<Action>{Action::cancelNarration});
    performed_.clear();
    context_.narrationRecording = true;
    type(Qt::Key_Space, {}, " ");
    type(Qt::Key_Space, {}, " ", true);
    EXPECT_EQ(performed_, std::vector<Action>{Action::finishNarration});
}

}  // namespace
}  // namespace vm
