#include "ui/editor/timeline/text_bar.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>

#include <algorithm>

#include "editor/edit_session.h"
#include "editor/editor_preview.h"
#include "ui/editor/inspector/text_pickers.h"
#include "ui/kit/popover.h"

namespace vm {

namespace {

// Text styles: caption, lowerThird, title.
constexpr SegmentKind kTextStyles[] = {
    {"Caption", "Caption", "captions.bubble", 0.45, 0.50, 0.58},
    {"Lower third", "Lower third", "person.text.rectangle", 0.86, 0.28, 0.22},
    {"Title", "Title", "textformat.size", 0.42, 0.44, 0.83},
};

template <class List>
auto findSegment(List& segments, const Uuid& id) -> decltype(&*segments.begin()) {
    auto it =
        std::find_if(segments.begin(), segments.end(), [&](const auto& s) { return s.id == id; });
    return it == segments.end() ? nullptr : &*it;
}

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
                      const SegmentKind& k = kindOf(kTextStyles, t.style);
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
            const SegmentKind& k = kindOf(kTextStyles, style);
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
        const SegmentKind& k = kindOf(kTextStyles, t->style);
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

}  // namespace vm
