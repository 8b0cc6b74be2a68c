#include "render/text_cards.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

#include "image/blend.h"
#include "image/blur.h"
#include "image/color_matrix.h"
#include "image/pixels.h"
#include "models/rgb_color.h"
#include "models/unicode_text.h"
#include "render/fonts.h"

namespace vm {
namespace {

constexpr int kMaxCardWidth = 16000;

QColor colorFrom(const std::optional<std::string>& hex, const QColor& fallback) {
    if (!hex)
        return fallback;
    const auto color = RgbColor::fromHex(*hex);
    if (!color)
        return fallback;
    return QColor::fromRgbF(float(color->red), float(color->green), float(color->blue));
}

QString subtextOf(const TextSegment& segment) {
    if (!segment.subtext)
        return {};
    return QString::fromStdString(
        std::string(trimmed(*segment.subtext, TrimSet::whitespaceAndLineBreaks)));
}

int graphemeCount(const QString& text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

// The position (in UTF-16 units) where grapheme `n` starts; the text's length when n
// reaches it.
int graphemeStart(const QString& text, int n) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int position = 0;
    for (int i = 0; i < n && position >= 0 && position < text.size(); ++i)
        position = finder.toNextBoundary();
    return position < 0 ? int(text.size()) : position;
}

Qt::Alignment qtAlignment(TextAlign align) {
    switch (align) {
        case TextAlign::left:
            return Qt::AlignLeft;
        case TextAlign::center:
            return Qt::AlignHCenter;
        case TextAlign::right:
            return Qt::AlignRight;
    }
    return Qt::AlignLeft;
}

// One string laid out in lines broken at words, no wider than `width` and, line by line,
// no taller than `maxHeight` (the first line always stays).
class Paragraph {
  public:
    Paragraph(const QString& text, const QFont& font, Qt::Alignment align, double width,
              double maxHeight, int hideFrom = -1)
        : layout_(text, font, &textMeasureDevice()) {
        QTextOption option(align);
        option.setWrapMode(QTextOption::WordWrap);
        layout_.setTextOption(option);
        if (hideFrom >= 0 && hideFrom < text.size()) {
            QTextCharFormat hidden;
            hidden.setForeground(Qt::transparent);
            layout_.setFormats({{hideFrom, int(text.size()) - hideFrom, hidden}});
        }
        layout_.beginLayout();
        for (QTextLine line = layout_.createLine(); line.isValid(); line = layout_.createLine()) {
            line.setLineWidth(width);
            if (height_ > 0 && height_ + line.height() > maxHeight) {
                // The rest does not fit: this line is left far outside every picture.
                line.setPosition(QPointF(0, -1e7));
                break;
            }
            line.setPosition(QPointF(0, height_));
            height_ += line.height();
            width_ = std::max(width_, line.naturalTextWidth());
        }
        layout_.endLayout();
    }

    double width() const { return width_; }
    double height() const { return height_; }
    void draw(QPainter& painter, QPointF topLeft) const { layout_.draw(&painter, topLeft); }

  private:
    QTextLayout layout_;
    double width_ = 0;
    double height_ = 0;
};

// Everything a card's drawing needs, worked out from the segment and the canvas.
struct CardPlan {
    TextStyle style;
    CardMetrics m;
    double opacity;
    QColor textColor;
    QColor background;
    QString text;
    QString subtext;
    QFont font;
    QFont subFont;
    Qt::Alignment align;
    double wrapWidth;
    double maxHeight;
};

CardPlan planCard(const TextSegment& segment, double uiScale, int canvasW, int canvasH) {
    CardPlan plan;
    plan.style = segment.style;
    plan.subtext = subtextOf(segment);
    plan.opacity = cardBackgroundOpacity(segment);
    plan.m = cardMetrics(segment.style, cardSizeFactor(segment, uiScale), plan.opacity,
                         !plan.subtext.isEmpty());
    plan.textColor = colorFrom(segment.textColorHex, Qt::white);
    plan.background = colorFrom(segment.bgColorHex, Qt::black);
    plan.text = QString::fromStdString(segment.text);
    const FontWeight weight =
        segment.style == TextStyle::caption ? FontWeight::semibold : FontWeight::bold;
    plan.font = composerFont(plan.m.fontSize, weight);
    plan.subFont = composerFont(plan.m.subtextSize, FontWeight::medium);
    plan.align = qtAlignment(textAlignment(segment.style, segment.anchor));
    const CardMetrics& m = plan.m;
    plan.wrapWidth = 0.88 * canvasW - 2 * m.padX - m.accent - m.barGap;
    plan.maxHeight = 0.8 * canvasH;
    return plan;
}

void drawBackground(QPainter& painter, const CardPlan& plan, QSizeF size) {
    const QRectF whole(QPointF(0, 0), size);
    QColor fill = plan.background;
    fill.setAlphaF(float(plan.opacity));
    painter.setPen(Qt::NoPen);
    switch (plan.style) {
        case TextStyle::caption:
            painter.setBrush(fill);
            painter.drawRoundedRect(whole, size.height() / 2, size.height() / 2);
            break;
        case TextStyle::lowerThird: {
            const double r = plan.m.cornerRadius;
            painter.setBrush(fill);
            painter.drawRoundedRect(whole, r, r);
            QPainterPath clip;
            clip.addRoundedRect(whole, r, r);
            painter.setClipPath(clip);
            painter.fillRect(QRectF(0, 0, plan.m.accent, size.height()),
                             QColor::fromRgbF(0.94f, 0.26f, 0.2f));
            painter.setClipping(false);
            break;
        }
        case TextStyle::title:
            if (plan.opacity > 0.01) {
                painter.setBrush(fill);
                painter.drawRoundedRect(whole, plan.m.cornerRadius, plan.m.cornerRadius);
            }
            break;
    }
}

// A title's text casts a soft black shadow (alpha 0.55) 2 s below it. The shadow's blur
// radius of 10 s is taken as twice the Gaussian's sigma.
void castTitleShadow(QImage& card, const QImage& textLayer, double s) {
    QImage shadow = textLayer.convertToFormat(image::kMaskFormat);
    image::multiplyAlpha(shadow, 0.55f);
    image::gaussianBlur(shadow, 5 * s);
    image::fillWithMask(card, QPoint(0, int(std::lround(2 * s))), shadow, qRgba(0, 0, 0, 255));
}

}  // namespace

TextCards::TextCards(std::vector<TextSegment> segments, int canvasW, int canvasH)
    : segments_(std::move(segments)),
      canvasW_(canvasW),
      canvasH_(canvasH),
      uiScale_(canvasW / 1920.0) {}

int TextCards::characterCount(const TextSegment& segment) {
    return graphemeCount(QString::fromStdString(segment.text)) + graphemeCount(subtextOf(segment));
}

std::optional<QImage> TextCards::renderTextCard(const TextSegment& segment,
                                                std::optional<int> typed) const {
    const CardPlan plan = planCard(segment, uiScale_, canvasW_, canvasH_);
    const CardMetrics& m = plan.m;
    if (!(plan.wrapWidth > 0))
        return std::nullopt;
    // The layout is that of the full strings, so a partly typed card has the full size.
    const int textCount = graphemeCount(plan.text);
    const int hideText = typed ? graphemeStart(plan.text, std::max(*typed, 0)) : -1;
    const int hideSub = typed ? graphemeStart(plan.subtext, std::max(*typed - textCount, 0)) : -1;
    const Paragraph measureText(plan.text, plan.font, plan.align, plan.wrapWidth, plan.maxHeight);
    const Paragraph measureSub(plan.subtext, plan.subFont, plan.align, plan.wrapWidth,
                               plan.maxHeight);
    const double w2 = plan.subtext.isEmpty() ? 0 : measureSub.width();
    const double h1 = measureText.height();
    const double h2 = plan.subtext.isEmpty() ? 0 : measureSub.height();
    const double tw = std::min(std::max(measureText.width(), w2), plan.wrapWidth);
    const double width = std::ceil(tw + 2 * m.padX + m.accent + m.barGap);
    const double height = std::ceil(h1 + h2 + m.lineGap + 2 * m.padY);
    if (!(width > 1 && height > 1) || width >= kMaxCardWidth)
        return std::nullopt;
    QImage card = makeTextImage(int(width), int(height));
    if (card.isNull())
        return std::nullopt;
    {
        QPainter painter(&card);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
        drawBackground(painter, plan, card.size());
    }
    QImage textLayer = makeTextImage(int(width), int(height));
    if (textLayer.isNull())
        return std::nullopt;
    {
        QPainter painter(&textLayer);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
        const double x = m.accent + m.padX + m.barGap;
        // Image rows run downwards: a rectangle at canvas height y with height ceil(h)
        // starts at row height − y − ceil(h).
        const double textY = plan.subtext.isEmpty() ? (height - h1) / 2 : m.padY + h2 + m.lineGap;
        painter.setPen(plan.textColor);
        Paragraph(plan.text, plan.font, plan.align, tw, plan.maxHeight, hideText)
            .draw(painter, QPointF(x, height - textY - std::ceil(h1)));
        if (!plan.subtext.isEmpty()) {
            QColor subColor = plan.textColor;
            subColor.setAlphaF(0.78f);
            painter.setPen(subColor);
            Paragraph(plan.subtext, plan.subFont, plan.align, tw, plan.maxHeight, hideSub)
                .draw(painter, QPointF(x, height - m.padY - std::ceil(h2)));
        }
    }
    if (plan.style == TextStyle::title)
        castTitleShadow(card, textLayer, m.s);
    {
        QPainter painter(&card);
        painter.drawImage(0, 0, textLayer);
    }
    return card;
}

const QImage* TextCards::CardCache::find(const Uuid& id, int tag) {
    const auto found = byID_.find(id);
    if (found == byID_.end() || found->second->tag != tag)
        return nullptr;
    entries_.splice(entries_.begin(), entries_, found->second);
    return &found->second->card;
}

void TextCards::CardCache::put(const Uuid& id, int tag, const QImage& card, qsizetype budget) {
    if (const auto found = byID_.find(id); found != byID_.end()) {
        bytes_ -= found->second->card.sizeInBytes();
        entries_.erase(found->second);
        byID_.erase(found);
    }
    entries_.push_front({id, tag, card});
    byID_[id] = entries_.begin();
    bytes_ += card.sizeInBytes();
    // The newest card always stays, however large.
    while (bytes_ > budget && entries_.size() > 1) {
        bytes_ -= entries_.back().card.sizeInBytes();
        byID_.erase(entries_.back().id);
        entries_.pop_back();
    }
}

std::optional<QImage> TextCards::fullCard(const TextSegment& segment) {
    std::lock_guard guard(textCardLock_);
    if (const QImage* found = textCardCache_.find(segment.id, -1))
        return *found;
    auto card = renderTextCard(segment, std::nullopt);
    if (card)
        textCardCache_.put(segment.id, -1, *card, kCardCacheBytes / 2);
    return card;
}

std::optional<QImage> TextCards::textCard(const TextSegment& segment, int typed) {
    std::lock_guard guard(textCardLock_);
    if (const QImage* found = typingCardCache_.find(segment.id, typed))
        return *found;
    auto card = renderTextCard(segment, typed);
    if (card)
        typingCardCache_.put(segment.id, typed, *card, kCardCacheBytes / 2);
    return card;
}

TextCards::CacheUse TextCards::cacheUse() {
    std::lock_guard guard(textCardLock_);
    const CacheUse full = textCardCache_.use();
    const CacheUse typing = typingCardCache_.use();
    return {full.cards + typing.cards, full.bytes + typing.bytes};
}

AnimatedCard TextCards::animate(const QImage& card, const TextAnimationFrame& frame, double u) {
    AnimatedCard out{card, QPointF(0, 0), QTransform(), frame.alpha};
    const double w = card.width(), h = card.height();
    if (frame.clipRise > 0.001) {
        QImage lowered = image::makeColorImage(card.width(), card.height());
        QPainter painter(&lowered);
        painter.drawImage(QPointF(0, frame.clipRise * h), card);
        painter.end();
        out.image = lowered;
    }
    if (frame.reveal < 0.999) {
        // The opaque end of the feathered edge runs from f pixels left of the card to its
        // right edge; everything right of the feather is cut away.
        const double f = std::max(8 * u, 0.12 * w);
        const double e = (w + f) * frame.reveal - f;
        QLinearGradient ramp(QPointF(e, 0), QPointF(e + f, 0));
        ramp.setColorAt(0, Qt::white);
        ramp.setColorAt(1, Qt::transparent);
        QImage revealed = out.image.copy();
        QPainter painter(&revealed);
        painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        painter.fillRect(revealed.rect(), ramp);
        painter.end();
        out.image = revealed;
    }
    if (frame.blur > 0.05) {
        // The card grows a soft fringe: blur on a transparent margin of three sigmas.
        const double sigma = frame.blur * u;
        const int margin = int(std::ceil(3 * sigma));
        QImage padded =
            image::makeColorImage(card.width() + 2 * margin, card.height() + 2 * margin);
        QPainter painter(&padded);
        painter.drawImage(margin, margin, out.image);
        painter.end();
        image::gaussianBlur(padded, sigma);
        out.image = padded;
        out.offset = QPointF(-margin, -margin);
    }
    if (std::abs(frame.scale - 1) > 0.0005 || std::abs(frame.rotation) > 0.0005) {
        // Counter-clockwise on the y-up canvas is clockwise in image rows.
        out.transform.translate(w / 2, h / 2);
        out.transform.rotateRadians(-frame.rotation);
        out.transform.scale(frame.scale, frame.scale);
        out.transform.translate(-w / 2, -h / 2);
    }
    if (std::abs(frame.dx) > 0.01 || std::abs(frame.dy) > 0.01)
        out.transform *= QTransform::fromTranslate(frame.dx * u, -frame.dy * u);
    return out;
}

void TextCards::composite(QImage& picture, const AnimatedCard& card, CanvasPosition origin,
                          int cardHeight) {
    if (card.opacity <= 0)
        return;
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setOpacity(std::min(card.opacity, 1.0));
    const QPointF topLeft(origin.x, picture.height() - origin.y - cardHeight);
    painter.setTransform(card.transform * QTransform::fromTranslate(topLeft.x(), topLeft.y()));
    painter.drawImage(card.offset, card.image);
}

bool TextCards::active(const TextSegment& segment, double t) const {
    return segment.start <= t && t <= segment.end && !segment.text.empty();
}

std::vector<const TextSegment*> TextCards::drawnAt(double t) const {
    // From the top down, so the scan ends once the frame is full; otherwise it reads every
    // segment's times, well under a millisecond for a hundred thousand.
    std::vector<const TextSegment*> drawn;
    for (auto segment = segments_.rbegin();
         segment != segments_.rend() && drawn.size() < kMostTexts; ++segment) {
        if (active(*segment, t))
            drawn.push_back(&*segment);
    }
    std::reverse(drawn.begin(), drawn.end());
    return drawn;
}

void TextCards::drawTexts(QImage& picture, double t) {
    for (const TextSegment* drawn : drawnAt(t)) {
        const TextSegment& segment = *drawn;
        const auto full = fullCard(segment);
        if (!full)
            continue;
        const int characters = characterCount(segment);
        const TextAnimationFrame frame = textFrameAt(segment, t, characters);
        QImage card = *full;
        if (frame.typed < 0.999)
            if (auto typed = textCard(segment, typedCharacters(characters, frame.typed)))
                card = *typed;
        const CanvasPosition origin =
            textOrigin(segment, full->width(), full->height(), canvasW_, canvasH_);
        composite(picture, animate(card, frame, uiScale_), origin, full->height());
    }
}

std::vector<TextCards::TextFrame> TextCards::textFrames(double t) {
    std::vector<TextFrame> frames;
    for (const TextSegment* drawn : drawnAt(t)) {
        const TextSegment& segment = *drawn;
        const auto full = fullCard(segment);
        if (!full)
            continue;
        const CanvasPosition origin =
            textOrigin(segment, full->width(), full->height(), canvasW_, canvasH_);
        frames.push_back(
            {segment.id, {origin.x, origin.y, double(full->width()), double(full->height())}});
    }
    return frames;
}

}  // namespace vm
