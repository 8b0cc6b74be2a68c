#include "ui/editor/timeline/silence_trim_panel.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

#include "ui/editor/timeline/mini_waveform_strip.h"
#include "ui/kit/editor_colors.h"
#include "ui/kit/symbols.h"

namespace vm {

namespace {

// Each slider runs over 1000 steps of its option's range, so it moves continuously.
constexpr int kSteps = 1000;

struct SliderSpec {
    double low, high;
    const char* readout;
    double SilenceOptions::*option;
};
constexpr SliderSpec kSliders[] = {
    {-60, -15, "%.0f dB", &SilenceOptions::thresholdDB},
    {0.2, 3, "%.2f s", &SilenceOptions::minSilence},
    {0, 0.6, "%.2f s", &SilenceOptions::padding},
};

QFont caption(const QFont& base, QFont::Weight weight = QFont::Normal) {
    QFont font = base;
    font.setPointSizeF(base.pointSizeF() * 0.85);
    font.setWeight(weight);
    return font;
}

QFont monospacedCaption(const QFont& base) {
    QFont font = caption(base);
    font.setFamily("monospace");
    font.setStyleHint(QFont::Monospace);
    return font;
}

void setTextColor(QWidget* widget, const QColor& color) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::ButtonText, color);
    widget->setPalette(palette);
}

QPixmap symbolPixmap(std::string_view name, const QColor& color, int size, double dpr) {
    return symbolIcon(name, color, size, dpr).pixmap(QSize(size, size), dpr);
}

}  // namespace

// The summary's box: a rounded fill of the label colour at 7 % (dark) or 5 % (light)
// behind either the saved time with its lines or an icon with a message. A change of the
// saved time eases out over 0.18 s: the figure counts from the time shown to the new one
// (from 0 when it appears), and a change between the figure and a message fades the new
// content in. A summary that is not on screen, as before the panel opens, changes at once.
class SilenceTrimPanel::Summary : public QWidget {
  public:
    static constexpr int kChangeMs = 180;

    explicit Summary(QWidget* parent) : QWidget(parent) {
        auto* box = new QHBoxLayout(this);
        box->setContentsMargins(12, 10, 12, 10);
        content_ = new QWidget(this);
        box->addWidget(content_);
        auto* row = new QHBoxLayout(content_);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(12);
        figure_ = new QLabel(content_);
        QFont big = font();
        big.setPointSizeF(20);
        big.setWeight(QFont::DemiBold);
        figure_->setFont(big);
        row->addWidget(figure_, 0, Qt::AlignVCenter);
        icon_ = new QLabel(content_);
        row->addWidget(icon_, 0, Qt::AlignVCenter);
        auto* lines = new QVBoxLayout;
        lines->setSpacing(2);
        count_ = new QLabel(content_);
        count_->setFont(caption(font(), QFont::Medium));
        span_ = new QLabel(content_);
        span_->setFont(monospacedCaption(font()));
        message_ = new QLabel(content_);
        message_->setFont(caption(font()));
        message_->setWordWrap(true);
        lines->addWidget(count_);
        lines->addWidget(span_);
        lines->addWidget(message_);
        row->addLayout(lines, 1);

        counting_ = new QVariantAnimation(this);
        counting_->setDuration(kChangeMs);
        counting_->setEasingCurve(QEasingCurve::OutCubic);
        connect(counting_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            shownSaved_ = value.toDouble();
            figure_->setText("−" + SilenceTrimPanel::duration(shownSaved_));
        });
        connect(counting_, &QVariantAnimation::finished, this, [this] {
            shownSaved_ = targetSaved_;
            figure_->setText(figureText_);
        });
        fade_ = new QGraphicsOpacityEffect(content_);
        fade_->setEnabled(false);
        content_->setGraphicsEffect(fade_);
        fading_ = new QVariantAnimation(this);
        fading_->setDuration(kChangeMs);
        fading_->setEasingCurve(QEasingCurve::OutCubic);
        fading_->setStartValue(0.0);
        fading_->setEndValue(1.0);
        connect(fading_, &QVariantAnimation::valueChanged, this,
                [this](const QVariant& value) { fade_->setOpacity(value.toDouble()); });
        // Fully shown, the content is drawn directly again.
        connect(fading_, &QVariantAnimation::finished, this, [this] { fade_->setEnabled(false); });
    }

    void show(const std::optional<SilencePlan>& plan) {
        plan_ = plan;
        const QPalette pal = palette();
        QColor secondary = secondaryLabel(pal);
        QColor accent = pal.color(QPalette::Highlight);
        bool removes = SilenceTrimPanel::removesSomething(plan);
        double key = plan ? std::max(plan->currentDuration - plan->resultDuration, 0.0) : -1;
        bool changed = key_ && *key_ != key && isVisible();
        bool formChanged = changed && removes != showsFigure_;
        key_ = key;
        figure_->setVisible(removes);
        count_->setVisible(removes);
        span_->setVisible(removes);
        icon_->setVisible(!removes);
        message_->setVisible(!removes);
        if (formChanged) {
            fade_->setOpacity(0);
            fade_->setEnabled(true);
            fading_->stop();
            fading_->start();
        }
        if (removes) {
            double saved = key;
            figureText_ = "−" + SilenceTrimPanel::duration(saved);
            targetSaved_ = saved;
            double from = showsFigure_ ? shownSaved_ : 0.0;
            counting_->stop();
            if (changed && from != saved) {
                counting_->setStartValue(from);
                counting_->setEndValue(saved);
                counting_->start();
            } else {
                shownSaved_ = saved;
                figure_->setText(figureText_);
            }
            showsFigure_ = true;
            setTextColor(figure_, accent);
            count_->setText(plan->cuts.size() == 1
                                ? QString("1 cut removed")
                                : QString::asprintf("%lld cuts removed",
                                                    static_cast<long long>(plan->cuts.size())));
            span_->setText(SilenceTrimPanel::duration(plan->currentDuration) + " → " +
                           SilenceTrimPanel::duration(plan->resultDuration));
            setTextColor(span_, secondary);
            return;
        }
        showsFigure_ = false;
        counting_->stop();
        std::string_view symbol = "hourglass";
        QColor iconColor = secondary;
        QString text = "Reading the audio…";
        if (plan && plan->keep.empty()) {
            symbol = "exclamationmark.triangle";
            iconColor = QColor(255, 149, 0);
            text =
                "Everything is below this threshold — lower “Silence below” to keep your quietest "
                "passages.";
        } else if (plan) {
            symbol = "checkmark.circle";
            text =
                "No silence to remove at this setting. Raise “Silence below” or shorten “Longer "
                "than”.";
        }
        icon_->setPixmap(symbolPixmap(symbol, iconColor, 16, devicePixelRatioF()));
        message_->setText(text);
        setTextColor(message_, secondary);
    }

    bool animating() const {
        return counting_->state() == QAbstractAnimation::Running ||
               fading_->state() == QAbstractAnimation::Running;
    }
    QString shownFigure() const { return figure_->text(); }
    double contentOpacity() const { return fade_->isEnabled() ? fade_->opacity() : 1.0; }

    // The summary it settles on, also while the figure still counts.
    QString text() const {
        if (figure_->isVisibleTo(this))
            return figureText_ + "\n" + count_->text() + "\n" + span_->text();
        return message_->text();
    }

  protected:
    void changeEvent(QEvent* event) override {
        QWidget::changeEvent(event);
        if (event->type() == QEvent::PaletteChange)
            show(plan_);
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = palette().color(QPalette::WindowText);
        fill.setAlphaF(isDarkAppearance(palette()) ? 0.07f : 0.05f);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(rect()), 10, 10);
    }

  private:
    QLabel* figure_ = nullptr;
    QLabel* icon_ = nullptr;
    QLabel* count_ = nullptr;
    QLabel* span_ = nullptr;
    QLabel* message_ = nullptr;
    QWidget* content_ = nullptr;
    std::optional<SilencePlan> plan_;
    std::optional<double> key_;  // saved time of the plan shown, −1 without one
    bool showsFigure_ = false;
    QString figureText_;
    double targetSaved_ = 0, shownSaved_ = 0;
    QVariantAnimation* counting_ = nullptr;
    QVariantAnimation* fading_ = nullptr;
    QGraphicsOpacityEffect* fade_ = nullptr;
};

QString SilenceTrimPanel::duration(double seconds) {
    double s = seconds >= 0 ? seconds : 0;
    if (s < 60)
        return QString::asprintf("%.1f s", s);
    long long total = std::llround(s);
    return QString::asprintf("%lld:%02lld", total / 60, total % 60);
}

bool SilenceTrimPanel::removesSomething(const std::optional<SilencePlan>& plan) {
    return plan && !plan->cuts.empty() && !plan->keep.empty() &&
           plan->currentDuration - plan->resultDuration >= 0.05;
}

SilenceTrimPanel::SilenceTrimPanel(Actions actions, QWidget* parent)
    : QWidget(parent), actions_(std::move(actions)) {
    setFixedWidth(372);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(14);
    column->addWidget(makeHeader());
    strip_ = new MiniWaveformStrip(this);
    strip_->setFixedHeight(54);
    column->addWidget(strip_);
    summary_ = new Summary(this);
    column->addWidget(summary_);
    auto* divider = new QWidget(this);
    divider->setFixedHeight(1);
    divider->setAutoFillBackground(true);
    divider_ = divider;
    column->addWidget(divider);

    auto* controls = new QVBoxLayout;
    controls->setSpacing(12);
    auto_ = new QPushButton("Auto", this);
    auto_->setFlat(true);
    auto_->setCursor(Qt::PointingHandCursor);
    auto_->setFont(caption(font()));
    auto_->setToolTip("Set from this recording’s own noise floor");
    connect(auto_, &QPushButton::clicked, this, [this] {
        SilenceOptions options = inputs_.options;
        options.thresholdDB = inputs_.suggestedThresholdDB;
        actions_.setOptions(options);
    });
    controls->addWidget(
        makeSliderRow(0, "Silence below", "Anything quieter than this counts as silence.", auto_));
    controls->addWidget(
        makeSliderRow(1, "Longer than", "Shorter pauses are breathing room and stay in.", nullptr));
    controls->addWidget(
        makeSliderRow(2, "Keep padding",
                      "Time kept on both sides of every sound, so words aren’t clipped.", nullptr));
    column->addLayout(controls);

    auto* footer = new QHBoxLayout;
    footer->addStretch(1);
    cancel_ = new QPushButton("Cancel", this);
    connect(cancel_, &QPushButton::clicked, this, [this] { actions_.onCancel(); });
    apply_ = new QPushButton("Remove Silence", this);
    apply_->setDefault(true);
    connect(apply_, &QPushButton::clicked, this, [this] { actions_.onApply(); });
    footer->addWidget(cancel_);
    footer->addWidget(apply_);
    column->addLayout(footer);
    refreshLook();
    setInputs({});
}

QWidget* SilenceTrimPanel::makeHeader() {
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    icon_ = new QLabel(header);
    icon_->setFixedWidth(22);
    row->addWidget(icon_, 0, Qt::AlignTop);
    auto* text = new QVBoxLayout;
    text->setSpacing(2);
    auto* title = new QLabel("Remove Silence", header);
    QFont headline = font();
    headline.setWeight(QFont::DemiBold);
    title->setFont(headline);
    auto* subtitle = new QLabel("Cuts the quiet gaps and closes the timeline.", header);
    subtitle->setFont(caption(font()));
    secondaryLabels_.push_back(subtitle);
    text->addWidget(title);
    text->addWidget(subtitle);
    row->addLayout(text, 1);
    return header;
}

QWidget* SilenceTrimPanel::makeSliderRow(int index, const QString& title, const QString& help,
                                         QWidget* trailing) {
    auto* rowWidget = new QWidget(this);
    rowWidget->setToolTip(help);
    auto* column = new QVBoxLayout(rowWidget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(3);
    auto* line = new QHBoxLayout;
    line->setSpacing(6);
    auto* label = new QLabel(title, rowWidget);
    label->setFont(caption(font(), QFont::Medium));
    line->addWidget(label);
    line->addStretch(1);
    if (trailing)
        line->addWidget(trailing);
    readouts_[index] = new QLabel(rowWidget);
    readouts_[index]->setFont(monospacedCaption(font()));
    secondaryLabels_.push_back(readouts_[index]);
    line->addWidget(readouts_[index]);
    column->addLayout(line);
    auto* slider = new QSlider(Qt::Horizontal, rowWidget);
    slider->setRange(0, kSteps);
    connect(slider, &QSlider::valueChanged, this,
            [this, index](int value) { sliderMoved(index, value); });
    sliders_[index] = slider;
    column->addWidget(slider);
    return rowWidget;
}

void SilenceTrimPanel::sliderMoved(int index, int value) {
    if (updating_)
        return;
    const SliderSpec& spec = kSliders[index];
    SilenceOptions options = inputs_.options;
    options.*spec.option = spec.low + (spec.high - spec.low) * value / kSteps;
    actions_.setOptions(options);
}

void SilenceTrimPanel::setInputs(const Inputs& inputs) {
    inputs_ = inputs;
    updating_ = true;
    for (int i = 0; i < 3; ++i) {
        const SliderSpec& spec = kSliders[i];
        double value = inputs.options.*spec.option;
        sliders_[i]->setValue(
            static_cast<int>(std::lround((value - spec.low) / (spec.high - spec.low) * kSteps)));
        readouts_[i]->setText(QString::asprintf(spec.readout, value));
    }
    updating_ = false;
    strip_->setInputs(inputs.envelope, inputs.plan ? inputs.plan->cuts : std::vector<SilenceSpan>{},
                      inputs.options.thresholdDB, std::max(inputs.sourceDuration, 0.1));
    summary_->show(inputs.plan);
    apply_->setEnabled(removesSomething(inputs.plan));
}

QString SilenceTrimPanel::summaryText() const {
    return summary_->text();
}

bool SilenceTrimPanel::summaryAnimating() const {
    return summary_->animating();
}

QString SilenceTrimPanel::shownFigure() const {
    return summary_->shownFigure();
}

double SilenceTrimPanel::summaryOpacity() const {
    return summary_->contentOpacity();
}

void SilenceTrimPanel::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        actions_.onCancel();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (apply_->isEnabled())
            actions_.onApply();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SilenceTrimPanel::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        refreshLook();
    }
}

void SilenceTrimPanel::refreshLook() {
    const QPalette base = palette();
    for (QWidget* label : secondaryLabels_)
        setTextColor(label, secondaryLabel(base));
    QColor line = base.color(QPalette::WindowText);
    line.setAlphaF(0.5f * 0.15f);
    QPalette dividerPalette = divider_->palette();
    dividerPalette.setColor(QPalette::Window, line);
    divider_->setPalette(dividerPalette);
    QColor accent = base.color(QPalette::Highlight);
    setTextColor(auto_, accent);
    QPalette prominent = apply_->palette();
    prominent.setColor(QPalette::Button, accent);
    prominent.setColor(QPalette::ButtonText, base.color(QPalette::HighlightedText));
    apply_->setPalette(prominent);
    icon_->setPixmap(symbolPixmap("waveform.badge.minus", accent, 20, devicePixelRatioF()));
}

}  // namespace vm
