#pragma once

#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

#include "timeline/audio_envelope.h"
#include "timeline/silence_detector.h"

class QLabel;
class QPushButton;
class QSlider;

namespace vm {

class MiniWaveformStrip;

// The Remove Silence panel: the three options of the silence detector on sliders, the
// whole recording's waveform with the planned cuts and the threshold, a summary of what
// the plan saves, and Cancel / Remove Silence. It holds no state and makes no plan: every
// slider step writes the options through `setOptions`, the host recomputes the plan and
// hands the panel its new inputs. "Remove Silence" (Return) is enabled only while the plan
// removes something; Escape cancels. 372 points wide. Main thread.
class SilenceTrimPanel : public QWidget {
    Q_OBJECT

  public:
    struct Inputs {
        SilenceOptions options;
        const AudioEnvelope* envelope = nullptr;  // valid until the next setInputs
        std::optional<SilencePlan> plan;
        double sourceDuration = 0;
        double suggestedThresholdDB = -38;
    };
    struct Actions {
        std::function<void(const SilenceOptions&)> setOptions;
        std::function<void()> onApply;
        std::function<void()> onCancel;
    };

    explicit SilenceTrimPanel(Actions actions, QWidget* parent = nullptr);
    void setInputs(const Inputs& inputs);

    // A time in the summary: "%.1f s" under a minute, else the total rounded once to whole
    // seconds as "%d:%02d"; negative or undefined times read as 0.
    static QString duration(double seconds);
    // The plan removes something: cuts and kept clips exist and it saves at least 0.05 s.
    static bool removesSomething(const std::optional<SilencePlan>& plan);

    QPushButton* applyButton() const { return apply_; }
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* autoButton() const { return auto_; }
    QSlider* thresholdSlider() const { return sliders_[0]; }
    // The summary (for tests and accessibility): the big figure and its lines, or the
    // message; while the figure counts to a new time, the time it counts to.
    QString summaryText() const;
    // While a change of the summary eases in: the figure as it reads at this step, and the
    // opacity of the summary's content (1 once settled).
    bool summaryAnimating() const;
    QString shownFigure() const;
    double summaryOpacity() const;

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    class Summary;
    QWidget* makeHeader();
    QWidget* makeSliderRow(int index, const QString& title, const QString& help, QWidget* trailing);
    void sliderMoved(int index, int value);
    void refreshLook();

    Actions actions_;
    Inputs inputs_;
    MiniWaveformStrip* strip_ = nullptr;
    Summary* summary_ = nullptr;
    QSlider* sliders_[3] = {};
    QLabel* readouts_[3] = {};
    QPushButton* auto_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* apply_ = nullptr;
    QLabel* icon_ = nullptr;
    QWidget* divider_ = nullptr;
    std::vector<QWidget*> secondaryLabels_;
    bool updating_ = false;
};

}  // namespace vm
