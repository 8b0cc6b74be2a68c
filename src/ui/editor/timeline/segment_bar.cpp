#include "ui/editor/timeline/segment_bar.h"

#include <QAbstractButton>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QSlider>

#include <algorithm>
#include <cmath>

#include "editor/edit_session.h"
#include "editor/editor_preview.h"
#include "ui/editor/inspector/text_pickers.h"
#include "ui/kit/popover.h"
#include "ui/kit/symbols.h"

namespace vm {

namespace {

constexpr double kShortestRecording = 0.5;  // seconds; below it nothing can be added

template <class Segment>
std::vector<SegmentSpan> spansOf(const std::vector<Segment>& segments) {
    std::vector<SegmentSpan> spans;
    spans.reserve(segments.size());
    for (const Segment& s : segments)
        spans.push_back({s.id, s.start, s.end});
    return spans;
}

template <class List>
auto findSegment(List& segments, const Uuid& id) -> decltype(&*segments.begin()) {
    auto it =
        std::find_if(segments.begin(), segments.end(), [&](const auto& s) { return s.id == id; });
    return it == segments.end() ? nullptr : &*it;
}

QColor rgb(double r, double g, double b, double opacity = 1) {
    return QColor::fromRgbF(static_cast<float>(r), static_cast<float>(g), static_cast<float>(b),
                            static_cast<float>(opacity));
}

// A pill coloured by its kind: c at the top, c at 82 % at the bottom; the selection shows
// in its outline and shadow only.
SegmentPillFace colouredFace(const QColor& c, bool selected, std::string symbol) {
    SegmentPillFace face;
    face.top = c;
    face.bottom = c;
    face.bottom.setAlphaF(0.82f);
    face.strokeOpacity = selected ? 0.9 : 0.15;
    face.strokeWidth = selected ? 1.5 : 1;
    face.shadowOpacity = selected ? 0.28 : 0.12;
    face.shadowRadius = selected ? 3 : 1;
    face.symbol = std::move(symbol);
    return face;
}

struct Kind {
    const char* label;
    const char* shortLabel;
    const char* symbol;
    double r, g, b;
};

// Scene modes in menu order: both, cameraOnly, screenOnly.
constexpr Kind kScenes[] = {
    {"Camera + Screen", "Cam + Screen", "rectangle.inset.filled.and.person.filled", 0.18, 0.62,
     0.58},
    {"Camera only", "Camera", "person.crop.rectangle.fill", 0.55, 0.36, 0.86},
    {"Screen only", "Screen", "rectangle.fill", 0.28, 0.53, 0.9},
};
// Text styles: caption, lowerThird, title.
constexpr Kind kTextStyles[] = {
    {"Caption", "Caption", "captions.bubble", 0.45, 0.50, 0.58},
    {"Lower third", "Lower third", "person.text.rectangle", 0.86, 0.28, 0.22},
    {"Title", "Title", "textformat.size", 0.42, 0.44, 0.83},
};
// Blur styles: blur, pixelate, block.
constexpr Kind kRedactStyles[] = {
    {"Frosted", "Frosted", "drop.fill", 0.36, 0.56, 0.78},
    {"Mosaic", "Mosaic", "squareshape.split.3x3", 0.52, 0.44, 0.76},
    {"Solid", "Solid", "rectangle.fill", 0.36, 0.38, 0.44},
};

template <class E>
const Kind& kindOf(const Kind (&table)[3], E value) {
    return table[std::clamp(static_cast<int>(value), 0, 2)];
}

QColor kindColour(const Kind& k) {
    return rgb(k.r, k.g, k.b);
}

QIcon icon(const QWidget* widget, std::string_view symbol) {
    return symbolIcon(symbol, widget->palette().color(QPalette::WindowText), 12,
                      widget->devicePixelRatioF());
}

// Adds one item per kind; the current one shows a checkmark in place of its own image.
template <class E>
void addKindItems(QMenu& menu, const QWidget* owner, const Kind (&table)[3],
                  std::optional<E> current, const std::function<void(E)>& choose) {
    for (int i = 0; i < 3; ++i) {
        E value = static_cast<E>(i);
        QAction* action = menu.addAction(
            icon(owner, current == value ? std::string_view("checkmark") : table[i].symbol),
            table[i].label);
        QObject::connect(action, &QAction::triggered, &menu, [choose, value] { choose(value); });
    }
}

// One colour of the solid box's swatch row: a 14-point circle ringed in the accent colour
// when it is the box's colour.
class Swatch : public QAbstractButton {
  public:
    Swatch(const QString& hex, QWidget* parent) : QAbstractButton(parent), hex_(hex) {
        setFixedSize(14, 14);
        setToolTip(hex);
        setFocusPolicy(Qt::NoFocus);
    }
    const QString& hex() const { return hex_; }
    void setCurrent(bool current) {
        if (current != current_) {
            current_ = current;
            update();
        }
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill(hex_);
        p.setPen(Qt::NoPen);
        p.setBrush(fill.isValid() ? fill : QColor(Qt::black));
        p.drawEllipse(QRectF(rect()));
        double line = current_ ? 2.5 : 1;
        QColor ring =
            current_ ? palette().color(QPalette::Highlight) : palette().color(QPalette::WindowText);
        if (!current_)
            ring.setAlphaF(0.25f);
        p.setPen(QPen(ring, line));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(rect()).adjusted(line / 2, line / 2, -line / 2, -line / 2));
    }
    bool hitButton(const QPoint& pos) const override {
        QPointF d = QPointF(pos) - QRectF(rect()).center();
        return d.x() * d.x() + d.y() * d.y() <= 49;
    }

  private:
    QString hex_;
    bool current_ = false;
};

}  // namespace

// --- SegmentBar

SegmentBar::SegmentBar(EditSession& edits, EditorPreview& preview, const QString& title,
                       std::string_view symbol, SegmentTrackParams params,
                       SegmentTrackView::Look look, Binding binding, QWidget* parent)
    : TimelineBar(title, symbol, parent),
      edits_(edits),
      preview_(preview),
      binding_(std::move(binding)) {
    track_ = new SegmentTrackView(params, std::move(look), this);
    TimelineTrackCallbacks callbacks = modelTrackCallbacks(edits, preview);
    EditSession* m = &edits;
    auto select = binding_.select;
    track_->setActions({
        [m](const SegmentSpan& span) { m->setSegmentTimes(span.id, span.start, span.end); },
        [m, select](const std::optional<Uuid>& id) { select(*m, id); },
        callbacks.onSeek,
        callbacks.edit,
    });
    setTrack(track_);
    connect(&edits, &EditSession::changed, this, &SegmentBar::refresh);
    connect(&preview, &EditorPreview::playheadChanged, track_, &SegmentTrackView::setCurrentTime);
}

void SegmentBar::refresh() {
    track_->setSegments(binding_.spans(edits_), timelineMapping(edits_));
    track_->setSelectedID(binding_.selectedID(edits_));
    track_->setCurrentTime(preview_.currentTime());
    refreshControls();
}

bool SegmentBar::canAdd() const {
    return edits_.recording().sourceDuration >= kShortestRecording;
}

TimelineBarButton* SegmentBar::addMenuButton(std::string_view symbol, const QString& text,
                                             std::function<void(QMenu&)> fill) {
    auto* button = new TimelineBarButton(symbol, text, this);
    // Faces whose text follows the selection start empty.
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    auto* menu = new QMenu(button);
    connect(menu, &QMenu::aboutToShow, this, [menu, fill] {
        menu->clear();
        fill(*menu);
    });
    button->setMenu(menu);
    button->setPopupMode(QToolButton::InstantPopup);
    addControl(button);
    return button;
}

TimelineBarButton* SegmentBar::addDeleteButton(const QString& toolTip, std::function<void()> action,
                                               DeleteLabel label) {
    auto* button = new TimelineBarButton(
        "trash", label == DeleteLabel::textAndSymbol ? QStringLiteral("Delete") : QString(), this);
    button->setDestructive(true);
    button->setToolTip(toolTip);
    connect(button, &QToolButton::clicked, this, std::move(action));
    addControl(button);
    return button;
}

// --- ZoomBar

QString ZoomBar::levelLabel(double level) {
    return QString::asprintf("%.1f×", level);
}

double ZoomBar::pillOpacity(double scale) {
    double t = (scale - 1.2) / 1.8;
    return t >= 0 ? 0.55 + 0.35 * std::min(t, 1.0) : 0.55;
}

ZoomBar::ZoomBar(EditSession& edits, EditorPreview& preview, QWidget* parent)
    : SegmentBar(
          edits, preview, "Zoom timeline", "plus.magnifyingglass", {46, 0.3, 15, false, false},
          {"No zoom moments — use ＋ Add zoom", 12,
           [&edits, this](std::size_t i, bool selected) {
               const ZoomSegment& z = edits.settings().zoomSegments.at(i);
               QColor accent = palette().color(QPalette::Highlight);
               SegmentPillFace face;
               double o = selected ? 1.0 : pillOpacity(z.scale);
               face.top = accent;
               face.top.setAlphaF(static_cast<float>(o));
               face.bottom = accent;
               face.bottom.setAlphaF(static_cast<float>(selected ? 0.82 : o - 0.2));
               face.strokeOpacity = selected ? 0.85 : 0.15;
               face.strokeWidth = selected ? 1.5 : 1;
               face.shadowOpacity = selected ? 0.25 : 0.12;
               face.shadowRadius = selected ? 3 : 1;
               face.symbol = "plus.magnifyingglass";
               face.symbolSize = 9;
               face.text = levelLabel(z.scale);
               face.textFromWidth = 46;
               face.spacing = 3;
               face.rightPadding = 0;
               return face;
           }},
          {[](const EditSession& m) { return spansOf(m.settings().zoomSegments); },
           [](const EditSession& m) { return m.selectedSegmentID(); },
           [](EditSession& m, const std::optional<Uuid>& id) { m.setSelectedSegmentID(id); }},
          parent) {
    level_ = addMenuButton("arrow.up.left.and.arrow.down.right", "", [this](QMenu& menu) {
        std::optional<ZoomSegment> z = edits_.selectedSegment();
        if (!z)
            return;
        Uuid id = z->id;
        for (double level : kLevels) {
            QAction* a = menu.addAction(levelLabel(level), this,
                                        [this, id, level] { edits_.setSegmentScale(id, level); });
            if (std::abs(level - z->scale) <= 0.001)
                a->setIcon(icon(this, "checkmark"));
        }
    });
    level_->setToolTip("Zoom level of the selected moment");
    delete_ =
        addDeleteButton("Delete the selected zoom (⌫)", [this] { edits_.deleteSelectedSegment(); });
    add_ = new TimelineBarButton("plus", "Add zoom", this);
    connect(add_, &QToolButton::clicked, this,
            [this] { edits_.addZoom(edits_.playheadSourceTime()); });
    addControl(add_);
    track()->setMenuFor([this](QMenu& menu, const Uuid& id) { fillMenu(menu, id); });
    refreshControls();
}

void ZoomBar::refreshControls() {
    std::optional<ZoomSegment> z = edits_.selectedSegment();
    level_->setVisible(z.has_value());
    delete_->setVisible(z.has_value());
    if (z)
        level_->setText(levelLabel(z->scale));
    add_->setEnabled(canAdd());
}

void ZoomBar::fillMenu(QMenu& menu, const Uuid& id) {
    QMenu* levels = menu.addMenu("Level");
    for (double level : kLevels)
        levels->addAction(levelLabel(level), this,
                          [this, id, level] { edits_.setSegmentScale(id, level); });
    menu.addSeparator();
    menu.addAction("Delete Zoom", this, [this, id] {
        edits_.setSelectedSegmentID(id);
        edits_.deleteSelectedSegment();
    });
}

// --- ScenesBar

QString ScenesBar::transitionLabel(double seconds) {
    return seconds == 0 ? QString("Instant") : QString::asprintf("%.2gs", seconds);
}

ScenesBar::ScenesBar(EditSession& edits, EditorPreview& preview, QWidget* parent)
    : SegmentBar(edits, preview, "Scenes", "pin", {40, 0.4, 15, true, false},
                 {"Default: Camera + Screen — use ＋ Scene to switch to Camera / Screen only", 10,
                  [&edits](std::size_t i, bool selected) {
                      const LayoutSegment& s = edits.settings().layoutSegments.at(i);
                      const Kind& k = kindOf(kScenes, s.mode);
                      SegmentPillFace face = colouredFace(kindColour(k), selected, k.symbol);
                      face.text = k.shortLabel;
                      face.textFromWidth = 66;
                      face.rightPadding = 0;
                      return face;
                  }},
                 {[](const EditSession& m) { return spansOf(m.settings().layoutSegments); },
                  [](const EditSession& m) { return m.selectedLayoutID(); },
                  [](EditSession& m, const std::optional<Uuid>& id) { m.setSelectedLayoutID(id); }},
                 parent) {
    mode_ = addMenuButton("", "", [this](QMenu& menu) {
        std::optional<LayoutSegment> s = edits_.selectedLayout();
        addKindItems<CameraLayout>(menu, this, kScenes, s ? std::optional(s->mode) : std::nullopt,
                                   [this](CameraLayout mode) {
                                       if (std::optional<Uuid> id = edits_.selectedLayoutID())
                                           edits_.setSceneMode(*id, mode);
                                   });
    });
    mode_->setToolTip("What this scene shows");
    delete_ =
        addDeleteButton("Delete the selected scene (⌫)", [this] { edits_.deleteSelectedScene(); });
    transition_ = addMenuButton("timer", "", [this](QMenu& menu) {
        double current = edits_.settings().sceneTransition;
        for (double length : kTransitions) {
            QAction* a = menu.addAction(transitionLabel(length), this,
                                        [this, length] { edits_.setSceneTransition(length); });
            if (std::abs(length - current) <= 0.01)
                a->setIcon(icon(this, "checkmark"));
        }
    });
    transition_->setToolTip("How long scene changes take to animate");
    add_ = addMenuButton("pin.fill", "Scene", [this](QMenu& menu) {
        for (CameraLayout mode :
             {CameraLayout::cameraOnly, CameraLayout::both, CameraLayout::screenOnly}) {
            const Kind& k = kindOf(kScenes, mode);
            menu.addAction(icon(this, k.symbol), k.label, this,
                           [this, mode] { edits_.addScene(edits_.playheadSourceTime(), mode); });
        }
    });
    add_->setToolTip("Pin a Camera / Screen layout at the playhead, with animated transitions");
    track()->setMenuFor([this](QMenu& menu, const Uuid& id) { fillMenu(menu, id); });
    refreshControls();
}

void ScenesBar::refreshControls() {
    std::optional<LayoutSegment> s = edits_.selectedLayout();
    mode_->setVisible(s.has_value());
    delete_->setVisible(s.has_value());
    if (s) {
        const Kind& k = kindOf(kScenes, s->mode);
        mode_->setSymbol(k.symbol);
        mode_->setText(k.shortLabel);
    }
    transition_->setText(transitionLabel(edits_.settings().sceneTransition));
    add_->setEnabled(canAdd());
}

void ScenesBar::fillMenu(QMenu& menu, const Uuid& id) {
    menu.addAction("Delete Scene", this, [this, id] {
        edits_.setSelectedLayoutID(id);
        edits_.deleteSelectedScene();
    });
}

// --- TextBar

namespace {

// The position button's symbol: the grid with the anchor's cell filled.
std::string_view anchorSymbol(TextAnchor anchor) {
    static constexpr std::string_view kSymbols[] = {
        "square.grid.3x3.topleft.filled",    "square.grid.3x3.topmiddle.filled",
        "square.grid.3x3.topright.filled",   "square.grid.3x3.middleleft.filled",
        "square.grid.3x3.middle.filled",     "square.grid.3x3.middleright.filled",
        "square.grid.3x3.bottomleft.filled", "square.grid.3x3.bottommiddle.filled",
        "square.grid.3x3.bottomright.filled"};
    return kSymbols[static_cast<std::size_t>(anchor)];
}

}  // namespace

TextBar::TextBar(EditSession& edits, EditorPreview& preview, QWidget* parent)
    : SegmentBar(edits, preview, "Text", "textformat", {40, 0.4, 15, false, true},
                 {"No text yet — use ＋ Text for a caption, lower third or title", 10,
                  [&edits](std::size_t i, bool selected) {
                      const TextSegment& t = edits.settings().textSegments.at(i);
                      const Kind& k = kindOf(kTextStyles, t.style);
                      SegmentPillFace face = colouredFace(kindColour(k), selected, k.symbol);
                      face.text = QString::fromStdString(t.text);
                      return face;
                  }},
                 {[](const EditSession& m) { return spansOf(m.settings().textSegments); },
                  [](const EditSession& m) { return m.selectedTextID(); },
                  [](EditSession& m, const std::optional<Uuid>& id) { m.setSelectedTextID(id); }},
                 parent) {
    auto field = [this](int width, bool subtext) {
        auto* edit = new QLineEdit(this);
        edit->setFixedWidth(width);
        edit->setFixedHeight(kHeaderHeight);
        connect(edit, &QLineEdit::textEdited, this,
                [this, subtext](const QString& value) { writeText(subtext, value); });
        // Return and a loss of focus both end the typing; either saves what was typed.
        connect(edit, &QLineEdit::editingFinished, this, &TextBar::saveTyped);
        edit->installEventFilter(this);
        addControl(edit);
        return edit;
    };
    words_ = field(150, false);
    subtext_ = field(130, true);
    subtext_->setPlaceholderText("Title / role");
    style_ = addMenuButton("", "", [this](QMenu& menu) {
        std::optional<TextSegment> t = edits_.selectedText();
        if (!t)
            return;
        Uuid id = t->id;
        addKindItems<TextStyle>(menu, this, kTextStyles, t->style,
                                [this, id](TextStyle style) { edits_.setTextStyle(id, style); });
    });
    addPickers();
    delete_ = addDeleteButton(
        "Delete the selected text (⌫)", [this] { edits_.deleteSelectedText(); },
        DeleteLabel::symbolOnly);
    add_ = addMenuButton("plus", "Text", [this](QMenu& menu) {
        for (TextStyle style : {TextStyle::caption, TextStyle::lowerThird, TextStyle::title}) {
            const Kind& k = kindOf(kTextStyles, style);
            menu.addAction(icon(this, k.symbol), k.label, this,
                           [this, style] { edits_.addText(style); });
        }
    });
    add_->setToolTip("Add a caption, news-style lower third or big title at the playhead");
    track()->setMenuFor([this](QMenu& menu, const Uuid& id) { fillMenu(menu, id); });
    refreshControls();
}

TextBar::~TextBar() {
    saveTyped();
    for (Popover* popover : {positionPopover_, stylePopover_, animationPopover_})
        popover->closeQuietly();
}

void TextBar::addPickers() {
    auto button = [this](std::string_view symbol, const QString& text, const QString& tip) {
        auto* b = new TimelineBarButton(symbol, text, this);
        b->setToolTip(tip);
        addControl(b);
        return b;
    };
    // Each change made in the position or the style popover is an edit of its own; opening
    // one changes nothing.
    auto opens = [this](TimelineBarButton* b, Popover* popover, auto setSegment) {
        connect(b, &QToolButton::clicked, this, [this, b, popover, setSegment] {
            std::optional<Uuid> id = edits_.selectedTextID();
            if (!id)
                return;
            pickersFor_ = id;
            setSegment(*id);
            popover->showAbove(b);
        });
    };
    position_ = button("square.grid.3x3.bottommiddle.filled", "", "Position on the video");
    positionPopover_ = new Popover(this, {});
    positionPicker_ = new TextPositionPicker(
        edits_, [this] { positionPopover_->closeQuietly(); }, positionPopover_);
    positionPopover_->setContent(positionPicker_);
    opens(position_, positionPopover_, [this](const Uuid& id) { positionPicker_->setSegment(id); });

    paint_ = button("paintbrush", "", "Size and colors");
    stylePopover_ = new Popover(this, {});
    stylePicker_ = new TextStylePicker(edits_, stylePopover_);
    stylePopover_->setContent(stylePicker_);
    opens(paint_, stylePopover_, [this](const Uuid& id) { stylePicker_->setSegment(id); });

    animation_ = button("sparkles", "Fade", "How the text enters the video");
    animation_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    animationPopover_ = new Popover(this, {});
    animationPicker_ = new TextAnimationPicker(
        [this](TextAnimation picked) {
            if (!pickersFor_)
                return;
            edits_.setTextAnimation(*pickersFor_, picked);
        },
        animationPopover_);
    animationPopover_->setContent(animationPicker_);
    connect(animation_, &QToolButton::clicked, this, [this] {
        pickersFor_ = edits_.selectedTextID();
        if (!pickersFor_)
            return;
        refreshControls();
        animationPopover_->showAbove(animation_);
    });
}

bool TextBar::eventFilter(QObject* watched, QEvent* event) {
    const bool field = watched == words_ || watched == subtext_;
    // A field hidden while focused (its text unselected) never reports the end of typing.
    if (event->type() == QEvent::Hide && field)
        saveTyped();
    // Escape while typing puts back the words from before the typing.
    if (event->type() == QEvent::KeyPress && field && typing_ &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        typing_->cancel();
        typing_.reset();
        refreshControls();
        return true;
    }
    return SegmentBar::eventFilter(watched, event);
}

void TextBar::writeText(bool subtext, const QString& value) {
    std::optional<Uuid> id = edits_.selectedTextID();
    if (!id || !findSegment(edits_.settings().textSegments, *id))
        return;
    // The typing from the first key to the end of the field's editing is one gesture.
    if (!typing_)
        typing_ = std::make_unique<EditGesture>(edits_);
    if (subtext) {
        edits_.setTextSubtext(*id, value.toStdString());
    } else {
        edits_.setTextWords(*id, value.toStdString());
    }
}

void TextBar::saveTyped() {
    typing_.reset();
}

void TextBar::refreshControls() {
    std::optional<TextSegment> t = edits_.selectedText();
    bool shown = t.has_value();
    words_->setVisible(shown);
    subtext_->setVisible(shown && t->style == TextStyle::lowerThird);
    style_->setVisible(shown);
    delete_->setVisible(shown);
    if (t) {
        words_->setPlaceholderText(t->style == TextStyle::lowerThird ? "Name" : "Text");
        QString words = QString::fromStdString(t->text);
        if (words_->text() != words)
            words_->setText(words);
        QString sub = QString::fromStdString(t->subtext.value_or(""));
        if (subtext_->text() != sub)
            subtext_->setText(sub);
        const Kind& k = kindOf(kTextStyles, t->style);
        style_->setSymbol(k.symbol);
        style_->setText(k.label);
        position_->setSymbol(anchorSymbol(t->effectiveAnchor()));
        animation_->setText(QString::fromLatin1(label(t->effectiveAnimation())));
    }
    for (QWidget* w : std::initializer_list<QWidget*>{position_, paint_, animation_})
        w->setVisible(shown);
    // The popovers belong to the text they were opened for.
    if (!shown || t->id != pickersFor_) {
        for (Popover* popover : {positionPopover_, stylePopover_, animationPopover_})
            popover->closeQuietly();
    } else {
        animationPicker_->setSelection(t->effectiveAnimation());
    }
    positionPicker_->refresh();
    add_->setEnabled(canAdd());
}

void TextBar::fillMenu(QMenu& menu, const Uuid& id) {
    QMenu* styles = menu.addMenu("Style");
    for (TextStyle style : {TextStyle::caption, TextStyle::lowerThird, TextStyle::title}) {
        styles->addAction(kindOf(kTextStyles, style).label, this,
                          [this, id, style] { edits_.setTextStyle(id, style); });
    }
    menu.addSeparator();
    menu.addAction("Delete Text", this, [this, id] {
        edits_.setSelectedTextID(id);
        edits_.deleteSelectedText();
    });
}

// --- BlurBar

BlurBar::BlurBar(EditSession& edits, EditorPreview& preview, QWidget* parent)
    : SegmentBar(edits, preview, "Blur", "eye.slash", {40, 0.4, 15, false, true},
                 {"Nothing hidden — use ＋ Blur to cover a password, an email or a name", 10,
                  [&edits](std::size_t i, bool selected) {
                      const BlurRegion& r = edits.settings().blurRegions.at(i);
                      const Kind& k = kindOf(kRedactStyles, r.style);
                      SegmentPillFace face = colouredFace(kindColour(k), selected, k.symbol);
                      face.text = k.label;
                      return face;
                  }},
                 {[](const EditSession& m) { return spansOf(m.settings().blurRegions); },
                  [](const EditSession& m) { return m.selectedBlurID(); },
                  [](EditSession& m, const std::optional<Uuid>& id) { m.setSelectedBlurID(id); }},
                 parent) {
    style_ = addMenuButton("", "", [this](QMenu& menu) {
        std::optional<BlurRegion> r = edits_.selectedBlur();
        if (!r)
            return;
        Uuid id = r->id;
        addKindItems<RedactStyle>(
            menu, this, kRedactStyles, r->style,
            [this, id](RedactStyle style) { edits_.setBlurStyle(id, style); });
    });
    style_->setToolTip("How the region hides what's under it");
    strength_ = new QSlider(Qt::Horizontal, this);
    strength_->setRange(0, 1000);
    strength_->setFixedWidth(90);
    strength_->setToolTip("Strength");
    strength_->setFocusPolicy(Qt::NoFocus);
    // A drag of the knob is one gesture: one undo step and one save; a click on the groove
    // is an edit of its own.
    connect(strength_, &QSlider::sliderPressed, this,
            [this] { dragging_ = std::make_unique<EditGesture>(edits_); });
    connect(strength_, &QSlider::sliderReleased, this, [this] { dragging_.reset(); });
    connect(strength_, &QSlider::valueChanged, this, [this](int value) {
        const std::optional<BlurRegion> r = edits_.selectedBlur();
        double strength = value / 1000.0;
        // The slider's own steps: showing the stored strength writes nothing back.
        if (!r || std::abs(r->strength - strength) < 0.0005)
            return;
        edits_.setBlurStrength(r->id, strength);
    });
    addControl(strength_);
    swatches_ = new QWidget(this);
    auto* row = new QHBoxLayout(swatches_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    for (const char* hex : kSwatches) {
        auto* swatch = new Swatch(hex, swatches_);
        row->addWidget(swatch);
        connect(swatch, &QAbstractButton::clicked, this, [this, swatch] {
            std::optional<Uuid> id = edits_.selectedBlurID();
            if (!id)
                return;
            edits_.setBlurColor(*id, swatch->hex().toStdString());
        });
    }
    addControl(swatches_);
    delete_ = addDeleteButton(
        "Delete the selected blur (⌫)", [this] { edits_.deleteSelectedBlur(); },
        DeleteLabel::symbolOnly);
    add_ = addMenuButton("plus", "Blur", [this](QMenu& menu) {
        for (RedactStyle style : {RedactStyle::blur, RedactStyle::pixelate, RedactStyle::block}) {
            const Kind& k = kindOf(kRedactStyles, style);
            menu.addAction(icon(this, k.symbol), k.label, this,
                           [this, style] { edits_.addBlurRegion(style); });
        }
    });
    add_->setToolTip(
        "Hide part of the screen at the playhead — then drag it into place on the video");
    track()->setMenuFor([this](QMenu& menu, const Uuid& id) { fillMenu(menu, id); });
    refreshControls();
}

void BlurBar::refreshControls() {
    std::optional<BlurRegion> r = edits_.selectedBlur();
    bool shown = r.has_value();
    style_->setVisible(shown);
    strength_->setVisible(shown && r->style != RedactStyle::block);
    swatches_->setVisible(shown && r->style == RedactStyle::block);
    delete_->setVisible(shown);
    if (r) {
        QString colour = QString::fromStdString(r->colorHex.value_or(kSwatches[0]));
        for (Swatch* swatch : swatches_->findChildren<Swatch*>())
            swatch->setCurrent(swatch->hex().compare(colour, Qt::CaseInsensitive) == 0);
        const Kind& k = kindOf(kRedactStyles, r->style);
        style_->setSymbol(k.symbol);
        style_->setText(k.label);
        if (!strength_->isSliderDown()) {
            QSignalBlocker quiet(strength_);
            strength_->setValue(
                static_cast<int>(std::lround(std::clamp(r->strength, 0.0, 1.0) * 1000)));
        }
    }
    add_->setEnabled(canAdd());
}

void BlurBar::fillMenu(QMenu& menu, const Uuid& id) {
    QMenu* styles = menu.addMenu("Style");
    for (RedactStyle style : {RedactStyle::blur, RedactStyle::pixelate, RedactStyle::block})
        styles->addAction(kindOf(kRedactStyles, style).label, this,
                          [this, id, style] { edits_.setBlurStyle(id, style); });
    menu.addSeparator();
    menu.addAction("Delete Blur", this, [this, id] {
        edits_.setSelectedBlurID(id);
        edits_.deleteSelectedBlur();
    });
}

}  // namespace vm
