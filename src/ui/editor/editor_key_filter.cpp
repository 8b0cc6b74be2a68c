#include "ui/editor/editor_key_filter.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>

namespace vm {

namespace {

EditorKey keyOf(int key) {
    switch (key) {
        case Qt::Key_Space:
            return EditorKey::space;
        case Qt::Key_Backspace:
            return EditorKey::backspace;
        case Qt::Key_Delete:
            return EditorKey::forwardDelete;
        case Qt::Key_Escape:
            return EditorKey::escape;
        case Qt::Key_Home:
            return EditorKey::home;
        case Qt::Key_End:
            return EditorKey::end;
        case Qt::Key_Left:
            return EditorKey::left;
        case Qt::Key_Right:
            return EditorKey::right;
        default:
            return EditorKey::other;
    }
}

// The key's character whatever modifiers are held: Qt's key code for letters, so Ctrl+S
// still reads "s".
std::string textOf(const QKeyEvent& event) {
    int key = event.key();
    if (key >= Qt::Key_A && key <= Qt::Key_Z) {
        return std::string(1, static_cast<char>('a' + (key - Qt::Key_A)));
    }
    return event.text().toLower().toStdString();
}

}  // namespace

bool isTextField(const QWidget* widget) {
    if (!widget) {
        return false;
    }
    if (auto* line = qobject_cast<const QLineEdit*>(widget)) {
        return !line->isReadOnly();
    }
    if (auto* text = qobject_cast<const QTextEdit*>(widget)) {
        return !text->isReadOnly();
    }
    if (auto* plain = qobject_cast<const QPlainTextEdit*>(widget)) {
        return !plain->isReadOnly();
    }
    return qobject_cast<const QAbstractSpinBox*>(widget) != nullptr;
}

EditorKeyFilter::EditorKeyFilter(QWidget* stage, ContextProvider context, Performer perform,
                                 QObject* parent)
    : QObject(parent), stage_(stage), context_(std::move(context)), perform_(std::move(perform)) {
    qApp->installEventFilter(this);
}

EditorKeyFilter::~EditorKeyFilter() {
    if (qApp) {
        qApp->removeEventFilter(this);
    }
}

EditorKeyPress::Window EditorKeyFilter::windowOf(QObject* receiver) const {
    auto* widget = qobject_cast<QWidget*>(receiver);
    if (!widget) {
        return EditorKeyPress::Window::none;
    }
    QWidget* window = widget->window();
    if (fullscreen_ && window == fullscreen_->window()) {
        return EditorKeyPress::Window::fullscreen;
    }
    if (stage_ && window == stage_->window()) {
        return EditorKeyPress::Window::stage;
    }
    return EditorKeyPress::Window::other;
}

QWidget* EditorKeyFilter::openAbove() const {
    // A pop-up (a drop-down's list, a menu, a popover, the tray window) is above every
    // window while it is open.
    if (QWidget* popup = QApplication::activePopupWidget())
        return popup;
    // A modal window (an alert, a sheet, a panel) is above the editor when it blocks it:
    // it belongs to the editor window, through the windows it was opened from, or blocks
    // the whole application.
    QWidget* modal = QApplication::activeModalWidget();
    QWidget* editor = stage_ ? stage_->window() : nullptr;
    if (!modal || !editor)
        return nullptr;
    if (modal->windowModality() == Qt::ApplicationModal)
        return modal;
    for (QWidget* w = modal; w; w = w->parentWidget()) {
        if (w->window() == editor)
            return modal;
    }
    return nullptr;
}

std::optional<bool> EditorKeyFilter::escapeAbove(QWidget* receiver, const QKeyEvent& key) {
    const bool atEditor = windowOf(receiver) == EditorKeyPress::Window::stage;
    // A pass of a press decided on before: it belongs to what was on top then, even if that
    // closed on the earlier pass (a drop-down's list closes on the override pass, and Qt
    // then hands the press itself to the editor).
    if (escapeTaken_ && *escapeTaken_ == key.timestamp()) {
        if (atEditor && key.type() == QEvent::KeyPress)
            escapeTaken_.reset();
        return atEditor;
    }
    QWidget* top = openAbove();
    if (!top)
        return std::nullopt;
    if (receiver && receiver->window() == top) {
        // The thing on top has the press: it answers its own Escape.
        escapeTaken_ = key.timestamp();
        return false;
    }
    if (!atEditor)
        return std::nullopt;  // another window of ours answers its own keys
    escapeTaken_ = key.timestamp();
    if (!key.isAutoRepeat()) {
        // The window system handed the press to the editor (a pop-up whose keyboard grab
        // did not take, a window manager that focused the editor behind its alert): the
        // thing on top gets it as if it had been pressed there, so an alert closes as its
        // Cancel would.
        QWidget* target = top->focusWidget() ? top->focusWidget() : top;
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, key.modifiers(), key.text());
        press.setTimestamp(key.timestamp());
        QPointer<QWidget> guard(top);
        QCoreApplication::sendEvent(target, &press);
        if (guard && guard->isVisible() && !press.isAccepted())
            guard->close();
    }
    return true;
}

bool EditorKeyFilter::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (!active_ || (type != QEvent::KeyPress && type != QEvent::ShortcutOverride &&
                     type != QEvent::KeyRelease)) {
        return false;
    }
    auto* widget = qobject_cast<QWidget*>(watched);
    const auto& key = static_cast<const QKeyEvent&>(*event);
    // Escape goes to the topmost thing that is open above the editor (a list, a menu, a
    // popover, an alert, a sheet, a panel), and to the editor only with nothing open. A
    // press comes in passes, the override pass and the press, each to whichever widget has
    // the keys at that moment; the first decides for the whole press.
    if (key.key() == Qt::Key_Escape) {
        if (type == QEvent::KeyRelease) {
            escapeTaken_.reset();
            return false;
        }
        if (std::optional<bool> consumed = escapeAbove(widget, key))
            return *consumed;
    }
    if (type != QEvent::KeyPress) {
        return false;
    }
    // A press that is not consumed travels up the parents and passes here again; only
    // its first delivery (to the focus widget) is decided on.
    if (widget && QApplication::focusWidget() && widget != QApplication::focusWidget()) {
        return false;
    }
    EditorKeyPress press;
    press.key = keyOf(key.key());
    press.text = textOf(key);
    Qt::KeyboardModifiers mods = key.modifiers();
    press.shift = mods.testFlag(Qt::ShiftModifier);
    press.control = mods.testFlag(Qt::ControlModifier);
    press.alt = mods.testFlag(Qt::AltModifier);
    press.meta = mods.testFlag(Qt::MetaModifier);
    press.autoRepeat = key.isAutoRepeat();
    press.window = windowOf(watched);
    EditorKeyContext context = context_ ? context_() : EditorKeyContext{};
    context.textFieldFocused = isTextField(QApplication::focusWidget());
    EditorKeyDecision decision = decideEditorKey(press, context);
    if (decision.action != EditorKeyAction::none && perform_) {
        perform_(decision.action);
    }
    return decision.consumed;
}

}  // namespace vm
