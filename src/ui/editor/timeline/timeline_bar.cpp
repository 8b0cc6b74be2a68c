#include "ui/editor/timeline/timeline_bar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <memory>

#include "editor/edit_session.h"
#include "editor/editor_preview.h"
#include "timeline/timeline_layout.h"
#include "ui/kit/editor_colors.h"
#include "ui/kit/symbols.h"

namespace vm {

TimelineTrackCallbacks modelTrackCallbacks(EditSession& edits, EditorPreview& preview) {
    QPointer<EditSession> e(&edits);
    QPointer<EditorPreview> p(&preview);
    auto gesture = std::make_shared<std::unique_ptr<EditGesture>>();
    return {
        [p](double time, bool precise) {
            if (p)
                p->seek(time, precise);
        },
        {
            [e, gesture] {
                gesture->reset();
                if (e)
                    *gesture = std::make_unique<EditGesture>(*e);
            },
            [gesture] { gesture->reset(); },
            [gesture] {
                if (*gesture)
                    (*gesture)->cancel();
                gesture->reset();
            },
        },
        {},
    };
}

TimelineMapping timelineMapping(const EditSession& edits) {
    const double duration = edits.recording().sourceDuration;
    return {ClipMap(edits.keptRanges(), duration), std::max(duration, 0.1)};
}

QRectF drawnBlockRect(const TimelineBlock& block, double height) {
    constexpr double kInset = 1.5;
    double left = block.isFirst ? 0 : kInset;
    double right = block.isLast ? 0 : kInset;
    return {block.x + left, 0, std::max(block.width - left - right, 1.0), height};
}

QPixmap transparentPicture(QSize size, double devicePixelRatio) {
    QPixmap picture(size * devicePixelRatio);
    picture.setDevicePixelRatio(devicePixelRatio);
    picture.fill(Qt::transparent);
    return picture;
}

QString speedLabel(double speed) {
    if (speed == std::floor(speed))
        return QString::number(static_cast<long long>(speed)) + "×";
    return QString::asprintf("%.1f×", speed);
}

void paintTimelinePlayhead(QPainter& p, double left, double height) {
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 64));
    p.drawRect(QRectF(left - 0.75, 0, kTimelinePlayheadWidth + 1.5, height));
    p.setBrush(QColor(0, 0, 0, 128));
    p.drawRect(QRectF(left - 0.35, 0, kTimelinePlayheadWidth + 0.7, height));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(left, 0, kTimelinePlayheadWidth, height));
    p.restore();
}

namespace {

QFont captionFont(const QFont& base, QFont::Weight weight) {
    QFont font = base;
    font.setPointSizeF(base.pointSizeF() * 0.85);
    font.setWeight(weight);
    return font;
}

QColor destructiveRed() {
    return QColor(255, 69, 58);
}

}  // namespace

TimelineBarButton::TimelineBarButton(std::string_view symbol, const QString& text, QWidget* parent)
    : QToolButton(parent), symbol_(symbol) {
    setText(text);
    setToolButtonStyle(text.isEmpty() ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
    setFont(captionFont(font(), QFont::Normal));
    setIconSize(QSize(12, 12));
    setFixedHeight(TimelineBar::kHeaderHeight);
    setFocusPolicy(Qt::NoFocus);
    updateIcon();
}

void TimelineBarButton::setSymbol(std::string_view symbol) {
    symbol_ = symbol;
    updateIcon();
}

void TimelineBarButton::setDestructive(bool destructive) {
    destructive_ = destructive;
    QPalette p = palette();
    // Red only while it can be pressed: a disabled delete reads as disabled.
    if (destructive) {
        p.setColor(QPalette::Active, QPalette::ButtonText, destructiveRed());
        p.setColor(QPalette::Inactive, QPalette::ButtonText, destructiveRed());
    }
    setPalette(p);
    updateIcon();
}

void TimelineBarButton::changeEvent(QEvent* event) {
    QToolButton::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::EnabledChange)
        updateIcon();
}

void TimelineBarButton::updateIcon() {
    QColor color = destructive_ && isEnabled()
                       ? destructiveRed()
                       : palette().color(QPalette::Active, QPalette::ButtonText);
    if (!isEnabled())
        color.setAlphaF(0.35f);
    setIcon(symbolIcon(symbol_, color, iconSize().width(), devicePixelRatioF()));
}

// The header's title: the bar's symbol and text in the caption font, secondary colour.
class TimelineBar::Title : public QWidget {
  public:
    Title(const QString& text, std::string_view symbol, QWidget* parent)
        : QWidget(parent), text_(text), symbol_(symbol) {
        setFont(captionFont(font(), QFont::Medium));
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    QSize sizeHint() const override {
        return {kSymbol + kGap + fontMetrics().horizontalAdvance(text_) + 2, kHeaderHeight};
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::TextAntialiasing);
        QColor color = secondaryLabel(palette());
        double mid = height() / 2.0;
        drawSymbol(p, symbol_, QRectF(0, mid - kSymbol / 2.0, kSymbol, kSymbol), color);
        p.setPen(color);
        p.drawText(QRectF(kSymbol + kGap, 0, width() - kSymbol - kGap, height()),
                   Qt::AlignVCenter | Qt::AlignLeft, text_);
    }

  private:
    static constexpr int kSymbol = 12;
    static constexpr int kGap = 5;
    QString text_;
    std::string symbol_;
};

TimelineBar::TimelineBar(const QString& title, std::string_view symbol, QWidget* parent)
    : QWidget(parent), title_(title) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* header = new QWidget(this);
    header->setFixedHeight(kHeaderHeight);
    header_ = new QHBoxLayout(header);
    header_->setContentsMargins(0, 0, 0, 0);
    header_->setSpacing(8);
    header_->addWidget(new Title(title, symbol, header));
    header_->addStretch(1);
    column->addWidget(header);
}

void TimelineBar::addControl(QWidget* control) {
    header_->addWidget(control);
}

void TimelineBar::setTrack(QWidget* track) {
    auto* column = static_cast<QVBoxLayout*>(layout());
    if (track_) {
        column->removeWidget(track_);
        delete track_;
    }
    track_ = track;
    column->addWidget(track);
}

}  // namespace vm
