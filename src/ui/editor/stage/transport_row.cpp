#include "ui/editor/stage/transport_row.h"

#include <QEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QProxyStyle>
#include <QSlider>

#include <algorithm>
#include <cmath>

#include "models/duration_text.h"
#include "ui/kit/symbols.h"

namespace vm {

namespace {

constexpr int kScrubberSteps = 1000;  // slider units per second

QFont monospacedFont(double pointSize) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(pointSize);
    return font;
}

// A press anywhere on the scrubber's track puts the playhead there and goes on as a drag of
// the knob; the platform's styles otherwise only step a page towards the press.
class JumpToPressStyle : public QProxyStyle {
  public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* answer) const override {
        if (hint == SH_Slider_AbsoluteSetButtons)
            return Qt::LeftButton;
        return QProxyStyle::styleHint(hint, option, widget, answer);
    }
};

}  // namespace

TransportRow::TransportRow(Look look, QWidget* parent) : QWidget(parent), look_(look) {
    bool fullscreen = look == Look::fullscreen;
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(fullscreen ? 14 : 12);
    play_ = fullscreen ? new SymbolButton("play.fill", 28, 16, this)
                       : new SymbolButton("play.fill", 28, 15, this);
    time_ = new QLabel(this);
    total_ = new QLabel(this);
    for (QLabel* label : {time_, total_}) {
        label->setFont(monospacedFont(fullscreen ? 11 : 9));
    }
    scrubber_ = new QSlider(Qt::Horizontal, this);
    scrubber_->setObjectName("scrubber");
    auto* style = new JumpToPressStyle;
    style->setParent(scrubber_);
    scrubber_->setStyle(style);
    scrubber_->setRange(0, static_cast<int>(0.1 * kScrubberSteps));
    button_ = fullscreen ? new SymbolButton("arrow.down.right.and.arrow.up.left", 28, 14, this)
                         : new SymbolButton("arrow.up.left.and.arrow.down.right", 24, 12, this);
    if (fullscreen) {
        button_->setToolTip("Exit full screen (Esc)");
        button_->setAccessibleName("Exit full screen");
    } else {
        button_->setToolTip("Full-screen preview (F)");
        button_->setAccessibleName("Full-screen preview");
    }
    play_->setForegroundRole(QPalette::WindowText);
    button_->setForegroundRole(QPalette::WindowText);
    applyColors();
    row->addWidget(play_);
    row->addWidget(time_);
    row->addWidget(scrubber_, 1);
    row->addWidget(total_);
    row->addWidget(button_);

    connect(play_, &QAbstractButton::clicked, this, &TransportRow::togglePlayback);
    connect(button_, &QAbstractButton::clicked, this, &TransportRow::buttonClicked);
    connect(scrubber_, &QSlider::sliderPressed, this, [this] {
        emit scrubbingChanged(true);
        // A press on the track has already put the knob under the pointer.
        emit seekRequested(static_cast<double>(scrubber_->sliderPosition()) / kScrubberSteps,
                           false);
    });
    connect(scrubber_, &QSlider::sliderMoved, this, [this](int value) {
        emit seekRequested(static_cast<double>(value) / kScrubberSteps, false);
    });
    connect(scrubber_, &QSlider::sliderReleased, this, [this] {
        emit scrubbingChanged(false);
        emit seekRequested(state_.currentTime, true);
    });
    setState({});
}

void TransportRow::applyColors() {
    // The times (and the editor's full-screen button) in the secondary label colour of
    // the row's current appearance.
    QColor secondary = palette().color(QPalette::WindowText);
    secondary.setAlphaF(look_ == Look::fullscreen ? 0.7f : 0.55f);
    QList<QWidget*> dimmed = {time_, total_};
    if (look_ == Look::editor) {
        dimmed.append(button_);
    }
    for (QWidget* widget : dimmed) {
        QPalette colors = palette();
        colors.setColor(QPalette::WindowText, secondary);
        widget->setPalette(colors);
    }
}

void TransportRow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        applyColors();
    }
}

void TransportRow::setState(const TransportState& state) {
    bool playChanged = state.isPlaying != state_.isPlaying;
    state_ = state;
    if (playChanged || play_->toolTip().isEmpty()) {
        play_->setSymbol(state.isPlaying ? "pause.fill" : "play.fill");
        play_->setToolTip(state.isPlaying ? "Pause (Space)" : "Play (Space)");
        play_->setAccessibleName(state.isPlaying ? "Pause" : "Play");
    }
    time_->setText(QString::fromStdString(timeString(state.currentTime)));
    total_->setText(QString::fromStdString(timeString(state.outputDuration)));
    double upper = state.outputDuration > 0.1 ? state.outputDuration : 0.1;
    scrubber_->setMaximum(static_cast<int>(std::lround(upper * kScrubberSteps)));
    if (!scrubber_->isSliderDown()) {
        double t = std::isfinite(state.currentTime) ? std::clamp(state.currentTime, 0.0, upper) : 0;
        scrubber_->setValue(static_cast<int>(std::lround(t * kScrubberSteps)));
    }
    scrubber_->setEnabled(state.scrubEnabled);
    if (look_ == Look::editor) {
        button_->setEnabled(state.canPresentFullscreen);
    }
}

}  // namespace vm
