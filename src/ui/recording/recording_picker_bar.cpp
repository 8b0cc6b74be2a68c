#include "ui/recording/recording_picker_bar.h"

#include <QApplication>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include <array>

#include "capture/capture_target_store.h"
#include "platform/desktop/preferences.h"
#include "ui/kit/symbols.h"
#include "ui/recording/picker_style.h"

namespace vm {

namespace {

struct ModeRow {
    CaptureMode mode;
    const char* symbol;
    const char* title;
    const char* hint;
};
const std::array<ModeRow, 3> kModes{{
    {CaptureMode::fullScreen, "display", "Full Screen",
     "Click a screen to lock it in, then click it again or press Return to record."},
    {CaptureMode::window, "macwindow", "Window",
     "Click a window to lock it in, then click it again or press Return to record."},
    {CaptureMode::area, "rectangle.dashed", "Area",
     "Drag to draw the area, adjust it, then press Return or Start."},
}};

struct ToggleRow {
    const char* key;
    bool byDefault;
    const char* on;
    const char* off;
    const char* help;
};
const std::array<ToggleRow, 3> kToggles{{
    {"recordSystemAudio", true, "speaker.wave.2.fill", "speaker.slash.fill", "Record system audio"},
    {"recordMicrophone", false, "mic.fill", "mic.slash.fill", "Record microphone"},
    {"recordCamera", false, "video.fill", "video.slash.fill", "Record camera"},
}};

constexpr const char* kCountdownKey = "countdownSeconds";

QString countdownText(int seconds) {
    return seconds == 0 ? QStringLiteral("Off") : QString::number(seconds) + "s";
}

// A key cap's size for its text.
QSizeF keyCapSize(const QString& key) {
    QFontMetricsF m(uiFont(11, QFont::DemiBold));
    return {m.horizontalAdvance(key) + 10, m.height() + 3};
}

void drawKeyCap(QPainter& p, const QRectF& r, const QString& key, bool lit) {
    p.setPen(Qt::NoPen);
    p.setBrush(white(lit ? 0.22 : 0.1));
    p.drawRoundedRect(r, 5, 5);
    p.setFont(uiFont(11, QFont::DemiBold));
    p.setPen(white(lit ? 0.9 : 0.55));
    p.drawText(r, Qt::AlignCenter, key);
}

}  // namespace

int RecordingPickerBar::nextCountdown(int seconds) {
    switch (seconds) {
        case 0:
            return 3;
        case 3:
            return 5;
        case 5:
            return 10;
        case 10:
            return 0;
        default:
            return 5;
    }
}

int RecordingPickerBar::countdownSeconds() const {
    QVariant stored = preferences_.value(kCountdownKey);
    return stored.isValid() ? stored.toInt() : 3;
}

bool RecordingPickerBar::toggleValue(int index) const {
    QVariant stored = preferences_.value(kToggles[size_t(index)].key);
    return stored.isValid() ? stored.toBool() : kToggles[size_t(index)].byDefault;
}

RecordingPickerBar::RecordingPickerBar(RecordingPickerModel& model, Preferences& preferences,
                                       QWidget* parent)
    : QWidget(parent), model_(model), preferences_(preferences) {
    // Before anything makes the bar's accessible interface, which is made once.
    installPaintedItemsAccessibility();
    setAccessibleName(QStringLiteral("Recording picker"));
    connect(&preferences_, &Preferences::changed, this, qOverload<>(&QWidget::update));
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
    layoutItems();
    resize(sizeHint());
}

QSize RecordingPickerBar::sizeHint() const {
    return barSize_ + QSize(2 * kShadowMargin, 2 * kShadowMargin);
}

QRect RecordingPickerBar::barRect() const {
    return QRect(QPoint(kShadowMargin, kShadowMargin), barSize_);
}

void RecordingPickerBar::refresh() {
    // Most changes (a pointer move) leave the bar as it is: no repaint then.
    QString shows = hint() + QString::number(int(model_.mode())) + (canStart() ? "+" : "-");
    if (shows == shown_)
        return;
    shown_ = shows;
    layoutItems();
    if (size() != sizeHint())
        resize(sizeHint());
    update();
}

QString RecordingPickerBar::hint() const {
    if (auto target = model_.target()) {
        return QString::fromStdString(summary(*target, model_.screens(), model_.hideMenuBar()));
    }
    return QString::fromUtf8(kModes[size_t(model_.mode())].hint);
}

void RecordingPickerBar::layoutItems() {
    items_.clear();
    dividers_.clear();
    const double rowHeight = 36;
    const double top = 13;
    double x = 16;
    auto centred = [&](double w, double h) { return QRectF(x, top + (rowHeight - h) / 2, w, h); };

    // Mode pills on their tray, 3 points in from its edge.
    QFontMetricsF title(uiFont(12.5, QFont::DemiBold));
    x += 3;
    for (size_t i = 0; i < kModes.size(); ++i) {
        double w = 12 + 12 + 6 + title.horizontalAdvance(kModes[i].title) + 12;
        items_.push_back({Kind::pill, int(i), centred(w, 30)});
        x += w + (i + 1 < kModes.size() ? 3 : 0);
    }
    x += 3 + 12;
    dividers_.push_back(centred(1, 28));
    x += 1 + 12;
    for (size_t i = 0; i < kToggles.size(); ++i) {
        items_.push_back({Kind::toggle, int(i), centred(34, 30)});
        x += 34 + 6;
    }
    items_.push_back({Kind::countdown, 0, centred(52, 30)});
    x += 52 + 12;
    dividers_.push_back(centred(1, 28));
    x += 1 + 12;
    QFontMetricsF cancel(uiFont(13, QFont::Medium));
    double cancelW = 12 + cancel.horizontalAdvance("Cancel") + 6 + keyCapSize("esc").width() + 12;
    items_.push_back({Kind::cancel, 0, centred(cancelW, 34)});
    x += cancelW + 12;
    QFontMetricsF start(uiFont(13.5, QFont::Bold));
    double startW =
        16 + 14 + 7 + start.horizontalAdvance("Start Recording") + 7 + keyCapSize("↩").width() + 16;
    items_.push_back({Kind::start, 0, centred(startW, 38)});
    x += startW + 16;

    double rowWidth = x;
    QFontMetricsF hintMetrics(uiFont(11.5, QFont::Normal));
    double hintW = hintMetrics.horizontalAdvance(hint());
    double width = std::max(rowWidth, hintW + 32);
    // The row is centred over the hint when the hint is the wider of the two.
    double shift = (width - rowWidth) / 2;
    for (auto& item : items_)
        item.rect.translate(shift, 0);
    for (auto& d : dividers_)
        d.translate(shift, 0);
    hintRect_ = QRectF(16, top + rowHeight + 10, width - 32, hintMetrics.height());
    barSize_ = QSize(int(std::ceil(width)), int(std::ceil(hintRect_.bottom() + 13)));
    for (auto& item : items_)
        item.rect.translate(kShadowMargin, kShadowMargin);
    for (auto& d : dividers_)
        d.translate(kShadowMargin, kShadowMargin);
    hintRect_.translate(kShadowMargin, kShadowMargin);
}

QString RecordingPickerBar::tooltip(const Item& item) const {
    switch (item.kind) {
        case Kind::pill:
            return QString::fromUtf8(kModes[size_t(item.index)].title);
        case Kind::toggle:
            return QString::fromUtf8(kToggles[size_t(item.index)].help);
        case Kind::countdown:
            return "Countdown before recording starts";
        case Kind::cancel:
            return "Cancel (Esc)";
        case Kind::start:
            return canStart() ? QString::fromUtf8(
                                    "Start recording — or press Return without "
                                    "leaving the screen you're on")
                              : QStringLiteral("Choose what to record first");
    }
    return {};
}

QString RecordingPickerBar::paintedItemName(int index) const {
    const Item& item = items_[size_t(index)];
    switch (item.kind) {
        case Kind::pill:
        case Kind::toggle:
            return tooltip(item);
        case Kind::countdown:
            return countdownSeconds() > 0 ? QString("Countdown %1 s").arg(countdownSeconds())
                                          : QStringLiteral("No countdown");
        case Kind::cancel:
            return QStringLiteral("Cancel");
        case Kind::start:
            return QStringLiteral("Start Recording");
    }
    return {};
}

QString RecordingPickerBar::paintedItemDescription(int index) const {
    return tooltip(items_[size_t(index)]);
}

QRect RecordingPickerBar::paintedItemRect(int index) const {
    return items_[size_t(index)].rect.toAlignedRect();
}

QAccessible::Role RecordingPickerBar::paintedItemRole(int index) const {
    switch (items_[size_t(index)].kind) {
        case Kind::pill:
            return QAccessible::RadioButton;
        case Kind::toggle:
            return QAccessible::CheckBox;
        default:
            return QAccessible::Button;
    }
}

std::optional<bool> RecordingPickerBar::paintedItemChecked(int index) const {
    const Item& item = items_[size_t(index)];
    switch (item.kind) {
        case Kind::pill:
            return model_.mode() == kModes[size_t(item.index)].mode;
        case Kind::toggle:
            return toggleValue(item.index);
        default:
            return std::nullopt;
    }
}

bool RecordingPickerBar::paintedItemEnabled(int index) const {
    return items_[size_t(index)].kind != Kind::start || canStart();
}

void RecordingPickerBar::pressPaintedItem(int index) {
    press(items_[size_t(index)]);
}

void RecordingPickerBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QRectF bar = QRectF(barRect());

    // The soft shadow, 8 points down: rings of fading black.
    p.setPen(Qt::NoPen);
    for (int i = 12; i >= 1; --i) {
        double grow = i * 2.0;
        p.setBrush(QColor(0, 0, 0, int(10 * (1 - i / 13.0))));
        p.drawRoundedRect(bar.translated(0, 8).adjusted(-grow, -grow, grow, grow), 20 + grow,
                          20 + grow);
    }
    p.setBrush(QColor(0, 0, 0, 224));
    p.setPen(QPen(white(0.14), 1));
    p.drawRoundedRect(bar.adjusted(0.5, 0.5, -0.5, -0.5), 20, 20);

    // The tray behind the mode pills.
    QRectF tray = items_[0].rect.united(items_[2].rect).adjusted(-3, -3, 3, 3);
    p.setPen(Qt::NoPen);
    p.setBrush(white(0.08));
    p.drawRoundedRect(tray, 12, 12);

    for (const QRectF& d : dividers_)
        p.fillRect(d, white(0.14));

    bool start = canStart();
    for (const Item& item : items_) {
        const QRectF& r = item.rect;
        switch (item.kind) {
            case Kind::pill: {
                const ModeRow& row = kModes[size_t(item.index)];
                bool selected = row.mode == model_.mode();
                bool hovering = item.index == hoveredPill_;
                p.setPen(Qt::NoPen);
                p.setBrush(selected ? QColor(Qt::white) : white(hovering ? 0.1 : 0));
                p.drawRoundedRect(r, 9, 9);
                QColor ink = selected ? QColor(Qt::black) : white(hovering ? 0.95 : 0.7);
                drawSymbol(p, row.symbol, QRectF(r.left() + 12, r.center().y() - 7, 14, 14), ink);
                p.setFont(uiFont(12.5, QFont::DemiBold));
                p.setPen(ink);
                p.drawText(r.adjusted(12 + 14 + 6, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft,
                           row.title);
                break;
            }
            case Kind::toggle: {
                const ToggleRow& row = kToggles[size_t(item.index)];
                bool on = toggleValue(item.index);
                p.setPen(Qt::NoPen);
                p.setBrush(white(on ? 0.16 : 0.05));
                p.drawRoundedRect(r, 9, 9);
                drawSymbol(p, on ? row.on : row.off,
                           QRectF(r.center().x() - 8, r.center().y() - 8, 16, 16),
                           on ? QColor(Qt::white) : white(0.42));
                break;
            }
            case Kind::countdown: {
                int seconds = countdownSeconds();
                QColor ink = seconds == 0 ? white(0.42) : QColor(Qt::white);
                p.setPen(Qt::NoPen);
                p.setBrush(white(seconds == 0 ? 0.05 : 0.16));
                p.drawRoundedRect(r, 9, 9);
                QFont text = uiFont(12, QFont::Medium);
                QString label = countdownText(seconds);
                double w = 14 + 4 + QFontMetricsF(text).horizontalAdvance(label);
                double left = r.center().x() - w / 2;
                drawSymbol(p, "timer", QRectF(left, r.center().y() - 7, 14, 14), ink);
                p.setFont(text);
                p.setPen(ink);
                p.drawText(QRectF(left + 18, r.top(), w, r.height()),
                           Qt::AlignVCenter | Qt::AlignLeft, label);
                break;
            }
            case Kind::cancel: {
                p.setFont(uiFont(13, QFont::Medium));
                p.setPen(white(0.75));
                QRectF text = r.adjusted(12, 0, -12, 0);
                p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft, "Cancel");
                QSizeF cap = keyCapSize("esc");
                drawKeyCap(p,
                           QRectF(text.right() - cap.width(), r.center().y() - cap.height() / 2,
                                  cap.width(), cap.height()),
                           "esc", false);
                break;
            }
            case Kind::start: {
                if (start) {
                    p.setPen(Qt::NoPen);
                    for (int i = 5; i >= 1; --i) {
                        QColor glow = kRecordRed;
                        glow.setAlphaF(0.5f * (1 - i / 6.0f) / 3);
                        p.setBrush(glow);
                        p.drawRoundedRect(r.translated(0, 2).adjusted(-i * 2, -i * 2, i * 2, i * 2),
                                          11 + i * 2, 11 + i * 2);
                    }
                }
                p.setPen(QPen(white(start ? 0.35 : 0.08), 1));
                p.setBrush(start ? kRecordRed : white(0.12));
                p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 11, 11);
                QColor ink = start ? QColor(Qt::white) : white(0.45);
                drawSymbol(p, "record.circle.fill",
                           QRectF(r.left() + 16, r.center().y() - 8, 16, 16), ink);
                p.setFont(uiFont(13.5, QFont::Bold));
                p.setPen(ink);
                p.drawText(r.adjusted(16 + 14 + 7, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft,
                           "Start Recording");
                QSizeF cap = keyCapSize("↩");
                drawKeyCap(p,
                           QRectF(r.right() - 16 - cap.width(), r.center().y() - cap.height() / 2,
                                  cap.width(), cap.height()),
                           "↩", start);
                break;
            }
        }
    }
    p.setFont(uiFont(11.5, QFont::Normal));
    p.setPen(white(0.6));
    p.drawText(hintRect_, Qt::AlignCenter,
               QFontMetricsF(p.font()).elidedText(hint(), Qt::ElideRight, hintRect_.width()));
}

const RecordingPickerBar::Item* RecordingPickerBar::itemAt(QPointF point) const {
    for (const Item& item : items_) {
        if (item.rect.contains(point))
            return &item;
    }
    return nullptr;
}

void RecordingPickerBar::mouseMoveEvent(QMouseEvent* event) {
    const Item* item = itemAt(event->position());
    int pill = item && item->kind == Kind::pill ? item->index : -1;
    if (pill != hoveredPill_) {
        hoveredPill_ = pill;
        update();
    }
}

void RecordingPickerBar::leaveEvent(QEvent*) {
    if (hoveredPill_ != -1) {
        hoveredPill_ = -1;
        update();
    }
}

void RecordingPickerBar::mousePressEvent(QMouseEvent* event) {
    // The whole bar takes clicks, gaps included, so none falls through to the overlay.
    if (const Item* item = itemAt(event->position()))
        press(*item);
    event->accept();
}

void RecordingPickerBar::press(const Item& item) {
    switch (item.kind) {
        case Kind::pill: {
            CaptureMode mode = kModes[size_t(item.index)].mode;
            model_.setMode(mode);
            if (mode == CaptureMode::window)
                model_.refreshWindows();
            if (mode == CaptureMode::fullScreen && !model_.selectedDisplay) {
                if (const Screen* s = screenContaining(model_.screens(), model_.pointer))
                    model_.selectedDisplay = s->displayID;
            }
            model_.changed();
            break;
        }
        case Kind::toggle: {
            preferences_.setValue(kToggles[size_t(item.index)].key, !toggleValue(item.index));
            break;
        }
        case Kind::countdown:
            preferences_.setValue(kCountdownKey, nextCountdown(countdownSeconds()));
            break;
        case Kind::cancel:
            if (model_.onCancel)
                model_.onCancel();
            break;
        case Kind::start:
            if (canStart() && model_.onStart)
                model_.onStart();
            break;
    }
}

bool RecordingPickerBar::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const Item* item = itemAt(help->pos());
        if (item && item->kind != Kind::pill)
            QToolTip::showText(help->globalPos(), tooltip(*item), this);
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

}  // namespace vm
