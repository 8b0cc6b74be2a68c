#include "ui/editor/timeline/editor_tracks_scroller.h"

#include <QEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVariantAnimation>

#include <cmath>

#include "ui/kit/editor_colors.h"
#include "ui/kit/layer_fade.h"

namespace vm {

namespace {

// The editor surface fading out from one edge; it takes no pointer input.
class EdgeFade : public QWidget {
  public:
    EdgeFade(bool top, QWidget* parent) : QWidget(parent), top_(top) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedHeight(14);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QColor solid = editorSurface(isDarkAppearance(palette()));
        QColor clear = solid;
        clear.setAlphaF(0);
        QLinearGradient gradient(0, top_ ? 0 : height(), 0, top_ ? height() : 0);
        gradient.setColorAt(0, solid);
        gradient.setColorAt(1, clear);
        QPainter(this).fillRect(rect(), gradient);
    }

  private:
    bool top_;
};

class MorePill : public QPushButton {
  public:
    explicit MorePill(QWidget* parent) : QPushButton(parent) {
        setToolTip("Scroll down to the rest of the timeline");
        setAccessibleName("Show more tracks");
        setCursor(Qt::PointingHandCursor);
        QFont font = this->font();
        font.setPixelSize(10);
        font.setWeight(QFont::Medium);
        setFont(font);
        setFlat(true);
    }
    QSize sizeHint() const override {
        int text = fontMetrics().horizontalAdvance("More tracks");
        return {9 + 8 + 4 + text + 9, 3 + 14 + 3};
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        bool dark = isDarkAppearance(palette());
        QRectF capsule = QRectF(rect()).adjusted(3, 1, -3, -3);
        for (int i = 3; i > 0; --i) {  // a soft shadow one point down
            QColor shadow(0, 0, 0, static_cast<int>((dark ? 0.35 : 0.12) * 255 / (i * 2)));
            painter.setPen(Qt::NoPen);
            painter.setBrush(shadow);
            painter.drawRoundedRect(capsule.adjusted(-i / 2.0, 1 - i / 2.0, i / 2.0, 1 + i / 2.0),
                                    capsule.height() / 2, capsule.height() / 2);
        }
        QColor material = palette().color(QPalette::Window);
        material.setAlphaF(0.88f);
        painter.setBrush(material);
        painter.setPen(QPen(hairline(dark), 1));
        painter.drawRoundedRect(capsule.adjusted(0.5, 0.5, -0.5, -0.5), capsule.height() / 2,
                                capsule.height() / 2);
        QColor text = secondaryLabel(palette());
        painter.setPen(QPen(text, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        double cy = capsule.center().y();
        double x = capsule.left() + 9;
        QPointF chevron[] = {{x, cy - 2}, {x + 4, cy + 2}, {x + 8, cy - 2}};
        painter.drawPolyline(chevron, 3);
        painter.setFont(font());
        painter.drawText(QRectF(x + 12, capsule.top(), capsule.width(), capsule.height()),
                         Qt::AlignVCenter | Qt::AlignLeft, "More tracks");
    }
};

}  // namespace

EditorTracksScroller::EditorTracksScroller(QWidget* content, QWidget* parent)
    : QWidget(parent), content_(content) {
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setWidget(content);
    scroll_->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    content->installEventFilter(this);
    scroll_->viewport()->installEventFilter(this);
    connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this] { updateEdges(); });
    topFade_ = new EdgeFade(true, this);
    bottomFade_ = new EdgeFade(false, this);
    pill_ = new MorePill(this);
    connect(pill_, &QPushButton::clicked, this, &EditorTracksScroller::scrollToEnd);
    scrolling_ = new QVariantAnimation(this);
    scrolling_->setDuration(300);
    scrolling_->setEasingCurve(QEasingCurve::InOutQuad);
    connect(scrolling_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        scroll_->verticalScrollBar()->setValue(value.toInt());
    });
    // The edges and the pill come and go with an ease-out of 0.18 s.
    topFade_->setObjectName(QStringLiteral("topEdgeFade"));
    bottomFade_->setObjectName(QStringLiteral("bottomEdgeFade"));
    topFadeIn_ = new LayerFade(topFade_, 180);
    bottomFadeIn_ = new LayerFade(bottomFade_, 180);
    pillFadeIn_ = new LayerFade(pill_, 180);
}

void EditorTracksScroller::scrollToEnd() {
    QScrollBar* bar = scroll_->verticalScrollBar();
    scrolling_->stop();
    scrolling_->setStartValue(bar->value());
    scrolling_->setEndValue(bar->maximum());
    scrolling_->start();
}

void EditorTracksScroller::ensureVisible(QWidget* child) {
    scroll_->ensureWidgetVisible(child, 0, 0);
}

bool EditorTracksScroller::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest) {
        if (watched == content_) {
            contentChanged();
        } else {
            // The viewport's width is known only once it is laid out (and changes with the
            // scroll bar): the overlays are placed from it every time.
            layoutOverlays();
            updateEdges();
        }
    }
    return false;
}

void EditorTracksScroller::contentChanged() {
    double height = content_->sizeHint().height();
    if (!std::isfinite(height) || height < 0) {
        height = 0;
    }
    if (std::abs(height - reportedHeight_) > 0.5) {
        reportedHeight_ = height;
        emit contentHeightChanged(height);
    }
    updateEdges();
}

void EditorTracksScroller::updateEdges() {
    double top = -scroll_->verticalScrollBar()->value();
    double bottom = content_->height() + top;
    bool up = top < -0.5;
    bool down = bottom > scroll_->viewport()->height() + 0.5;
    if (up != canScrollUp_) {
        canScrollUp_ = up;
        topFadeIn_->setShown(up);
    }
    if (down != canScrollDown_) {
        canScrollDown_ = down;
        bottomFadeIn_->setShown(down);
        if (down)
            layoutOverlays();
        pillFadeIn_->setShown(down);
    }
}

void EditorTracksScroller::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    scroll_->setGeometry(rect());
    layoutOverlays();
    updateEdges();
}

void EditorTracksScroller::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        update();
    }
}

void EditorTracksScroller::layoutOverlays() {
    int inner = scroll_->viewport()->width();
    topFade_->setGeometry(0, 0, inner, 14);
    bottomFade_->setGeometry(0, height() - 14, inner, 14);
    QSize pill = pill_->sizeHint();
    pill_->setGeometry((inner - pill.width()) / 2, height() - pill.height() - 3, pill.width(),
                       pill.height());
    topFade_->raise();
    bottomFade_->raise();
    pill_->raise();
}

}  // namespace vm
