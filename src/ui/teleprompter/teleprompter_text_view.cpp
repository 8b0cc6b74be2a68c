#include "ui/teleprompter/teleprompter_text_view.h"

#include <QGraphicsDropShadowEffect>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextFrame>

#include <algorithm>
#include <cmath>
#include <limits>

#include "ui/teleprompter/teleprompter_rules.h"

namespace vm {

namespace {

// A tick late by more than this (a busy machine, a suspended process) moves the text as
// if it came on time, so the script never jumps.
constexpr double kLongestTick = 0.1;

}  // namespace

TeleprompterTextView::TeleprompterTextView(QWidget* parent)
    : QTextEdit(parent), appliedFontSize_(std::numeric_limits<double>::quiet_NaN()) {
    setAcceptRichText(false);
    setFrameShape(QFrame::NoFrame);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setUndoRedoEnabled(true);
    setStyleSheet(
        "QTextEdit { background: transparent; color: white; }"
        "QScrollBar:vertical { background: transparent; width: 6px; margin: 2px 0; }"
        "QScrollBar::handle:vertical { background: rgba(255,255,255,90); border-radius: 3px;"
        " min-height: 24px; }"
        "QScrollBar::add-line, QScrollBar::sub-line, QScrollBar::add-page,"
        " QScrollBar::sub-page { background: none; height: 0; }");
    document()->setDocumentMargin(0);
    QTextFrameFormat inset = document()->rootFrame()->frameFormat();
    inset.setLeftMargin(4);
    inset.setRightMargin(4);
    inset.setTopMargin(8);
    inset.setBottomMargin(8);
    document()->rootFrame()->setFrameFormat(inset);
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setColor(QColor(0, 0, 0, int(0.9 * 255)));
    shadow->setBlurRadius(5);
    shadow->setOffset(0, 1);
    viewport()->setGraphicsEffect(shadow);

    timer_.setInterval(int(std::lround(1000 / TeleprompterRules::kTicksPerSecond)));
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &TeleprompterTextView::tick);
    connect(this, &QTextEdit::textChanged, this, [this] {
        if (!isReadOnly())
            emit edited(toPlainText());
    });
    // A scroll by hand (wheel, scroll bar) becomes the position auto-scroll goes on from.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (value != int(std::lround(offset_)))
            offset_ = value;
    });
    applyEditing(false);
}

void TeleprompterTextView::setInputs(const QString& text, double fontSize, bool editable,
                                     bool autoScroll, double speed) {
    // While editing, what the user types is never replaced from the model.
    if (!editable && toPlainText() != text) {
        const int position = verticalScrollBar()->value();
        setPlainText(text);
        applyStyle(fontSize);
        verticalScrollBar()->setValue(position);
    }
    if (fontSize != appliedFontSize_)
        applyStyle(fontSize);
    applyEditing(editable);
    speed_ = speed;
    if (autoScroll && !timer_.isActive())
        startAutoScroll();
    else if (!autoScroll && timer_.isActive())
        stopAutoScroll();
}

void TeleprompterTextView::applyStyle(double fontSize) {
    appliedFontSize_ = fontSize;
    QFont font = this->font();
    font.setPixelSize(std::max(1, int(std::lround(fontSize))));
    font.setWeight(QFont::Medium);
    QTextCharFormat character;
    character.setFont(font);
    character.setForeground(Qt::white);
    QTextBlockFormat block;
    block.setLineHeight(0.34 * fontSize, QTextBlockFormat::LineDistanceHeight);
    block.setAlignment(Qt::AlignLeft);
    document()->setDefaultFont(font);
    const bool wasReadOnly = isReadOnly();
    // Restyling is no edit of the script.
    setReadOnly(true);
    QTextCursor all(document());
    all.select(QTextCursor::Document);
    all.mergeCharFormat(character);
    all.mergeBlockFormat(block);
    setReadOnly(wasReadOnly);
    setCurrentCharFormat(character);
    QTextCursor typing = textCursor();
    typing.mergeBlockFormat(block);
}

void TeleprompterTextView::applyEditing(bool editable) {
    setReadOnly(!editable);
    setTextInteractionFlags(editable ? Qt::TextEditorInteraction : Qt::NoTextInteraction);
    setFocusPolicy(editable ? Qt::StrongFocus : Qt::NoFocus);
    viewport()->setCursor(editable ? Qt::IBeamCursor : Qt::ArrowCursor);
    // Typing starts at once once the panel has the keyboard; taking the keyboard is the
    // controller's affair.
    if (editable && !hasFocus() && window()->isVisible())
        setFocus(Qt::OtherFocusReason);
}

double TeleprompterTextView::bottomOffset() const {
    return std::max(0.0, document()->size().height() - viewport()->height());
}

void TeleprompterTextView::startAutoScroll() {
    stopAutoScroll();
    offset_ = verticalScrollBar()->value();
    sinceTick_.start();
    timer_.start();
}

void TeleprompterTextView::stopAutoScroll() {
    timer_.stop();
}

void TeleprompterTextView::tick() {
    // Moves by the time that passed, so the script keeps `speed` points a second
    // however the timer's ticks are spaced.
    const double seconds = std::min(sinceTick_.nsecsElapsed() / 1e9, kLongestTick);
    sinceTick_.restart();
    const auto next = TeleprompterRules::scrolledOffset(
        offset_, document()->size().height(), viewport()->height(),
        TeleprompterRules::tickDistance(speed_, seconds));
    if (!next)
        return;
    offset_ = *next;
    verticalScrollBar()->setValue(int(std::lround(offset_)));
}

}  // namespace vm
