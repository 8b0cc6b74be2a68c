#pragma once

#include <QPointer>
#include <QWidget>

#include "ui/editor/stage/fullscreen_chrome_state.h"
#include "ui/editor/stage/transport_row.h"

class QGraphicsOpacityEffect;
class QPropertyAnimation;
class QTimer;

namespace vm {

namespace media {
class Player;
}
class PlayerView;

// The content of the full-screen preview: the edited video on black, filling the window,
// and a floating control bar near the bottom that fades after a while without activity.
// A click on the video plays or pauses, a double click leaves. It drives nothing itself:
// gestures go out as signals to the host, which answers with setState. Main thread.
class FullscreenPlayerView : public QWidget {
    Q_OBJECT

  public:
    FullscreenPlayerView(media::Player* player, FullscreenChromeState* chrome,
                         QWidget* parent = nullptr);

    void setState(const TransportState& state);
    PlayerView* playerView() const { return video_; }
    QWidget* controlBar() const { return bar_; }

  signals:
    void togglePlayback();
    void seekRequested(double time, bool precise);
    void exitRequested();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

  private:
    void showControls(bool visible);
    void pointerMoved();

    FullscreenChromeState* chrome_;
    PlayerView* video_ = nullptr;
    QWidget* bar_ = nullptr;
    QWidget* barShadow_ = nullptr;
    TransportRow* transport_ = nullptr;
    QGraphicsOpacityEffect* barOpacity_ = nullptr;
    QPropertyAnimation* barFade_ = nullptr;
    QTimer* singleClick_ = nullptr;
};

class FullscreenPlayerPresenter;

// The full-screen preview's own window: frameless, black, on the screen of the stage.
class FullscreenPlayerWindow : public QWidget {
    Q_OBJECT

  public:
    FullscreenPlayerWindow(FullscreenPlayerPresenter* presenter, media::Player* player);
    FullscreenPlayerView* view() const { return view_; }

  protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    QPointer<FullscreenPlayerPresenter> presenter_;
    FullscreenPlayerView* view_ = nullptr;
};

// Runs the full-screen preview of one editor window: makes its window over the stage's
// video, takes it to full screen, watches that it gets there (3 s), and closes it and
// gives the editor window back the keyboard when full screen ends, fails or never starts.
// Keys reach it through the editor's key filter; the host performs the playback actions.
// Main thread.
class FullscreenPlayerPresenter : public QObject {
    Q_OBJECT

  public:
    enum class Phase { idle, entering, fullScreen, exiting };
    static constexpr int kWatchdogMs = 3000;

    explicit FullscreenPlayerPresenter(QObject* parent = nullptr);
    ~FullscreenPlayerPresenter() override;

    bool isActive() const { return active_; }
    Phase phase() const { return phase_; }
    FullscreenPlayerWindow* window() const { return window_; }
    FullscreenChromeState& chrome() { return *chrome_; }
    // The stage's player view: where the window starts and whose player it shows.
    void setStageView(PlayerView* view) { stageView_ = view; }

    void enter();
    void exit();
    void teardown(bool reactivateEditor);
    // The playback state the bar shows (forwarded while the window exists).
    void setState(const TransportState& state);
    // Where the window starts: the stage's video on the screen when it is at least 40 × 30,
    // else 0.8 of the screen's available area (at most 960 × 540) centred on it.
    QRect startFrame() const;

    // From the window.
    void windowStateChanged(bool fullScreen);
    void windowCloseRequested();

  signals:
    void activeChanged(bool active);
    void togglePlayback();
    void seekRequested(double time, bool precise);

  private:
    void setActive(bool active);

    bool active_ = false;
    Phase phase_ = Phase::idle;
    bool exitRequested_ = false;
    QPointer<FullscreenPlayerWindow> window_;
    QPointer<PlayerView> stageView_;
    FullscreenChromeState* chrome_ = nullptr;
    QTimer* watchdog_ = nullptr;
    TransportState state_;
};

}  // namespace vm
