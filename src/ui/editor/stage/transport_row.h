#pragma once

#include <QWidget>

#include "ui/kit/symbols.h"

class QLabel;
class QSlider;

namespace vm {

// What the transport shows; the host (the editor window) fills it from its model.
struct TransportState {
    bool isPlaying = false;
    double currentTime = 0;     // output seconds
    double outputDuration = 0;  // output seconds
    bool canPresentFullscreen = false;
    bool scrubEnabled = true;
    bool operator==(const TransportState&) const = default;
};

// Play and pause, the playhead time, a scrubber over the edited video, its length and one
// button: the editor's full-screen button, or the full-screen preview's exit button.
// It keeps no playback state: gestures go out as signals and the host answers with
// setState. Main thread.
class TransportRow : public QWidget {
    Q_OBJECT

  public:
    enum class Look { editor, fullscreen };
    explicit TransportRow(Look look, QWidget* parent = nullptr);

    void setState(const TransportState& state);
    const TransportState& state() const { return state_; }

  signals:
    void togglePlayback();
    // Every scrubber move seeks tolerantly; letting go seeks precisely to the playhead.
    void seekRequested(double time, bool precise);
    void scrubbingChanged(bool scrubbing);
    // The full-screen button (editor look) or the exit button (full-screen look).
    void buttonClicked();

  protected:
    void changeEvent(QEvent* event) override;

  private:
    void applyColors();

    Look look_;
    TransportState state_;
    SymbolButton* play_ = nullptr;
    QLabel* time_ = nullptr;
    QSlider* scrubber_ = nullptr;
    QLabel* total_ = nullptr;
    SymbolButton* button_ = nullptr;
};

}  // namespace vm
