#include "ui/editor/stage/preview_overlays.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "editor/edit_session.h"
#include "editor/editor_preview.h"
#include "render/frame_composer.h"

namespace vm {

namespace {

constexpr double kEdgeGrab = 10;  // points around the selected region's edges that resize it
constexpr double kClickSlop = 3;  // points a press may travel and still count as a click
constexpr double kMinSide = 6;    // canvas pixels

bool present(const EditorPreview& preview) {
    return preview.previewComposer() && !preview.buildFailed();
}

PreviewMapping mappingOf(const EditorPreview& preview, const QWidget& view) {
    const auto& composer = preview.previewComposer();
    if (!composer)
        return {};
    return PreviewMapping::fit(view.width(), view.height(), composer->canvasW(),
                               composer->canvasH());
}

bool isClick(QPointF from, QPointF to) {
    return std::abs(to.x() - from.x()) < kClickSlop && std::abs(to.y() - from.y()) < kClickSlop;
}

QColor accent(const QWidget& widget) {
    return widget.palette().color(QPalette::Highlight);
}

// The layer takes presses only while it is shown over a preview.
void followPresence(QWidget& layer, const EditorPreview& preview) {
    layer.setAttribute(Qt::WA_TransparentForMouseEvents, !present(preview));
    layer.update();
}

}  // namespace

PreviewMapping PreviewMapping::fit(double viewW, double viewH, double canvasW, double canvasH) {
    const double w = std::max(canvasW, 1.0);
    const double h = std::max(canvasH, 1.0);
    PreviewMapping m;
    m.scale = std::min(viewW / w, viewH / h);
    m.offsetX = (viewW - w * m.scale) / 2;
    m.offsetY = (viewH - h * m.scale) / 2;
    m.canvasH = h;
    return m;
}

QRectF PreviewMapping::toView(const CanvasRect& rect) const {
    return {rect.x * scale + offsetX, (canvasH - rect.maxY()) * scale + offsetY, rect.width * scale,
            rect.height * scale};
}

QPointF PreviewMapping::toCanvas(QPointF viewPoint) const {
    return {(viewPoint.x() - offsetX) / scale, canvasH - (viewPoint.y() - offsetY) / scale};
}

CanvasRect BlurDragMode::apply(const CanvasRect& rect, QPointF delta) const {
    switch (kind) {
        case Kind::move:
            return {rect.x + delta.x(), rect.y + delta.y(), rect.width, rect.height};
        case Kind::resize: {
            const double x0 = rect.x + (left ? delta.x() : 0);
            const double x1 = rect.maxX() + (right ? delta.x() : 0);
            const double y0 = rect.y + (bottom ? delta.y() : 0);
            const double y1 = rect.maxY() + (top ? delta.y() : 0);
            return {std::min(x0, x1), std::min(y0, y1), std::max(std::abs(x1 - x0), kMinSide),
                    std::max(std::abs(y1 - y0), kMinSide)};
        }
        case Kind::miss:
            break;
    }
    return rect;
}

// --- Texts

TextManipulationOverlay::TextManipulationOverlay(EditorPreview& preview, EditSession& edits,
                                                 QWidget* parent)
    : QWidget(parent), preview_(preview), edits_(edits) {
    setAttribute(Qt::WA_NoSystemBackground);
    connect(&preview_, &EditorPreview::changed, this, &TextManipulationOverlay::refresh);
    connect(&edits_, &EditSession::changed, this, &TextManipulationOverlay::refresh);
    connect(&preview_, &EditorPreview::playheadChanged, this, &TextManipulationOverlay::refresh);
    refresh();
}

TextManipulationOverlay::~TextManipulationOverlay() = default;

void TextManipulationOverlay::refresh() {
    if (heldUntil_ && (preview_.previewComposer().get() != heldUntil_ || !ghost_ ||
                       edits_.selectedTextID() != dragID_)) {
        heldUntil_ = nullptr;
        ghost_.reset();
        dragID_.reset();
    }
    followPresence(*this, preview_);
}

PreviewMapping TextManipulationOverlay::mapping() const {
    return mappingOf(preview_, *this);
}

bool TextManipulationOverlay::hasCardAt(QPointF point) const {
    return present(preview_) && preview_.textID(mapping().toCanvas(point)).has_value();
}

bool TextManipulationOverlay::press(QPointF point) {
    dragID_.reset();
    ghost_.reset();
    heldUntil_ = nullptr;
    before_ = edits_.settings().textSegments;
    grab_ = {};
    pressAt_ = point;
    const QPointF p0 = mapping().toCanvas(point);
    std::optional<Uuid> id = present(preview_) ? preview_.textID(p0) : std::nullopt;
    missed_ = !id;
    if (missed_)
        return false;
    gesture_ = std::make_unique<EditGesture>(edits_);
    dragID_ = id;
    edits_.setSelectedTextID(id);
    if (std::optional<CanvasRect> frame = preview_.textFrame(*id)) {
        grab_ = p0 - QPointF(frame->midX(), frame->midY());
        ghost_ = frame;
    }
    drag(point);
    return true;
}

void TextManipulationOverlay::drag(QPointF point) {
    if (!dragID_)
        return;
    const QPointF c = mapping().toCanvas(point) - grab_;
    if (ghost_) {
        ghost_->x = c.x() - ghost_->width / 2;
        ghost_->y = c.y() - ghost_->height / 2;
    }
    preview_.moveText(*dragID_, c);
    update();
}

void TextManipulationOverlay::release(QPointF point) {
    if (dragID_) {
        gesture_.reset();
    } else if (missed_ && isClick(pressAt_, point)) {
        edits_.setSelectedTextID(std::nullopt);
    }
    if (dragID_ && ghost_ && edits_.settings().textSegments != before_) {
        heldUntil_ = preview_.previewComposer().get();
    } else {
        dragID_.reset();
        ghost_.reset();
    }
    before_.clear();
    grab_ = {};
    missed_ = false;
    update();
}

void TextManipulationOverlay::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        press(event->position());
}

void TextManipulationOverlay::mouseMoveEvent(QMouseEvent* event) {
    if (event->buttons() & Qt::LeftButton)
        drag(event->position());
}

void TextManipulationOverlay::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        release(event->position());
}

void TextManipulationOverlay::paintEvent(QPaintEvent*) {
    if (!present(preview_))
        return;
    std::optional<CanvasRect> frame = ghost_;
    if (!frame && edits_.selectedTextID())
        frame = preview_.textFrame(*edits_.selectedTextID());
    if (!frame)
        return;
    const PreviewMapping m = mapping();
    QRectF box = m.toView(*frame);
    // A card smaller than 8 points keeps its top-left corner and grows to 8 points.
    box.setSize({std::max(box.width(), 8.0), std::max(box.height(), 8.0)});
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(accent(*this), 1.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(box.adjusted(0.75, 0.75, -0.75, -0.75), 6, 6);
}

// --- Blur regions

BlurManipulationOverlay::BlurManipulationOverlay(EditorPreview& preview, EditSession& edits,
                                                 TextManipulationOverlay* texts, QWidget* parent)
    : QWidget(parent), preview_(preview), edits_(edits), texts_(texts) {
    setAttribute(Qt::WA_NoSystemBackground);
    connect(&preview_, &EditorPreview::changed, this, &BlurManipulationOverlay::refresh);
    connect(&edits_, &EditSession::changed, this, &BlurManipulationOverlay::refresh);
    connect(&preview_, &EditorPreview::playheadChanged, this, &BlurManipulationOverlay::refresh);
    refresh();
}

BlurManipulationOverlay::~BlurManipulationOverlay() = default;

void BlurManipulationOverlay::refresh() {
    if (heldUntil_ &&
        (preview_.previewComposer().get() != heldUntil_ || edits_.selectedBlurID() != mode_.id)) {
        heldUntil_ = nullptr;
        ghost_.reset();
    }
    followPresence(*this, preview_);
}

PreviewMapping BlurManipulationOverlay::mapping() const {
    return mappingOf(preview_, *this);
}

std::optional<CanvasRect> BlurManipulationOverlay::frameOf(const Uuid& id) const {
    for (const EditorPreview::CanvasItem& item : preview_.blurFrames()) {
        if (item.id == id)
            return item.rect;
    }
    return std::nullopt;
}

BlurDragMode BlurManipulationOverlay::grab(QPointF point) const {
    const PreviewMapping m = mapping();
    const QPointF p0 = m.toCanvas(point);
    BlurDragMode mode;
    std::optional<Uuid> id = preview_.blurID(p0);
    if (id && frameOf(*id)) {
        mode.kind = BlurDragMode::Kind::move;
        mode.id = *id;
    }
    return mode;
}

void BlurManipulationOverlay::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    const QPointF point = event->position();
    pressAt_ = point;
    mode_ = {};
    ghost_.reset();
    heldUntil_ = nullptr;
    before_ = edits_.settings().blurRegions;
    owner_ = Owner::blur;
    // The selected region's edges and corners lie on top of everything on the preview.
    const PreviewMapping m = mapping();
    const QPointF p0 = m.toCanvas(point);
    std::optional<CanvasRect> selected;
    if (edits_.selectedBlurID())
        selected = frameOf(*edits_.selectedBlurID());
    if (selected) {
        const double g = kEdgeGrab / m.scale;
        const CanvasRect& r = *selected;
        if (p0.x() >= r.x - g && p0.x() <= r.maxX() + g && p0.y() >= r.y - g &&
            p0.y() <= r.maxY() + g) {
            mode_.left = std::abs(p0.x() - r.x) <= g;
            mode_.right = std::abs(p0.x() - r.maxX()) <= g;
            mode_.bottom = std::abs(p0.y() - r.y) <= g;
            mode_.top = std::abs(p0.y() - r.maxY()) <= g;
            if (mode_.left || mode_.right || mode_.bottom || mode_.top) {
                gesture_ = std::make_unique<EditGesture>(edits_);
                mode_.kind = BlurDragMode::Kind::resize;
                mode_.id = *edits_.selectedBlurID();
                startRect_ = r;
                ghost_ = r;
                update();
                return;
            }
        }
    }
    // Text cards are drawn over the regions.
    if (texts_ && texts_->hasCardAt(point)) {
        owner_ = Owner::text;
        texts_->press(point);
        return;
    }
    mode_ = grab(point);
    if (mode_.kind == BlurDragMode::Kind::move) {
        gesture_ = std::make_unique<EditGesture>(edits_);
        edits_.setSelectedBlurID(mode_.id);
        startRect_ = *frameOf(mode_.id);
        ghost_ = startRect_;
    }
    update();
}

void BlurManipulationOverlay::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton))
        return;
    if (owner_ == Owner::text) {
        texts_->drag(event->position());
        return;
    }
    if (owner_ != Owner::blur || mode_.kind == BlurDragMode::Kind::miss)
        return;
    const PreviewMapping m = mapping();
    const QPointF delta = m.toCanvas(event->position()) - m.toCanvas(pressAt_);
    const CanvasRect r = mode_.apply(startRect_, delta);
    ghost_ = r;
    preview_.setBlurCanvasRect(mode_.id, r);
    update();
}

void BlurManipulationOverlay::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    if (owner_ == Owner::text) {
        texts_->release(event->position());
    } else if (owner_ == Owner::blur) {
        if (mode_.kind != BlurDragMode::Kind::miss) {
            gesture_.reset();
        } else if (isClick(pressAt_, event->position())) {
            // A click on nothing: no card and no region took it.
            edits_.setSelectedBlurID(std::nullopt);
            edits_.setSelectedTextID(std::nullopt);
        }
    }
    if (owner_ == Owner::blur && mode_.kind != BlurDragMode::Kind::miss &&
        edits_.settings().blurRegions != before_) {
        heldUntil_ = preview_.previewComposer().get();
    } else {
        ghost_.reset();
        mode_ = {};
    }
    owner_ = Owner::none;
    before_.clear();
    startRect_ = {};
    update();
}

void BlurManipulationOverlay::paintEvent(QPaintEvent*) {
    if (!present(preview_))
        return;
    const PreviewMapping m = mapping();
    const std::vector<EditorPreview::CanvasItem> frames = preview_.blurFrames();
    const std::optional<Uuid> selected = edits_.selectedBlurID();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    QColor outline = Qt::white;
    outline.setAlphaF(0.55f);
    painter.setPen(QPen(outline, 1));
    std::optional<CanvasRect> highlight = ghost_;
    for (const EditorPreview::CanvasItem& item : frames) {
        if (item.id == selected) {
            if (!highlight)
                highlight = item.rect;
            continue;
        }
        QRectF box = m.toView(item.rect);
        box.setSize({std::max(box.width(), 2.0), std::max(box.height(), 2.0)});
        painter.drawRect(box.adjusted(0.5, 0.5, -0.5, -0.5));
    }
    if (!highlight)
        return;
    QRectF box = m.toView(*highlight);
    box.setSize({std::max(box.width(), 4.0), std::max(box.height(), 4.0)});
    painter.setPen(QPen(accent(*this), 1.5));
    painter.drawRect(box.adjusted(0.75, 0.75, -0.75, -0.75));
    painter.setPen(Qt::NoPen);
    painter.setBrush(accent(*this));
    for (int i = 0; i < 4; ++i) {
        const double x = box.x() + (i % 2 == 0 ? 0 : box.width()) - 3.5;
        const double y = box.y() + (i < 2 ? 0 : box.height()) - 3.5;
        painter.drawRect(QRectF(x, y, 7, 7));
    }
}

}  // namespace vm
