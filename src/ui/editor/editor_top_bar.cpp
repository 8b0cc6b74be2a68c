#include "ui/editor/editor_top_bar.h"

#include <QEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <cmath>

#include "ui/kit/editor_colors.h"
#include "ui/kit/elided_label.h"
#include "ui/kit/spinner.h"
#include "ui/kit/symbols.h"

namespace vm {

namespace {

const QColor kSystemRed(255, 59, 48);

// A vertical divider 16 points high in the appearance's separator colour.
class Divider : public QWidget {
  public:
    explicit Divider(QWidget* parent) : QWidget(parent) { setFixedSize(1, 16); }

  protected:
    void paintEvent(QPaintEvent*) override {
        QColor line = palette().color(QPalette::WindowText);
        line.setAlphaF(0.18f);
        QPainter(this).fillRect(rect(), line);
    }
};

QWidget* divider(QWidget* parent) {
    return new Divider(parent);
}

QToolButton* plainButton(const QString& text, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setText(text);
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// A bar button's symbol in its text colour, and in the disabled text colour while it is
// disabled: the style's own disabled version of a light symbol is lighter still, so on a
// dark bar a disabled Undo would look enabled.
QIcon barButtonIcon(std::string_view name, const QPalette& palette, double ratio) {
    constexpr int kSize = 14;
    QIcon icon =
        symbolIcon(name, palette.color(QPalette::Active, QPalette::ButtonText), kSize, ratio);
    icon.addPixmap(
        symbolIcon(name, palette.color(QPalette::Disabled, QPalette::ButtonText), kSize, ratio)
            .pixmap(QSize(kSize, kSize), ratio),
        QIcon::Disabled);
    return icon;
}

QFont scaledFont(const QFont& base, double factor, QFont::Weight weight) {
    QFont font = base;
    font.setPointSizeF(base.pointSizeF() * factor);
    font.setWeight(weight);
    return font;
}

}  // namespace

RecordButton::RecordButton(QWidget* parent) : QWidget(parent) {
    ticker_ = new QTimer(this);
    connect(ticker_, &QTimer::timeout, this, [this] { update(); });
    setCursor(Qt::PointingHandCursor);
    setState(State::idle);
}

QString RecordButton::elapsedText(Date startedAt, Date now) {
    double elapsed = now.sinceReferenceDate - startedAt.sinceReferenceDate;
    auto whole = static_cast<long long>(std::isfinite(elapsed) ? std::max(0.0, elapsed) : 0.0);
    return QString::asprintf("%02lld:%02lld", whole / 60, whole % 60);
}

QString RecordButton::text() const {
    switch (state_) {
        case State::idle:
            return QStringLiteral("Record");
        case State::recording:
            return elapsedText(startedAt_, Date::now());
        case State::preparing:
        case State::stopping:
            return {};
    }
    return {};
}

void RecordButton::setState(State state, Date startedAt) {
    state_ = state;
    startedAt_ = startedAt;
    // The running time changes every second; the spinner turns a step at a time.
    if (state == State::recording) {
        ticker_->start(1000);
        setToolTip("Stop recording");
    } else {
        if (state == State::idle)
            ticker_->stop();
        else
            ticker_->start(Spinner::kStepMs);
        setToolTip(state == State::idle
                       ? "Start a new recording — Ctrl+Alt+R starts one at once, from any app, "
                         "on the screen under the pointer"
                       : QString());
    }
    setCursor(state == State::idle || state == State::recording ? Qt::PointingHandCursor
                                                                : Qt::ArrowCursor);
    updateGeometry();
    update();
}

QSize RecordButton::sizeHint() const {
    QFontMetrics callout(scaledFont(font(), 1.0, QFont::Medium));
    QFontMetrics caption(scaledFont(font(), 0.8, QFont::DemiBold));
    int height = std::max(callout.height(), 12) + 8;
    switch (state_) {
        case State::idle:
            return {10 + 8 + 6 + callout.horizontalAdvance("Record") + 6 +
                        caption.horizontalAdvance("Ctrl+Alt+R") + 10,
                    height};
        case State::recording: {
            QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
            return {10 + 10 + 6 + QFontMetrics(mono).horizontalAdvance("00:00") + 10, height};
        }
        case State::preparing:
        case State::stopping:
            return {18, height};
    }
    return {};
}

void RecordButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QRectF capsule = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    double radius = capsule.height() / 2;
    double x = 10;
    double cy = height() / 2.0;
    QColor red = kSystemRed;
    if (!isEnabled()) {
        red.setAlphaF(0.4f);
    }
    switch (state_) {
        case State::idle: {
            QColor fill = red;
            fill.setAlphaF(0.14f * red.alphaF());
            QColor border = red;
            border.setAlphaF(0.35f * red.alphaF());
            painter.setPen(QPen(border, 1));
            painter.setBrush(fill);
            painter.drawRoundedRect(capsule, radius, radius);
            painter.setPen(Qt::NoPen);
            painter.setBrush(red);
            painter.drawEllipse(QPointF(x + 4, cy), 4, 4);
            x += 8 + 6;
            QFont callout = scaledFont(font(), 1.0, QFont::Medium);
            painter.setFont(callout);
            painter.setPen(red);
            int textWidth = QFontMetrics(callout).horizontalAdvance("Record");
            painter.drawText(QRectF(x, 0, textWidth + 2, height()), Qt::AlignVCenter, "Record");
            x += textWidth + 6;
            QColor faint = red;
            faint.setAlphaF(0.65f * red.alphaF());
            painter.setPen(faint);
            painter.setFont(scaledFont(font(), 0.8, QFont::DemiBold));
            painter.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignVCenter, "Ctrl+Alt+R");
            break;
        }
        case State::recording: {
            painter.setPen(Qt::NoPen);
            painter.setBrush(red);
            painter.drawRoundedRect(capsule, radius, radius);
            drawSymbol(painter, "stop.fill", QRectF(x, cy - 5, 10, 10), Qt::white);
            x += 10 + 6;
            QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
            mono.setWeight(QFont::DemiBold);
            painter.setFont(mono);
            painter.setPen(Qt::white);
            painter.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignVCenter, text());
            break;
        }
        case State::preparing:
        case State::stopping: {
            // A small indeterminate indicator, turning; it takes no clicks.
            Spinner::paint(painter,
                           QRectF(2, cy - Spinner::kSize / 2.0, Spinner::kSize, Spinner::kSize),
                           palette().color(QPalette::WindowText), Spinner::currentAngle());
            break;
        }
    }
}

void RecordButton::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()) ||
        !isEnabled()) {
        return;
    }
    if (state_ == State::idle) {
        emit startRequested();
    } else if (state_ == State::recording) {
        emit stopRequested();
    }
}

void RecordButton::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::EnabledChange || event->type() == QEvent::FontChange) {
        updateGeometry();
        update();
    }
}

EditorTopBar::EditorTopBar(QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 8, 14, 8);
    row->setSpacing(10);
    library_ = plainButton("Library", this);
    // The title takes the room between the library button and the record button and is
    // shortened to it: a long name never widens the bar nor pushes a button out.
    title_ = new ElidedLabel(Qt::ElideRight, this);
    title_->setObjectName("title");
    title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    title_->setFont(scaledFont(font(), 1.0, QFont::Medium));
    record_ = new RecordButton(this);
    undo_ = plainButton("Undo", this);
    undo_->setToolTip("Undo the last edit (Ctrl+Z)");
    undo_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    redo_ = plainButton("Redo", this);
    redo_->setToolTip("Redo (Ctrl+Shift+Z)");
    redo_->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
    export_ = new QPushButton("Export", this);
    export_->setToolTip("Export video (Ctrl+E)");
    export_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    export_->setCursor(Qt::PointingHandCursor);
    row->addWidget(library_);
    row->addWidget(divider(this));
    row->addWidget(title_, 1);
    row->addWidget(record_);
    row->addWidget(divider(this));
    row->addWidget(undo_);
    row->addWidget(redo_);
    row->addWidget(divider(this));
    row->addWidget(export_);
    connect(library_, &QToolButton::clicked, this, &EditorTopBar::libraryRequested);
    connect(undo_, &QToolButton::clicked, this, &EditorTopBar::undoRequested);
    connect(redo_, &QToolButton::clicked, this, &EditorTopBar::redoRequested);
    connect(export_, &QPushButton::clicked, this, &EditorTopBar::exportRequested);
    updateIcons();
    setState({});
}

void EditorTopBar::setState(const TopBarState& state) {
    title_->setText(state.title);
    bool locked = state.isExporting || state.narrationActive;
    library_->setEnabled(!locked);
    if (state.isExporting) {
        library_->setToolTip("Finish or cancel the export first");
    } else if (!state.narrationActive) {
        library_->setToolTip("Back to all recordings");
    } else {
        library_->setToolTip("Finish or cancel the voiceover first");
    }
    record_->setEnabled(!locked || record_->state() == RecordButton::State::recording);
    undo_->setEnabled(state.canUndo && !state.narrationActive);
    redo_->setEnabled(state.canRedo && !state.narrationActive);
    export_->setEnabled(!locked);
}

void EditorTopBar::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        updateIcons();
    }
}

void EditorTopBar::updateIcons() {
    double ratio = devicePixelRatioF();
    library_->setIcon(barButtonIcon("chevron.left", palette(), ratio));
    undo_->setIcon(barButtonIcon("arrow.uturn.backward", palette(), ratio));
    redo_->setIcon(barButtonIcon("arrow.uturn.forward", palette(), ratio));
    export_->setIcon(
        symbolIcon("square.and.arrow.up", palette().color(QPalette::HighlightedText), 13, ratio));
    QColor accent = palette().color(QPalette::Highlight);
    export_->setStyleSheet(QString("QPushButton { background: %1; color: %2; border: none; "
                                   "border-radius: 5px; padding: 3px 10px; }"
                                   "QPushButton:disabled { background: %3; }")
                               .arg(accent.name(),
                                    palette().color(QPalette::HighlightedText).name(),
                                    accent.lighter(140).name()));
    QPalette secondary = title_->palette();
    secondary.setColor(QPalette::WindowText, secondaryLabel(palette()));
    title_->setPalette(secondary);
}

}  // namespace vm
