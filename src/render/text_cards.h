#pragma once

#include <QImage>
#include <QPointF>
#include <QTransform>

#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "base/uuid.h"
#include "models/edit_segments.h"
#include "models/text_animation.h"
#include "render/canvas_rect.h"
#include "render/text_card_layout.h"

namespace vm {

// A card after an animation frame: the card's pixels with the wipe, baseline rise and blur
// already applied (a blurred card is larger than the card: `offset` is where its top-left
// pixel lies relative to the card's own top-left, in image coordinates), then scaled,
// turned and moved by `transform` (card image coordinates, rows downwards) and drawn at
// `opacity`.
struct AnimatedCard {
    QImage image;
    QPointF offset;
    QTransform transform;
    double opacity = 1;
};

// The text segments of one frame composer: each segment's card (its text, subtext and
// background) rendered once and cached for the composer's life, animated in, faded out and
// composited over the frames. Cards are colour images in the imaging layer's format,
// rows from the top; canvas positions have the origin at the lower left, y upwards.
//
// What one frame draws is bounded whatever the edit holds: at most kMostTexts cards, the
// topmost of the active segments (far more than any edit made by hand shows at once), and
// the cards are cached up to kCardCacheBytes (the least recently drawn go first), so a
// composer of many thousand segments neither renders nor keeps them all.
//
// Threads: every member may be called from any number of threads at once. The card caches
// and the rendering that fills them are guarded by one lock (textCardLock); animation and
// compositing run outside it. Drawing text needs a QGuiApplication in the process.
class TextCards {
  public:
    // The most cards one frame draws, however many segments are active at its time.
    static constexpr std::size_t kMostTexts = 256;
    // The most bytes the two card caches hold together; each keeps at least its newest card.
    static constexpr qsizetype kCardCacheBytes = qsizetype{256} << 20;

    // segments: the settings' text segments, in drawing order (later ones on top).
    // canvasW × canvasH: the output canvas in pixels; uiScale = canvasW / 1920.
    TextCards(std::vector<TextSegment> segments, int canvasW, int canvasH);

    // Composites the segments active at source time t (start ≤ t ≤ end, non-empty text)
    // over `picture`, a canvasW × canvasH colour image: the last kMostTexts of them in
    // drawing order, the ones on top. A segment whose card cannot be made is skipped for
    // this frame and tried again on the next.
    void drawTexts(QImage& picture, double t);

    // For every segment drawTexts draws at t whose card can be made, in segment order: its
    // identifier and the full card's rectangle on the canvas, animation ignored. For the
    // editor's hit-testing and dragging.
    struct TextFrame {
        Uuid id;
        CanvasRect frame;
        bool operator==(const TextFrame&) const = default;
    };
    std::vector<TextFrame> textFrames(double t);

    // The segment's whole card, rendered on first use and cached by identifier.
    std::optional<QImage> fullCard(const TextSegment& segment);

    // The segment's card showing only its first `typed` characters (text, then subtext),
    // with the size of the full card; the last count asked for is kept per segment.
    std::optional<QImage> textCard(const TextSegment& segment, int typed);

    // Rasterises one card, uncached. Nothing when its measured size is not above 1 pixel
    // on a side, it would be 16000 pixels wide or more, or no bitmap can be made.
    std::optional<QImage> renderTextCard(const TextSegment& segment,
                                         std::optional<int> typed) const;

    // Applies an animation frame to a card; u is uiScale. The resting frame gives the card
    // itself, unmoved, at full opacity.
    static AnimatedCard animate(const QImage& card, const TextAnimationFrame& frame, double u);

    // Draws an animated card whose (full) card has its lower-left corner at `origin` on the
    // canvas of `picture`; `cardHeight` is the full card's height.
    static void composite(QImage& picture, const AnimatedCard& card, CanvasPosition origin,
                          int cardHeight);

    // The characters (grapheme clusters) of the text plus those of the trimmed subtext.
    static int characterCount(const TextSegment& segment);

    double uiScale() const { return uiScale_; }

    // The cards the caches hold and their bytes.
    struct CacheUse {
        std::size_t cards = 0;
        qsizetype bytes = 0;
    };
    CacheUse cacheUse();

  private:
    // Cards by segment with a tag (the typed count of a partly typed card), one per
    // segment; the least recently used go once the cards hold more than the budget.
    class CardCache {
      public:
        const QImage* find(const Uuid& id, int tag);
        void put(const Uuid& id, int tag, const QImage& card, qsizetype budget);
        CacheUse use() const { return {entries_.size(), bytes_}; }

      private:
        struct Entry {
            Uuid id;
            int tag;
            QImage card;
        };
        std::list<Entry> entries_;  // most recently used first
        std::map<Uuid, std::list<Entry>::iterator> byID_;
        qsizetype bytes_ = 0;
    };

    bool active(const TextSegment& segment, double t) const;
    // The segments drawn at t, in drawing order: the last kMostTexts active ones.
    std::vector<const TextSegment*> drawnAt(double t) const;

    std::vector<TextSegment> segments_;
    int canvasW_;
    int canvasH_;
    double uiScale_;

    std::mutex textCardLock_;
    CardCache textCardCache_;
    CardCache typingCardCache_;
};

}  // namespace vm
