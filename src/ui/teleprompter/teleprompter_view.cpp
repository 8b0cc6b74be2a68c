#include "ui/teleprompter/teleprompter_view.h"

#include <QAbstractButton>
#include <QEnterEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSlider>
#include <QVariantAnimation>

#include <cmath>
#include <functional>
#include <string>
#include <utility>

#include "platform/desktop/preferences.h"
#include "ui/kit/symbols.h"
#include "ui/teleprompter/teleprompter_model.h"
#include "ui/teleprompter/teleprompter_panel.h"
#include "ui/teleprompter/teleprompter_rules.h"
#include "ui/teleprompter/teleprompter_text_view.h"

namespace vm {

namespace {

QColor white(double alpha) {
    return QColor::fromRgbF(1, 1, 1, float(alpha));
}

void drawContinuousCard(QPainter& p, const QRectF& r, double radius, const QColor& fill,
                        const QColor& border) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(r, radius, radius);
    // A 1-point line inside the edge.
    p.setPen(QPen(border, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);
}

// A spot that drags: reports the pointer's movement since the press once it has moved
// at least a point, and the end of such a drag.
class DragArea : public QWidget {
  public:
    DragArea(const char* objectName, std::string symbol, double symbolSize, QColor color,
             QWidget* parent)
        : QWidget(parent), symbol_(std::move(symbol)), symbolSize_(symbolSize), color_(color) {
        setObjectName(objectName);
        setCursor(Qt::OpenHandCursor);
    }
    std::function<void(QPoint)> onChanged;
    std::function<void()> onEnded;

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        drawSymbol(p, symbol_,
                   QRectF((width() - symbolSize_) / 2, (height() - symbolSize_) / 2, symbolSize_,
                          symbolSize_),
                   color_);
    }
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton)
            return;
        pressed_ = event->globalPosition().toPoint();
        dragging_ = false;
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        if (!pressed_)
            return;
        const QPoint translation = event->globalPosition().toPoint() - *pressed_;
        if (!dragging_ && translation.manhattanLength() < 1)
            return;
        dragging_ = true;
        onChanged(translation);
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton || !pressed_)
            return;
        pressed_.reset();
        if (dragging_)
            onEnded();
        dragging_ = false;
    }

  private:
    std::string symbol_;
    double symbolSize_;
    QColor color_;
    std::optional<QPoint> pressed_;
    bool dragging_ = false;
};

// The toolbar's bar: black at 0.4 with a faint line inside its edge.
class ToolbarBar : public QWidget {
  public:
    explicit ToolbarBar(QWidget* parent) : QWidget(parent) { setObjectName("toolbar"); }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        drawContinuousCard(p, QRectF(rect()), 13, QColor::fromRgbF(0, 0, 0, 0.4f), white(0.08));
    }
};

QWidget* separator(QWidget* parent) {
    auto* line = new QWidget(parent);
    line->setFixedSize(1, 15);
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, white(0.16));
    line->setPalette(palette);
    return line;
}

class SymbolLabel : public QWidget {
  public:
    SymbolLabel(std::string symbol, double size, QColor color, QWidget* parent)
        : QWidget(parent), symbol_(std::move(symbol)), size_(size), color_(color) {
        setFixedSize(int(std::ceil(size)), int(std::ceil(size)));
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        drawSymbol(p, symbol_, QRectF(0, 0, size_, size_), color_);
    }

  private:
    std::string symbol_;
    double size_;
    QColor color_;
};

constexpr int kFadeMs = 160;
constexpr int kOpacitySteps = 100;

}  // namespace

// A toolbar button: the symbol at 12.5 points in its tint at 0.9, centred in a 24-point
// square that takes clicks everywhere.
class TeleprompterView::IconButton : public QAbstractButton {
  public:
    IconButton(const char* objectName, QWidget* parent) : QAbstractButton(parent) {
        setObjectName(objectName);
        setFixedSize(24, 24);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
    }
    void setLook(std::string symbol, QColor tint, const QString& help) {
        symbol_ = std::move(symbol);
        tint_ = tint;
        setToolTip(help);
        update();
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        QColor color = tint_;
        color.setAlphaF(color.alphaF() * 0.9f);
        const double side = 12.5;
        drawSymbol(p, symbol_, QRectF((width() - side) / 2, (height() - side) / 2, side, side),
                   color);
    }

  private:
    std::string symbol_;
    QColor tint_;
};

TeleprompterView::TeleprompterView(Actions actions, TeleprompterModel& model, QWidget* parent)
    : QWidget(parent), actions_(std::move(actions)), model_(model) {
    setObjectName("teleprompterView");
    setMinimumSize(int(TeleprompterRules::kMinWidth), int(TeleprompterRules::kMinHeight));
    setMouseTracking(true);

    text_ = new TeleprompterTextView(this);
    text_->setObjectName("script");
    connect(text_, &TeleprompterTextView::edited, &model_, &TeleprompterModel::setText);

    toolbar_ = makeToolbar();
    auto* grip = new DragArea("resizeGrip", "arrow.down.forward", 11, white(0.5), this);
    grip->setFixedSize(26, 26);
    grip->setToolTip("Drag to resize");
    grip->setCursor(Qt::SizeFDiagCursor);
    grip->onChanged = [this](QPoint t) { dragChanged(Drag::resize, t); };
    grip->onEnded = [this] { dragEnded(); };
    grip_ = grip;

    toolbarFade_ = new QGraphicsOpacityEffect(toolbar_);
    gripFade_ = new QGraphicsOpacityEffect(grip_);
    toolbar_->setGraphicsEffect(toolbarFade_);
    grip_->setGraphicsEffect(gripFade_);
    toolbarFade_->setOpacity(0);
    gripFade_->setOpacity(0);
    fade_ = new QVariantAnimation(this);
    fade_->setDuration(kFadeMs);
    fade_->setEasingCurve(QEasingCurve::InOutQuad);
    connect(fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        toolbarFade_->setOpacity(value.toDouble());
        gripFade_->setOpacity(value.toDouble());
    });

    for (auto signal : {&TeleprompterModel::textChanged, &TeleprompterModel::opacityChanged,
                        &TeleprompterModel::fontSizeChanged, &TeleprompterModel::autoScrollChanged,
                        &TeleprompterModel::speedChanged, &TeleprompterModel::editingChanged})
        connect(&model_, signal, this, &TeleprompterView::refresh);
    refresh();
}

void TeleprompterView::setShown(bool shown) {
    if (shown_ == shown)
        return;
    shown_ = shown;
    refresh();
}

TeleprompterPanel* TeleprompterView::hostPanel() const {
    return qobject_cast<TeleprompterPanel*>(window());
}

QWidget* TeleprompterView::makeToolbar() {
    auto* bar = new ToolbarBar(this);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 0, 12, 0);
    row->setSpacing(8);

    auto* handle = new DragArea("moveHandle", "line.3.horizontal", 12, white(0.55), bar);
    handle->setFixedSize(40, 26);
    handle->setToolTip("Drag to move");
    handle->onChanged = [this](QPoint t) { dragChanged(Drag::move, t); };
    handle->onEnded = [this] { dragEnded(); };
    row->addWidget(handle);

    auto* edit = editButton_ = new IconButton("editScript", bar);
    connect(edit, &QAbstractButton::clicked, this, [this] {
        if (model_.editing())
            actions_.endEditing();
        else
            actions_.beginEditing();
    });
    row->addWidget(edit);
    row->addWidget(separator(bar));

    auto* autoScroll = autoScrollButton_ = new IconButton("autoScroll", bar);
    connect(autoScroll, &QAbstractButton::clicked, this,
            [this] { model_.setAutoScroll(!model_.autoScroll()); });
    row->addWidget(autoScroll);
    auto* slower = slowerButton_ = new IconButton("slower", bar);
    slower->setLook("tortoise.fill", Qt::white, "Slower");
    connect(slower, &QAbstractButton::clicked, this,
            [this] { model_.setSpeed(TeleprompterRules::slower(model_.speed())); });
    row->addWidget(slower);
    auto* faster = fasterButton_ = new IconButton("faster", bar);
    faster->setLook("hare.fill", Qt::white, "Faster");
    connect(faster, &QAbstractButton::clicked, this,
            [this] { model_.setSpeed(TeleprompterRules::faster(model_.speed())); });
    row->addWidget(faster);
    row->addWidget(separator(bar));

    auto* smaller = new IconButton("smallerText", bar);
    smaller->setLook("textformat.size.smaller", Qt::white, "Smaller text");
    connect(smaller, &QAbstractButton::clicked, this,
            [this] { model_.setFontSize(TeleprompterRules::smallerText(model_.fontSize())); });
    row->addWidget(smaller);
    auto* larger = new IconButton("largerText", bar);
    larger->setLook("textformat.size.larger", Qt::white, "Larger text");
    connect(larger, &QAbstractButton::clicked, this,
            [this] { model_.setFontSize(TeleprompterRules::largerText(model_.fontSize())); });
    row->addWidget(larger);
    row->addStretch(1);
    row->addSpacing(4);

    auto* group = new QHBoxLayout;
    group->setSpacing(5);
    group->addWidget(new SymbolLabel("circle.righthalf.filled", 10, white(0.55), bar));
    opacity_ = new QSlider(Qt::Horizontal, bar);
    opacity_->setObjectName("opacity");
    opacity_->setRange(int(TeleprompterRules::kMinOpacity * kOpacitySteps),
                       int(TeleprompterRules::kMaxOpacity * kOpacitySteps));
    opacity_->setFixedSize(74, 14);
    opacity_->setToolTip("Opacity");
    opacity_->setFocusPolicy(Qt::NoFocus);
    opacity_->setStyleSheet(
        "QSlider::groove:horizontal { height: 3px; background: rgba(255,255,255,70);"
        " border-radius: 1px; }"
        "QSlider::sub-page:horizontal { background: rgba(255,255,255,200); border-radius: 1px; }"
        "QSlider::handle:horizontal { background: white; width: 10px; height: 10px;"
        " margin: -4px 0; border-radius: 5px; }");
    connect(opacity_, &QSlider::valueChanged, this,
            [this](int value) { model_.setOpacity(double(value) / kOpacitySteps); });
    group->addWidget(opacity_);
    row->addLayout(group);

    auto* close = new IconButton("hide", bar);
    close->setLook("xmark", Qt::white, "Hide  (Ctrl+Alt+P)");
    connect(close, &QAbstractButton::clicked, this, [this] { actions_.hide(); });
    row->addWidget(close);
    return bar;
}

double TeleprompterView::chromeOpacity() const {
    return toolbarFade_->opacity();
}

void TeleprompterView::refresh() {
    const bool editing = model_.editing();
    text_->setInputs(model_.text(), model_.fontSize(), editing,
                     model_.autoScroll() && !editing && shown_, model_.speed());

    if (editing)
        editButton_->setLook("checkmark.circle.fill", QColor(52, 199, 89), "Done editing");
    else
        editButton_->setLook("square.and.pencil", Qt::white, "Edit script");
    if (model_.autoScroll())
        autoScrollButton_->setLook("pause.fill", Qt::white, "Pause auto-scroll");
    else
        autoScrollButton_->setLook("play.fill", Qt::white, "Start auto-scroll");
    slowerButton_->setVisible(model_.autoScroll());
    fasterButton_->setVisible(model_.autoScroll());

    const int steps = int(std::lround(model_.opacity() * kOpacitySteps));
    if (opacity_->value() != steps) {
        // Showing a value stored elsewhere is no change by the user.
        QSignalBlocker quiet(opacity_);
        opacity_->setValue(steps);
    }
    updateChrome();
    update();
}

void TeleprompterView::setHovering(bool hovering) {
    if (hovering_ == hovering)
        return;
    hovering_ = hovering;
    updateChrome();
    update();
}

void TeleprompterView::updateChrome() {
    const double target = hovering_ || model_.editing() ? 1.0 : 0.0;
    if (fade_->endValue().isValid() && fade_->endValue().toDouble() == target)
        return;
    fade_->stop();
    fade_->setStartValue(toolbarFade_->opacity());
    fade_->setEndValue(target);
    fade_->start();
}

void TeleprompterView::enterEvent(QEnterEvent*) {
    setHovering(true);
}

void TeleprompterView::leaveEvent(QEvent*) {
    setHovering(false);
}

void TeleprompterView::resizeEvent(QResizeEvent*) {
    const QRect card = rect();
    text_->setGeometry(card.adjusted(22, 40, -22, -18));
    toolbar_->setGeometry(6, 6, card.width() - 12, 34);
    grip_->move(card.width() - 6 - grip_->width(), card.height() - 6 - grip_->height());
}

void TeleprompterView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    drawContinuousCard(p, QRectF(rect()), 18,
                       QColor::fromRgbF(0, 0, 0, model_.editing() ? 0.78f : 0.5f), white(0.12));
    if (!hovering_ && !model_.editing())
        drawSymbol(p, "line.3.horizontal", QRectF(18, 13, 11, 11), white(0.28));
}

void TeleprompterView::dragChanged(Drag drag, QPoint translation) {
    TeleprompterPanel* panel = hostPanel();
    if (!panel)
        return;
    if (!dragStart_)
        dragStart_ = panel->frame();
    const double dx = translation.x(), dy = translation.y();
    panel->setFrame(drag == Drag::move ? TeleprompterRules::movedFrame(*dragStart_, dx, dy)
                                       : TeleprompterRules::resizedFrame(*dragStart_, dx, dy));
}

void TeleprompterView::dragEnded() {
    dragStart_.reset();
    if (TeleprompterPanel* panel = hostPanel())
        model_.preferences().setValue(
            TeleprompterModel::kFrame,
            QString::fromStdString(TeleprompterRules::formatFrame(panel->frame())));
}

}  // namespace vm
