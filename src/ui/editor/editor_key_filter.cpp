#include "ui/editor/editor_key_filter.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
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

bool EditorKeyFilter::eventFilter(QObject* watched, QEvent* event) {
    if (!active_ || event->type() != QEvent::KeyPress) {
        return false;
    }
    // A press that is not consumed travels up the parents and passes here again; only
    // its first delivery (to the focus widget) is decided on.
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget && QApplication::focusWidget() && widget != QApplication::focusWidget()) {
        return false;
    }
    const auto& key = static_cast<const QKeyEvent&>(*event);
    // Escape closes the topmost thing: a pop-up of ours that is open (the tray window, a
    // popover) goes first, also when the window system hands the press to the editor (a
    // pop-up whose keyboard grab did not take).
    if (key.key() == Qt::Key_Escape) {
        QWidget* popup = QApplication::activePopupWidget();
        if (popup && !(widget && widget->window() == popup)) {
            if (!key.isAutoRepeat())
                popup->close();
            return true;
        }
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
