#include "ui/editor/stage/fullscreen_player.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>

#include "image/blur.h"
#include "ui/kit/player_view.h"

namespace vm {

namespace {

constexpr int kBarMaxWidth = 760;
constexpr int kBarSideInset = 40;
constexpr int kBarBottomInset = 32;

// The bar's rounded, translucent plate with its hairline.
class ControlBar : public QWidget {
  public:
    using QWidget::QWidget;

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QRectF plate = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(QPen(QColor(255, 255, 255, 20), 1));
        painter.setBrush(QColor(30, 30, 32, 184));
        painter.drawRoundedRect(plate, 14, 14);
    }
};

// The bar's shadow: its plate's shape in black at 35 %, blurred by a radius of 18 points
// and 6 points down. It lies between the video and the bar, takes no pointer input and
// fades with the bar.
class BarShadow : public QWidget {
  public:
    static constexpr int kBlur = 18;
    static constexpr int kDrop = 6;
    // Room around the bar for the blur and the drop.
    static constexpr int kMargin = kBlur + kDrop;

    explicit BarShadow(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void setOpacity(double opacity) {
        opacity_ = opacity;
        update();
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        const qreal ratio = devicePixelRatioF();
        const QSize pixels = size() * ratio;
        if (shadow_.size() != pixels) {
            shadow_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
            shadow_.fill(Qt::transparent);
            {
                QPainter plate(&shadow_);
                plate.setRenderHint(QPainter::Antialiasing);
                plate.scale(ratio, ratio);
                plate.setPen(Qt::NoPen);
                plate.setBrush(QColor::fromRgbF(0, 0, 0, 0.35f));
                plate.drawRoundedRect(
                    QRectF(rect()).adjusted(kMargin, kMargin + kDrop, -kMargin, -kMargin + kDrop),
                    14, 14);
            }
            // A shadow's blur radius spans about two standard deviations.
            image::gaussianBlur(shadow_, kBlur / 2.0 * ratio);
            shadow_.setDevicePixelRatio(ratio);
        }
        QPainter painter(this);
        painter.setOpacity(opacity_);
        painter.drawImage(QPointF(0, 0), shadow_);
    }

  private:
    QImage shadow_;
    double opacity_ = 1;
};

QPalette darkPalette() {
    QPalette palette;
    palette.setColor(QPalette::Window, Qt::black);
    palette.setColor(QPalette::WindowText, Qt::white);
    palette.setColor(QPalette::ButtonText, Qt::white);
    palette.setColor(QPalette::Text, Qt::white);
    palette.setColor(QPalette::Button, QColor(60, 60, 64));
    palette.setColor(QPalette::Base, QColor(40, 40, 44));
    palette.setColor(QPalette::Highlight, QColor(10, 132, 255));
    return palette;
}

}  // namespace

FullscreenPlayerView::FullscreenPlayerView(media::Player* player, FullscreenChromeState* chrome,
                                           QWidget* parent)
    : QWidget(parent), chrome_(chrome) {
    setPalette(darkPalette());
    setAutoFillBackground(true);
    setMouseTracking(true);
    video_ = new PlayerView(player, this);
    video_->setMouseTracking(true);
    video_->installEventFilter(this);
    barShadow_ = new BarShadow(this);
    bar_ = new ControlBar(this);
    bar_->installEventFilter(this);
    auto* layout = new QVBoxLayout(bar_);
    layout->setContentsMargins(18, 12, 18, 12);
    transport_ = new TransportRow(TransportRow::Look::fullscreen, bar_);
    layout->addWidget(transport_);
    barOpacity_ = new QGraphicsOpacityEffect(bar_);
    barOpacity_->setOpacity(1);
    bar_->setGraphicsEffect(barOpacity_);
    barFade_ = new QPropertyAnimation(barOpacity_, "opacity", this);
    barFade_->setDuration(250);
    barFade_->setEasingCurve(QEasingCurve::InOutQuad);
    connect(barFade_, &QPropertyAnimation::valueChanged, barShadow_, [this](const QVariant& value) {
        static_cast<BarShadow*>(barShadow_)->setOpacity(value.toDouble());
    });

    singleClick_ = new QTimer(this);
    singleClick_->setSingleShot(true);
    singleClick_->setInterval(QApplication::doubleClickInterval());
    connect(singleClick_, &QTimer::timeout, this, [this] {
        emit togglePlayback();
        chrome_->noteActivity();
    });
    connect(transport_, &TransportRow::togglePlayback, this, [this] {
        emit togglePlayback();
        chrome_->noteActivity();
    });
    connect(transport_, &TransportRow::seekRequested, this, &FullscreenPlayerView::seekRequested);
    connect(transport_, &TransportRow::buttonClicked, this, &FullscreenPlayerView::exitRequested);
    connect(transport_, &TransportRow::scrubbingChanged, this, [this](bool scrubbing) {
        bool was = chrome_->isScrubbing;
        chrome_->isScrubbing = scrubbing;
        if (!scrubbing && was) {
            chrome_->noteActivity();
        }
    });
    connect(chrome_, &FullscreenChromeState::controlsVisibleChanged, this,
            &FullscreenPlayerView::showControls);
    connect(chrome_, &FullscreenChromeState::hideCursorRequested, this,
            [this] { setCursor(Qt::BlankCursor); });
    showControls(chrome_->controlsVisible());
}

void FullscreenPlayerView::setState(const TransportState& state) {
    transport_->setState(state);
}

void FullscreenPlayerView::showControls(bool visible) {
    barFade_->stop();
    barFade_->setStartValue(barOpacity_->opacity());
    barFade_->setEndValue(visible ? 1.0 : 0.0);
    barFade_->start();
    // A hidden bar lets clicks through to the video.
    bar_->setAttribute(Qt::WA_TransparentForMouseEvents, !visible);
}

void FullscreenPlayerView::pointerMoved() {
    unsetCursor();
    chrome_->noteActivity();
}

void FullscreenPlayerView::mouseMoveEvent(QMouseEvent* event) {
    QWidget::mouseMoveEvent(event);
    pointerMoved();
}

bool FullscreenPlayerView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == bar_) {
        if (event->type() == QEvent::Enter) {
            chrome_->pointerOverControls = true;
        } else if (event->type() == QEvent::Leave) {
            chrome_->pointerOverControls = false;
        }
        return false;
    }
    if (watched == video_) {
        switch (event->type()) {
            case QEvent::MouseMove:
                pointerMoved();
                break;
            case QEvent::MouseButtonPress:
                if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
                    singleClick_->start();
                }
                return true;
            case QEvent::MouseButtonDblClick:
                // A double click leaves without also toggling playback.
                singleClick_->stop();
                emit exitRequested();
                return true;
            default:
                break;
        }
    }
    return false;
}

void FullscreenPlayerView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    video_->setGeometry(rect());
    int width = std::min(kBarMaxWidth, std::max(0, this->width() - 2 * kBarSideInset));
    int height = bar_->sizeHint().height();
    bar_->setGeometry((this->width() - width) / 2, this->height() - kBarBottomInset - height, width,
                      height);
    barShadow_->setGeometry(bar_->geometry().adjusted(-BarShadow::kMargin, -BarShadow::kMargin,
                                                      BarShadow::kMargin, BarShadow::kMargin));
}

FullscreenPlayerWindow::FullscreenPlayerWindow(FullscreenPlayerPresenter* presenter,
                                               media::Player* player)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint), presenter_(presenter) {
    setWindowTitle("Full-Screen Preview");
    setAttribute(Qt::WA_DeleteOnClose, false);
    view_ = new FullscreenPlayerView(player, &presenter->chrome(), this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);
}

void FullscreenPlayerWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && presenter_) {
        presenter_->windowStateChanged(isFullScreen());
    }
}

void FullscreenPlayerWindow::closeEvent(QCloseEvent* event) {
    // The presenter decides how the window goes; a close from outside becomes an exit.
    if (presenter_ && presenter_->window() == this) {
        event->ignore();
        presenter_->windowCloseRequested();
    }
}

FullscreenPlayerPresenter::FullscreenPlayerPresenter(QObject* parent) : QObject(parent) {
    chrome_ = new FullscreenChromeState(this);
    watchdog_ = new QTimer(this);
    watchdog_->setSingleShot(true);
    connect(watchdog_, &QTimer::timeout, this, [this] {
        if (phase_ == Phase::entering && window_ && !window_->isFullScreen()) {
            teardown(true);
        }
    });
}

FullscreenPlayerPresenter::~FullscreenPlayerPresenter() {
    teardown(false);
}

QRect FullscreenPlayerPresenter::startFrame() const {
    if (stageView_) {
        if (auto video = stageView_->videoFrameOnScreen();
            video && video->width() >= 40 && video->height() >= 30) {
            return *video;
        }
    }
    QScreen* screen = stageView_ && stageView_->window()->windowHandle()
                          ? stageView_->window()->windowHandle()->screen()
                          : QGuiApplication::primaryScreen();
    QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1280, 800);
    QSize size(static_cast<int>(std::min(0.8 * area.width(), 960.0)),
               static_cast<int>(std::min(0.8 * area.height(), 540.0)));
    QRect frame(QPoint(), size);
    frame.moveCenter(area.center());
    return frame;
}

void FullscreenPlayerPresenter::enter() {
    if (active_) {
        if (phase_ == Phase::fullScreen && window_) {
            window_->raise();
            window_->activateWindow();
        }
        return;
    }
    if (!stageView_ || !stageView_->player()) {
        return;
    }
    QRect start = startFrame();
    auto* window = new FullscreenPlayerWindow(this, stageView_->player());
    window->view()->setState(state_);
    connect(window->view(), &FullscreenPlayerView::togglePlayback, this,
            &FullscreenPlayerPresenter::togglePlayback);
    connect(window->view(), &FullscreenPlayerView::seekRequested, this,
            &FullscreenPlayerPresenter::seekRequested);
    connect(window->view(), &FullscreenPlayerView::exitRequested, this,
            &FullscreenPlayerPresenter::exit);
    window_ = window;
    phase_ = Phase::entering;
    exitRequested_ = false;
    setActive(true);
    QPointer<FullscreenPlayerPresenter> self(this);
    chrome_->canHideCursor = [self] {
        return self && self->window_ && self->phase_ == Phase::fullScreen &&
               self->window_->isActiveWindow();
    };
    chrome_->noteActivity();
    window->setGeometry(start);
    window->show();
    window->raise();
    window->activateWindow();
    QPointer<FullscreenPlayerWindow> asked(window);
    QTimer::singleShot(0, this, [this, asked] {
        if (asked && asked == window_) {
            // Without a window manager nobody honours the full-screen request, so the
            // window also asks for its screen's whole area itself.
            if (QScreen* screen = asked->screen()) {
                asked->setGeometry(screen->geometry());
            }
            asked->showFullScreen();
        }
    });
    watchdog_->start(kWatchdogMs);
}

void FullscreenPlayerPresenter::exit() {
    if (!active_ || !window_) {
        return;
    }
    switch (phase_) {
        case Phase::entering:
            exitRequested_ = true;
            break;
        case Phase::fullScreen:
            if (window_->isFullScreen()) {
                phase_ = Phase::exiting;
                window_->showNormal();
            } else {
                teardown(true);
            }
            break;
        case Phase::idle:
        case Phase::exiting:
            break;
    }
}

void FullscreenPlayerPresenter::windowStateChanged(bool fullScreen) {
    if (!active_) {
        return;
    }
    if (fullScreen && phase_ == Phase::entering) {
        phase_ = Phase::fullScreen;
        watchdog_->stop();
        chrome_->noteActivity();
        if (exitRequested_) {
            exitRequested_ = false;
            QTimer::singleShot(0, this, [this] { exit(); });
        }
    } else if (!fullScreen && phase_ == Phase::exiting) {
        teardown(true);
    }
}

void FullscreenPlayerPresenter::windowCloseRequested() {
    exit();
}

void FullscreenPlayerPresenter::teardown(bool reactivateEditor) {
    watchdog_->stop();
    chrome_->stop();
    if (window_) {
        FullscreenPlayerWindow* window = window_;
        window_ = nullptr;
        window->hide();
        window->deleteLater();
    }
    phase_ = Phase::idle;
    exitRequested_ = false;
    setActive(false);
    if (reactivateEditor && stageView_ && stageView_->window()->isVisible()) {
        stageView_->window()->raise();
        stageView_->window()->activateWindow();
    }
}

void FullscreenPlayerPresenter::setState(const TransportState& state) {
    state_ = state;
    if (window_) {
        window_->view()->setState(state);
    }
}

void FullscreenPlayerPresenter::setActive(bool active) {
    if (active_ != active) {
        active_ = active;
        emit activeChanged(active);
    }
}

}  // namespace vm
