#pragma once

#include <QWidget>

#include <vector>

#include "timeline/audio_envelope.h"
#include "timeline/silence_detector.h"

namespace vm {

// A small picture of the whole recording's sound on its own time axis (source seconds 0 …
// duration, whatever the clips and speeds): one bar per 3 points (peak faint, RMS strong),
// the stretches a silence plan would cut in red and the threshold as two dashed orange
// lines. Without an envelope, at a width of 1 point or less or a duration of 0.01 s or
// less, only its rounded background shows. No input, no state. Main thread.
class MiniWaveformStrip : public QWidget {
    Q_OBJECT

  public:
    explicit MiniWaveformStrip(QWidget* parent = nullptr);

    // `envelope` must stay valid until the next call (the model's own envelope).
    void setInputs(const AudioEnvelope* envelope, const std::vector<SilenceSpan>& cuts,
                   double thresholdDB, double duration, double displayFloorDB = -58);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    const AudioEnvelope* envelope_ = nullptr;
    std::vector<SilenceSpan> cuts_;
    double thresholdDB_ = -38;
    double duration_ = 0;
    double floorDB_ = -58;
};

}  // namespace vm
