#include "app/teleprompter_controller.h"

#include <QTimer>

#include <algorithm>

#include "platform/desktop/preferences.h"
#include "platform/x11/window_activation.h"
#include "platform/x11/x11_desktop.h"
#include "ui/teleprompter/teleprompter_panel.h"
#include "ui/teleprompter/teleprompter_rules.h"
#include "ui/teleprompter/teleprompter_text_view.h"
#include "ui/teleprompter/teleprompter_view.h"

namespace vm {

TeleprompterController::TeleprompterController(Preferences& preferences, QObject* parent)
    : QObject(parent), model_(preferences) {}

TeleprompterController::~TeleprompterController() = default;

TeleprompterPanel* TeleprompterController::panel() const {
    return panel_.get();
}

bool TeleprompterController::makePanel() {
    auto desktop = X11Desktop::open();
    if (!desktop)
        return false;
    const std::vector<Screen> screens = (*desktop)->screens();
    if (screens.empty())
        return false;
    const QString stored = model_.preferences().value(TeleprompterModel::kFrame).toString();
    // The screens come with the main one first.
    const Rect frame = TeleprompterRules::savedFrame(stored.toStdString(), screens)
                           .value_or(TeleprompterRules::defaultFrame(screens.front().visibleFrame));
    panel_ =
        std::make_unique<TeleprompterPanel>(frame, (*desktop)->space(), x11::compositorRunning());
    panel_->setAlpha(model_.opacity());
    view_ = new TeleprompterView(
        {[this] { beginEditing(); }, [this] { endEditing(); }, [this] { hide(); }}, model_);
    view_->setShown(isVisible_);
    panel_->setContent(view_);
    connect(&model_, &TeleprompterModel::opacityChanged, this,
            &TeleprompterController::opacityChanged, Qt::QueuedConnection);
    // The opacity current now arrives like any later change, on a later turn.
    QTimer::singleShot(0, this, &TeleprompterController::opacityChanged);
    return true;
}

void TeleprompterController::opacityChanged() {
    // While editing the panel stays opaque; endEditing applies the opacity.
    if (panel_ && !model_.editing())
        panel_->setAlpha(std::max(model_.opacity(), TeleprompterRules::kOpacityFloor));
}

void TeleprompterController::show() {
    if (!panel_ && !makePanel())
        return;
    panel_->setAlpha(model_.opacity());
    panel_->orderFront();
    setVisible(true);
}

void TeleprompterController::hide() {
    if (model_.editing())
        endEditing();
    if (panel_)
        panel_->orderOut();
    setVisible(false);
}

void TeleprompterController::toggle() {
    if (isVisible_)
        hide();
    else
        show();
}

void TeleprompterController::setVisible(bool visible) {
    if (isVisible_ == visible)
        return;
    isVisible_ = visible;
    if (view_)
        view_->setShown(visible);
    emit isVisibleChanged();
}

void TeleprompterController::beginEditing() {
    if (!panel_)
        return;
    previousFocus_.reset();
    if (auto focused = x11::focusedWindow())
        previousFocus_ = focused->window;
    model_.setEditing(true);
    panel_->setEditable(true);
    panel_->setAlpha(1);
    panel_->orderFront();
    panel_->activateWindow();
    view_->textView().setFocus(Qt::OtherFocusReason);
}

void TeleprompterController::endEditing() {
    if (!panel_)
        return;
    model_.setEditing(false);
    panel_->setEditable(false);
    panel_->setAlpha(model_.opacity());
    panel_->orderFront();
    // The keyboard goes back where it was: to another application's window, or to ours
    // (the editor, say) as the panel lets go of it.
    if (previousFocus_ && *previousFocus_ != uint32_t(panel_->winId()))
        x11::restoreFocus(*previousFocus_);
    previousFocus_.reset();
}

}  // namespace vm
