#include "ui/recording/picker_screen_view.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

#include "ui/kit/symbols.h"
#include "ui/recording/picker_style.h"
#include "ui/recording/recording_picker_bar.h"

namespace vm {

namespace {

struct ModeLook {
    double radius;
    double outline;
};
ModeLook modeLook(CaptureMode mode) {
    switch (mode) {
        case CaptureMode::fullScreen:
            return {14, 4};
        case CaptureMode::window:
            return {10, 2.5};
        case CaptureMode::area:
            return {6, 2.5};
    }
    return {14, 4};
}

QPainterPath rounded(const QRectF& r, double radius) {
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    return path;
}

// A soft shadow behind a shape: a few widening strokes of fading black.
void paintShadow(QPainter& p, const QPainterPath& shape, double radius, double alpha) {
    p.save();
    p.setBrush(Qt::NoBrush);
    // Three rings approximate the blur: a repaint must stay cheap on a 4K screen.
    for (int i = 3; i >= 1; --i) {
        p.setPen(QPen(black(alpha / 3 * (1 - i / 4.0)), radius * 2 * i / 3));
        p.drawPath(shape);
    }
    p.restore();
}

QString pixelSizeText(PixelSize px) {
    return QString("%1 × %2").arg(px.width).arg(px.height);
}

}  // namespace

PickerScreenView::PickerScreenView(RecordingPickerModel& model, Preferences& preferences,
                                   Rect screenFrame, uint32_t displayID, std::string displayName,
                                   double scale, double dimOpacity, QPixmap screenshot,
                                   std::function<QImage(uint32_t)> icon, QWidget* parent)
    : QWidget(parent),
      model_(model),
      screenFrame_(screenFrame),
      displayID_(displayID),
      displayName_(QString::fromStdString(displayName)),
      scale_(scale),
      icon_(std::move(icon)),
      bar_(new RecordingPickerBar(model, preferences, this)) {
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);  // every pixel is painted
    // The dimmed picture is made once; a repaint only copies pixels.
    QSize size(int(screenFrame.width), int(screenFrame.height));
    screenshot_ = screenshot.toImage().convertToFormat(QImage::Format_RGB32);
    if (screenshot_.size() != size) {
        screenshot_ = QImage(size, QImage::Format_RGB32);
        screenshot_.fill(QColor(58, 62, 70));
    }
    dimmed_ = screenshot_.copy();
    {
        QPainter p(&dimmed_);
        p.fillRect(dimmed_.rect(), black(dimOpacity));
    }
    bar_->hide();
}

QRectF PickerScreenView::toLocal(const Rect& r) const {
    return QRectF(r.minX() - screenFrame_.minX(), screenFrame_.maxY() - r.maxY(), r.width,
                  r.height);
}

Point PickerScreenView::toGlobal(QPointF p) const {
    return {screenFrame_.minX() + p.x(), screenFrame_.maxY() - p.y()};
}

std::optional<QRectF> PickerScreenView::localClip(const std::optional<Rect>& h) const {
    if (!h)
        return std::nullopt;
    Rect i = h->intersection(screenFrame_);
    if (!(i.width > 1 && i.height > 1))
        return std::nullopt;
    return toLocal(i);
}

std::optional<QRectF> PickerScreenView::localArea() const {
    if (model_.draftArea || !model_.area || !model_.area->intersects(screenFrame_))
        return std::nullopt;
    return toLocal(*model_.area);
}

PickerScreenView::Look PickerScreenView::look() const {
    Look l;
    l.mode = model_.mode();
    l.clip = localClip(model_.highlight());
    if (l.mode == CaptureMode::area) {
        l.area = localArea();
        Rect a = model_.draftArea.value_or(model_.area.value_or(Rect{}));
        l.sizeText = pixelSizeText(evenPixelSize(a.size(), scale_));
    } else if (l.mode == CaptureMode::window) {
        auto w = model_.selectedWindow ? model_.selectedWindow : model_.hoveredWindow();
        if (w) {
            l.window = w->id;
            l.sizeText = QString::fromStdString(w->appName + "\n" + w->title);
        }
        l.pinned = model_.selectedWindow.has_value();
    } else {
        l.pinned = model_.pinnedDisplay == displayID_;
    }
    l.barHere = model_.barScreen() == displayID_;
    if (auto p = localClip(model_.placementHighlight())) {
        l.barOnTop = p->bottom() > height() - 190 && p->left() < width() - 60;
    }
    return l;
}

void PickerScreenView::modelChanged() {
    Look now = look();
    if (now.barHere)
        bar_->refresh();
    if (now == shown_ && bar_->isVisible() == now.barHere)
        return;
    QRegion dirty = changedRegion(shown_, now);
    shown_ = now;
    placeBar();
    update(dirty);
}

QRegion PickerScreenView::changedRegion(const Look& before, const Look& now) const {
    if (before.mode != now.mode || !before.clip || !now.clip)
        return QRegion(rect());  // the fallback labels sit in the middle of the screen
    // Inside the highlight the screen's picture shows at its own place, so only what
    // changes between the two highlights needs painting: the part of either hole that the
    // other lacks, the outlines with their shadow and handles (20 points either side of
    // the edge), the labels around the centre (the screen chip 60 points above it) and
    // the size badge 42 points above or below.
    auto decorations = [](const QRectF& c) {
        QRect outer = c.adjusted(-20, -44, 20, 44).toAlignedRect();
        QRect inner = c.adjusted(20, 20, -20, -20).toAlignedRect();
        QRegion ring = QRegion(outer) - QRegion(inner);
        QPointF m = c.center();
        return ring | QRegion(QRectF(m.x() - 240, m.y() - 230, 480, 340).toAlignedRect());
    };
    QRegion holes = QRegion(before.clip->toAlignedRect()) ^ QRegion(now.clip->toAlignedRect());
    return holes | decorations(*before.clip) | decorations(*now.clip);
}

void PickerScreenView::placeBar() {
    bar_->setVisible(shown_.barHere);
    if (!shown_.barHere)
        return;
    QSize size = bar_->sizeHint();
    int m = RecordingPickerBar::kShadowMargin;
    int x = (width() - size.width()) / 2;
    int y = shown_.barOnTop ? 42 - m : height() - 42 - (size.height() - m);
    bar_->move(x, y);
    QRect inBar = bar_->barRect().translated(bar_->pos());
    Rect global{screenFrame_.minX() + inBar.x(), screenFrame_.maxY() - inBar.bottom() - 1,
                double(inBar.width()), double(inBar.height())};
    if (model_.barRect != global) {
        model_.barRect = global;
        model_.changed();
    }
}

void PickerScreenView::applyCursor() {
    Qt::CursorShape shape;
    if (model_.isPointerOverBar() || model_.dragOrigin)
        shape = Qt::ArrowCursor;
    else if (model_.mode() == CaptureMode::area)
        shape = Qt::CrossCursor;
    else
        shape = Qt::PointingHandCursor;
    if (cursor().shape() != shape)
        setCursor(shape);
}

void PickerScreenView::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    const QRegion dirty = event->region();
    for (const QRect& r : dirty)
        p.drawImage(r, dimmed_, r);
    const Look& l = shown_;
    ModeLook ml = modeLook(l.mode);
    p.setRenderHint(QPainter::Antialiasing);
    if (l.clip) {
        QPainterPath hole = rounded(*l.clip, ml.radius);
        // The hole is copied through a whole-pixel region: an antialiased clip would cost a
        // mask over the whole highlight, and the outline covers the edge anyway.
        for (const QRect& r : QRegion(hole.toFillPolygon().toPolygon()) & dirty)
            p.drawImage(r, screenshot_, r);
        paintShadow(p, hole, 6, 0.45);
        double half = ml.outline / 2;
        p.setPen(QPen(kRecordRed, ml.outline));
        p.setBrush(Qt::NoBrush);
        p.drawPath(rounded(l.clip->adjusted(half, half, -half, -half), ml.radius - half));
    }
    QRectF whole(rect());
    switch (l.mode) {
        case CaptureMode::area:
            if (l.clip) {
                paintSizeBadge(p, *l.clip);
            } else {
                p.setFont(uiFont(15, QFont::Medium));
                p.setPen(white(0.75));
                p.drawText(whole, Qt::AlignCenter, "Drag to select an area");
            }
            if (l.area)
                paintHandles(p, *l.area);
            break;
        case CaptureMode::window:
            if (l.clip) {
                auto w = model_.selectedWindow ? model_.selectedWindow : model_.hoveredWindow();
                if (w)
                    paintWindowChip(p, *w, *l.clip, l.pinned);
            }
            break;
        case CaptureMode::fullScreen:
            if (l.clip)
                paintScreenChip(p, *l.clip, l.pinned, 1);
            else
                paintScreenChip(p, whole, false, 0.45);
            break;
    }
}

QSizeF PickerScreenView::paintPrompt(QPainter& p, QPointF topCentre, bool pinned,
                                     const QString& noun, bool measureOnly) {
    if (!pinned) {
        QFont f = uiFont(11.5, QFont::Medium);
        QString text = "Click to select this " + noun;
        QFontMetricsF m(f);
        QSizeF size(m.horizontalAdvance(text), m.height());
        if (!measureOnly) {
            p.setFont(f);
            p.setPen(white(0.7));
            p.drawText(QRectF(topCentre.x() - size.width() / 2, topCentre.y(), size.width(),
                              size.height()),
                       Qt::AlignCenter, text);
        }
        return size;
    }
    QFont title = uiFont(13.5, QFont::Bold);
    QFont cap = uiFont(11, QFont::DemiBold);
    QFont note = uiFont(11, QFont::Normal);
    QString switchText = "Click another " + noun + " to switch";
    double capW = QFontMetricsF(cap).horizontalAdvance("↩") + 10;
    double pillW =
        16 + 14 + 7 + QFontMetricsF(title).horizontalAdvance("Start Recording") + 7 + capW + 16;
    double pillH = QFontMetricsF(title).height() + 18;
    QSizeF noteSize(QFontMetricsF(note).horizontalAdvance(switchText),
                    QFontMetricsF(note).height());
    QSizeF size(std::max(pillW, noteSize.width()), pillH + 6 + noteSize.height());
    if (measureOnly)
        return size;
    QRectF pill(topCentre.x() - pillW / 2, topCentre.y(), pillW, pillH);
    p.setPen(QPen(white(0.35), 1));
    p.setBrush(kRecordRed);
    p.drawRoundedRect(pill.adjusted(0.5, 0.5, -0.5, -0.5), 11, 11);
    drawSymbol(p, "record.circle.fill", QRectF(pill.left() + 16, pill.center().y() - 8, 16, 16),
               Qt::white);
    p.setFont(title);
    p.setPen(Qt::white);
    p.drawText(pill.adjusted(16 + 14 + 7, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft,
               "Start Recording");
    QRectF capRect(pill.right() - 16 - capW, pill.center().y() - 9, capW, 18);
    p.setPen(Qt::NoPen);
    p.setBrush(white(0.22));
    p.drawRoundedRect(capRect, 5, 5);
    p.setFont(cap);
    p.setPen(white(0.9));
    p.drawText(capRect, Qt::AlignCenter, "↩");
    p.setFont(note);
    p.setPen(white(0.55));
    p.drawText(QRectF(topCentre.x() - noteSize.width() / 2, pill.bottom() + 6, noteSize.width(),
                      noteSize.height()),
               Qt::AlignCenter, switchText);
    return size;
}

void PickerScreenView::paintScreenChip(QPainter& p, const QRectF& r, bool pinned, double opacity) {
    Rect region = screenFrame_;
    if (const Screen* s = screenWithDisplayID(model_.screens(), displayID_))
        region = recordedRegion(*s, model_.hideMenuBar());
    QString size = pixelSizeText(evenPixelSize(region.size(), scale_));
    QFont name = uiFont(15, QFont::DemiBold);
    QFont mono = uiFont(12, QFont::Normal, true);
    QSizeF prompt = paintPrompt(p, {}, pinned, "screen", true);
    double w = std::max({QFontMetricsF(name).horizontalAdvance(displayName_),
                         QFontMetricsF(mono).horizontalAdvance(size), prompt.width(), 30.0});
    double h = 30 + 6 + QFontMetricsF(name).height() + 6 + QFontMetricsF(mono).height() + 6 + 6 +
               prompt.height();
    QRectF chip(r.center().x() - (w + 44) / 2, r.center().y() - 60 - (h + 32) / 2, w + 44, h + 32);
    p.save();
    p.setOpacity(opacity);
    p.setPen(QPen(white(0.14), 1));
    p.setBrush(black(0.72));
    p.drawRoundedRect(chip.adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
    double y = chip.top() + 16;
    drawSymbol(p, "display", QRectF(chip.center().x() - 15, y, 30, 30), Qt::white);
    y += 30 + 6;
    p.setFont(name);
    p.setPen(Qt::white);
    p.drawText(QRectF(chip.left(), y, chip.width(), QFontMetricsF(name).height()), Qt::AlignCenter,
               displayName_);
    y += QFontMetricsF(name).height() + 6;
    p.setFont(mono);
    p.setPen(white(0.6));
    p.drawText(QRectF(chip.left(), y, chip.width(), QFontMetricsF(mono).height()), Qt::AlignCenter,
               size);
    y += QFontMetricsF(mono).height() + 6 + 6;
    paintPrompt(p, {chip.center().x(), y}, pinned, "screen", false);
    p.restore();
}

void PickerScreenView::paintWindowChip(QPainter& p, const CapturableWindow& w, const QRectF& r,
                                       bool pinned) {
    if (!icons_.contains(w.id))
        icons_.insert(w.id, icon_ ? icon_(w.id) : QImage());
    const QImage& icon = icons_[w.id];
    QFont app = uiFont(13, QFont::DemiBold);
    QFont title = uiFont(11, QFont::Normal);
    QString appName = QString::fromStdString(w.appName);
    QString titleText = QString::fromStdString(w.title);
    double textW =
        std::max(QFontMetricsF(app).horizontalAdvance(appName),
                 titleText.isEmpty() ? 0.0 : QFontMetricsF(title).horizontalAdvance(titleText));
    double headW = (icon.isNull() ? 0 : 22 + 8) + textW;
    double headH =
        std::max(22.0, QFontMetricsF(app).height() +
                           (titleText.isEmpty() ? 0 : 1 + QFontMetricsF(title).height()));
    QSizeF prompt = paintPrompt(p, {}, pinned, "window", true);
    double w0 = std::min(320.0 - 24, std::max(headW, prompt.width()));
    QRectF chip(r.center().x() - (w0 + 24) / 2, 0, w0 + 24, headH + 10 + prompt.height() + 16);
    chip.moveTop(r.center().y() - chip.height() / 2);
    p.setPen(QPen(white(0.14), 1));
    p.setBrush(black(0.85));
    p.drawRoundedRect(chip.adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    double x = chip.center().x() - std::min(headW, w0) / 2;
    double y = chip.top() + 8;
    if (!icon.isNull()) {
        p.drawImage(QRectF(x, y + (headH - 22) / 2, 22, 22), icon);
        x += 22 + 8;
    }
    double textRoom = chip.right() - 12 - x;
    p.setFont(app);
    p.setPen(Qt::white);
    p.drawText(QRectF(x, y, textRoom, QFontMetricsF(app).height()),
               Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(app).elidedText(appName, Qt::ElideRight, textRoom));
    if (!titleText.isEmpty()) {
        p.setFont(title);
        p.setPen(white(0.6));
        p.drawText(
            QRectF(x, y + QFontMetricsF(app).height() + 1, textRoom, QFontMetricsF(title).height()),
            Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetricsF(title).elidedText(titleText, Qt::ElideRight, textRoom));
    }
    paintPrompt(p, {chip.center().x(), y + headH + 10}, pinned, "window", false);
}

void PickerScreenView::paintSizeBadge(QPainter& p, const QRectF& c) {
    QFont f = uiFont(12, QFont::DemiBold, true);
    QFontMetricsF m(f);
    QSizeF size(m.horizontalAdvance(shown_.sizeText) + 18, m.height() + 10);
    double y = c.top() > 34 ? c.top() - 32 : c.bottom() + 10;
    QRectF badge(c.center().x() - 52, y, size.width(), size.height());
    p.setPen(QPen(white(0.14), 1));
    p.setBrush(black(0.8));
    p.drawRoundedRect(badge.adjusted(0.5, 0.5, -0.5, -0.5), badge.height() / 2, badge.height() / 2);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(badge, Qt::AlignCenter, shown_.sizeText);
}

void PickerScreenView::paintHandles(QPainter& p, const QRectF& r) {
    for (const auto& h : PickerGestures::kHandles) {
        QPointF centre(r.left() + h.unitX * r.width(), r.top() + h.unitY * r.height());
        QRectF dot(centre.x() - 5.5, centre.y() - 5.5, 11, 11);
        p.setPen(Qt::NoPen);
        p.setBrush(black(0.2));
        p.drawEllipse(dot.adjusted(-2, -2, 2, 2));
        p.setPen(QPen(kRecordRed, 1.5));
        p.setBrush(Qt::white);
        p.drawEllipse(dot);
    }
}

std::optional<size_t> PickerScreenView::handleAt(QPointF local) const {
    auto r = localArea();
    if (!r || model_.mode() != CaptureMode::area)
        return std::nullopt;
    // The last handle drawn is the first hit, as each lies over the one before.
    for (size_t i = PickerGestures::kHandles.size(); i-- > 0;) {
        const auto& h = PickerGestures::kHandles[i];
        QPointF centre(r->left() + h.unitX * r->width(), r->top() + h.unitY * r->height());
        if (QRectF(centre.x() - 13, centre.y() - 13, 26, 26).contains(local))
            return i;
    }
    return std::nullopt;
}

void PickerScreenView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    dragStart_ = event->position();
    if (auto h = handleAt(dragStart_)) {
        drag_ = Drag::resize;
        handle_ = *h;
    } else if (auto a = localArea(); a && model_.mode() == CaptureMode::area &&
                                     a->adjusted(0, 0, 1, 1).contains(dragStart_)) {
        drag_ = Drag::move;
    } else {
        drag_ = Drag::pick;
    }
}

void PickerScreenView::mouseMoveEvent(QMouseEvent* event) {
    QPointF now = event->position();
    QPointF delta = now - dragStart_;
    switch (drag_) {
        case Drag::none:
            return;
        case Drag::pick:
            PickerGestures::pickChanged(model_, screenFrame_, toGlobal(dragStart_), toGlobal(now));
            return;
        case Drag::move:
            if (std::hypot(delta.x(), delta.y()) >= 1 || model_.dragOrigin)
                PickerGestures::moveChanged(model_, screenFrame_, displayID_, delta.x(),
                                            -delta.y());
            return;
        case Drag::resize:
            if (std::hypot(delta.x(), delta.y()) >= 1 || model_.dragOrigin) {
                PickerGestures::resizeChanged(model_, screenFrame_, displayID_,
                                              PickerGestures::kHandles[handle_], delta.x(),
                                              -delta.y());
            }
            return;
    }
}

void PickerScreenView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    Drag drag = drag_;
    drag_ = Drag::none;
    if (drag == Drag::pick) {
        PickerGestures::pickEnded(model_, screenFrame_, displayID_, toGlobal(dragStart_),
                                  toGlobal(event->position()));
    } else if (model_.dragOrigin) {
        PickerGestures::dragEnded(model_);
    }
}

}  // namespace vm
