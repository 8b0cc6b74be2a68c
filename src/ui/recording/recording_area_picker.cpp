#include "ui/recording/recording_area_picker.h"

#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QScreen>
#include <QTimer>

#include "capture/capture_target_store.h"
#include "capture/global_hot_key.h"
#include "capture/window_lister.h"
#include "models/activity_log.h"
#include "platform/x11/application_connection.h"
#include "platform/x11/input_monitor.h"
#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_desktop.h"
#include "ui/kit/floating_panel.h"
#include "ui/recording/picker_screen_view.h"

namespace vm {

namespace {

QImage iconImage(const std::optional<WindowIcon>& icon) {
    if (!icon)
        return {};
    QImage image(icon->width, icon->height, QImage::Format_ARGB32);
    for (int y = 0; y < icon->height; ++y) {
        std::copy_n(icon->argb.data() + size_t(y) * icon->width, icon->width,
                    reinterpret_cast<uint32_t*>(image.scanLine(y)));
    }
    return image;
}

}  // namespace

RecordingAreaPicker::RecordingAreaPicker(Preferences& preferences,
                                         std::function<void(std::string_view)> log, QObject* parent)
    : QObject(parent),
      preferences_(preferences),
      log_(std::move(log)),
      pointerTimer_(new QTimer(this)),
      windowTimer_(new QTimer(this)) {
    pointerTimer_->setInterval(1000 / 60);
    pointerTimer_->setTimerType(Qt::PreciseTimer);
    connect(pointerTimer_, &QTimer::timeout, this, &RecordingAreaPicker::pointerTick);
    windowTimer_->setInterval(700);
    connect(windowTimer_, &QTimer::timeout, this, [this] {
        if (model_ && model_->mode() == CaptureMode::window) {
            model_->refreshWindows();
            model_->changed();
        }
    });
}

RecordingAreaPicker::~RecordingAreaPicker() {
    finish(std::nullopt);
}

void RecordingAreaPicker::log(std::string_view line) {
    if (log_)
        log_(line);
    else
        Diagnostics::log(line);
}

void RecordingAreaPicker::run(CaptureMode initialMode,
                              std::function<void(std::optional<CaptureTarget>)> done) {
    done_ = std::move(done);
    if (auto opened = X11Desktop::open())
        desktop_ = std::move(opened.value());
    std::vector<Screen> screens = desktop_ ? desktop_->screens() : std::vector<Screen>{};
    X11Desktop* desktop = desktop_.get();
    model_ = std::make_unique<RecordingPickerModel>(
        screens, CaptureTargetStore::hideMenuBar(preferences_), [desktop] {
            return desktop ? WindowLister::onScreenWindows(*desktop, 60)
                           : std::vector<CapturableWindow>{};
        });
    RecordingPickerModel& m = *model_;
    m.setMode(initialMode);
    m.refreshWindows();
    if (desktop_)
        m.updatePointer(desktop_->pointerLocation());
    std::optional<uint32_t> d;
    if (const Screen* s = screenContaining(screens, m.pointer))
        d = s->displayID;
    else if (!screens.empty())
        d = screens.front().displayID;
    m.barDisplay = m.selectedDisplay = d;
    if (auto saved = CaptureTargetStore::savedArea(preferences_, screens)) {
        m.area = saved->rect;
        m.areaDisplay = saved->display;
        if (initialMode == CaptureMode::area)
            m.barDisplay = saved->display;
    }
    m.onStart = [this] { finish(model_->target()); };
    m.onCancel = [this] { finish(std::nullopt); };
    m.observe([this] { modelChanged(); });

    buildPanels();
    if (panels_.empty()) {
        finish(std::nullopt);
        return;
    }
    auto watch = [this](QScreen* screen) {
        screenObservers_.push_back(connect(screen, &QScreen::geometryChanged, this,
                                           &RecordingAreaPicker::rebuildPanels,
                                           Qt::QueuedConnection));
    };
    for (QScreen* s : QGuiApplication::screens())
        watch(s);
    screenObservers_.push_back(connect(qApp, &QGuiApplication::screenAdded, this,
                                       &RecordingAreaPicker::rebuildPanels, Qt::QueuedConnection));
    screenObservers_.push_back(connect(qApp, &QGuiApplication::screenRemoved, this,
                                       &RecordingAreaPicker::rebuildPanels, Qt::QueuedConnection));
    pointerTimer_->start();

    QPointer<RecordingAreaPicker> self(this);
    hotKeys_ = GlobalHotKey::pickerHotKeys(
        [self] {
            if (self)
                self->startIfPicked();
        },
        [self] {
            if (self)
                self->finish(std::nullopt);
        });
    if (hotKeys_.size() < 3) {
        log("picker: Return/Esc hotkeys unavailable (" + std::to_string(hotKeys_.size()) +
            "/3) — falling back to key monitors");
    }
    qApp->installEventFilter(this);
    // Keys going to other applications: the global monitor only watches them.
    InputMonitor::Handlers handlers;
    handlers.onButton = [](const ButtonPress&) {};
    handlers.onKey = [self](const KeyPress& key) {
        if (!key.named)
            return;
        NamedKey named = *key.named;
        QMetaObject::invokeMethod(
            self.data(),
            [self, named] {
                if (!self)
                    return;
                if (named == NamedKey::escape)
                    self->finish(std::nullopt);
                else if (named == NamedKey::returnKey || named == NamedKey::enter)
                    self->startIfPicked();
            },
            Qt::QueuedConnection);
    };
    if (auto monitor = InputMonitor::start(std::move(handlers)))
        globalKeys_ = std::move(monitor.value());
    windowTimer_->start();
}

void RecordingAreaPicker::startIfPicked() {
    if (model_ && model_->target())
        finish(model_->target());
}

bool RecordingAreaPicker::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && done_) {
        int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Escape) {
            finish(std::nullopt);
            return true;
        }
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && model_->target()) {
            finish(model_->target());
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void RecordingAreaPicker::buildPanels() {
    if (!desktop_)
        return;
    ScreenSpace space = desktop_->space();
    X11Desktop* desktop = desktop_.get();
    auto icon = [desktop](uint32_t window) { return iconImage(desktop->windowIcon(window, 44)); };
    for (const Screen& screen : model_->screens()) {
        QPixmap picture = FloatingPanel::screenBehind(screen.frame, space);
        auto* view = new PickerScreenView(*model_, preferences_, screen.frame, screen.displayID,
                                          screen.name, screen.scale, 0.45, picture, icon);
        FloatingPanel::configure(view, FloatingPanel::Input::accepted);
        view->setGeometry(FloatingPanel::toQt(screen.frame, space));
        view->modelChanged();
        FloatingPanel::show(view);
        panels_.push_back(view);
    }
    for (PickerScreenView* view : panels_)
        view->modelChanged();
}

void RecordingAreaPicker::clearPanels() {
    for (PickerScreenView* view : panels_) {
        FloatingPanel::hide(view);
        // A gesture of this view may be what finished the picker: it goes once it returns.
        view->deleteLater();
    }
    panels_.clear();
}

void RecordingAreaPicker::rebuildPanels() {
    if (!done_ || !desktop_)
        return;
    std::vector<Screen> screens = desktop_->screens();
    auto listed = [&](std::optional<uint32_t> id) {
        return id && screenWithDisplayID(screens, id) != nullptr;
    };
    if (screens.empty()) {
        finish(std::nullopt);
        return;
    }
    RecordingPickerModel& m = *model_;
    m.setScreens(screens);
    if (m.barDisplay && !listed(m.barDisplay))
        m.barDisplay = screens.front().displayID;
    if (m.selectedDisplay && !listed(m.selectedDisplay))
        m.selectedDisplay = m.barDisplay;
    if (m.pinnedDisplay && !listed(m.pinnedDisplay))
        m.pinnedDisplay.reset();
    if (m.areaDisplay) {
        if (const Screen* s = screenWithDisplayID(screens, m.areaDisplay)) {
            if (m.area)
                m.area = clampArea(*m.area, s->frame, 80);
        } else {
            m.area.reset();
            m.areaDisplay.reset();
        }
    }
    m.draftArea.reset();
    m.dragOrigin.reset();
    clearPanels();
    buildPanels();
    m.refreshWindows();
    m.changed();
    if (panels_.empty())
        finish(std::nullopt);
}

void RecordingAreaPicker::pointerTick() {
    if (!model_)
        return;
    QPoint at = QCursor::pos();
    ScreenSpace space = desktop_ ? desktop_->space() : ScreenSpace{};
    Point p = FloatingPanel::fromQt(at, space);
    if (p != model_->pointer) {
        model_->updatePointer(p);
        model_->changed();
    }
    for (PickerScreenView* view : panels_)
        view->applyCursor();
}

void RecordingAreaPicker::modelChanged() {
    for (PickerScreenView* view : panels_)
        view->modelChanged();
}

void RecordingAreaPicker::finish(std::optional<CaptureTarget> result) {
    if (!done_)
        return;
    auto done = std::move(done_);
    done_ = nullptr;
    // The action that finished may be one of these: they are dropped on a later turn.
    auto actions = std::make_shared<std::pair<std::function<void()>, std::function<void()>>>(
        std::move(model_->onStart), std::move(model_->onCancel));
    model_->onStart = nullptr;
    model_->onCancel = nullptr;
    QTimer::singleShot(0, [actions] {});
    for (const auto& c : screenObservers_)
        disconnect(c);
    screenObservers_.clear();
    windowTimer_->stop();
    pointerTimer_->stop();
    qApp->removeEventFilter(this);
    globalKeys_.reset();
    hotKeys_.clear();
    clearPanels();
    // What comes next pictures the screen (the countdown's backdrop): the panels must be
    // gone from the X server first, and the server must have had its turn to put back
    // what they covered.
    if (xcb_connection_t* c = x11::applicationConnection()) {
        x11::Reply<xcb_get_input_focus_reply_t> synced(
            xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    }
    QMetaObject::invokeMethod(
        this, [done, result] { done(result); }, Qt::QueuedConnection);
}

}  // namespace vm
