// Editing blur regions and texts on the preview: the mapping between the preview and the
// canvas and the blur drag rules as tables, then real presses and drags on the overlays of
// a preview stage over a real model and a recording made at test time, at several sizes,
// paddings and zooms, checked on the frame the composer makes from the result (the region
// lies where the pointer left it), with the undo steps and saves on disk; screenshots of a
// region and a text being edited, light and dark.
#include <gtest/gtest.h>

#include <QDir>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QSettings>
#include <QStyleFactory>

#include <cstdlib>

#include "editor/editor_model.h"
#include "fixtures/edited_recording_test.h"
#include "fixtures/recording_fixture.h"
#include "fixtures/temp_dir.h"
#include "media/video_decoder.h"
#include "models/edit_document.h"
#include "platform/desktop/preferences.h"
#include "render/frame_composer.h"
#include "render/frame_image.h"
#include "support/event_loop.h"
#include "support/picture_difference.h"
#include "support/widget_app.h"
#include "ui/editor/stage/preview_overlays.h"
#include "ui/editor/stage/preview_stage.h"
#include "ui/kit/editor_colors.h"
#include "ui/kit/layer_fade.h"
#include "ui/kit/player_view.h"

namespace vm {
namespace {

using testing::ensureWidgetApplication;
using testing::runEventsUntil;

TEST(PreviewMapping, CanvasAndViewRoundTrip) {
    struct Case {
        double viewW, viewH, canvasW, canvasH;
        double scale, offsetX, offsetY;
    };
    const Case cases[] = {
        {960, 540, 1920, 1080, 0.5, 0, 0},    // same aspect
        {1000, 540, 1920, 1080, 0.5, 20, 0},  // bars left and right
        {960, 700, 1920, 1080, 0.5, 0, 80},   // bars above and below
        {400, 400, 1080, 1920, 400.0 / 1920, 200 - 1080 * 400.0 / 1920 / 2, 0},
        {300, 200, 0, 0, 200, 50, 0},  // a canvas below 1 counts as 1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.viewW << "×" << c.viewH);
        const PreviewMapping m = PreviewMapping::fit(c.viewW, c.viewH, c.canvasW, c.canvasH);
        EXPECT_DOUBLE_EQ(m.scale, c.scale);
        EXPECT_DOUBLE_EQ(m.offsetX, c.offsetX);
        EXPECT_DOUBLE_EQ(m.offsetY, c.offsetY);
        const CanvasRect r{0.1 * c.canvasW, 0.2 * c.canvasH, 0.3 * c.canvasW, 0.25 * c.canvasH};
        const QRectF v = m.toView(r);
        // The rectangle's top in view space is its canvas maxY, flipped.
        const QPointF topLeft = m.toCanvas(v.topLeft());
        const QPointF bottomRight = m.toCanvas(v.bottomRight());
        EXPECT_NEAR(topLeft.x(), r.x, 1e-9);
        EXPECT_NEAR(topLeft.y(), r.maxY(), 1e-9);
        EXPECT_NEAR(bottomRight.x(), r.maxX(), 1e-9);
        EXPECT_NEAR(bottomRight.y(), r.y, 1e-9);
    }
    // One point down on screen is 1/s down on the canvas.
    const PreviewMapping m = PreviewMapping::fit(960, 540, 1920, 1080);
    EXPECT_DOUBLE_EQ(m.toCanvas({100, 101}).y() - m.toCanvas({100, 100}).y(), -2);
}

TEST(BlurDragMode, MovesResizesFlipsAndKeepsSixPixels) {
    const CanvasRect r{100, 50, 200, 80};
    BlurDragMode move{BlurDragMode::Kind::move, Uuid::random()};
    EXPECT_EQ(move.apply(r, {15, -5}), (CanvasRect{115, 45, 200, 80}));
    BlurDragMode miss;
    EXPECT_EQ(miss.apply(r, {15, -5}), r);
    struct Case {
        bool left, right, bottom, top;
        QPointF delta;
        CanvasRect expected;
    };
    const Case cases[] = {
        {false, true, false, false, {30, 99}, {100, 50, 230, 80}},   // right edge only
        {true, false, true, false, {-10, -20}, {90, 30, 210, 100}},  // bottom-left corner
        {false, false, false, true, {0, 25}, {100, 50, 200, 105}},   // top edge up
        {true, false, false, false, {260, 0}, {300, 50, 60, 80}},    // left past right: flips
        {true, false, false, false, {198, 0}, {298, 50, 6, 80}},     // never below 6
        {false, false, true, false, {0, 79}, {100, 129, 200, 6}},    // bottom to 1 px: 6
        {true, true, false, false, {40, 0}, {140, 50, 200, 80}},     // both: shifts sideways
    };
    for (const Case& c : cases) {
        BlurDragMode mode{
            BlurDragMode::Kind::resize, Uuid::random(), c.left, c.right, c.bottom, c.top};
        CanvasRect got = mode.apply(r, c.delta);
        EXPECT_NEAR(got.x, c.expected.x, 1e-9);
        EXPECT_NEAR(got.y, c.expected.y, 1e-9);
        EXPECT_NEAR(got.width, c.expected.width, 1e-9);
        EXPECT_NEAR(got.height, c.expected.height, 1e-9);
    }
}

// Sends one press, moves through `path` and releases at its last point, with the left
// button, at exact (fractional) positions.
void drag(QWidget& w, QPointF from, std::initializer_list<QPointF> path) {
    auto send = [&](QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons held) {
        QMouseEvent event(type, at, w.mapToGlobal(at), button, held, {});
        QApplication::sendEvent(&w, &event);
    };
    send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    QPointF last = from;
    for (QPointF p : path) {
        send(QEvent::MouseMove, p, Qt::NoButton, Qt::LeftButton);
        last = p;
    }
    send(QEvent::MouseButtonRelease, last, Qt::LeftButton, Qt::NoButton);
}

bool isRed(QColor c) {
    return c.red() > 170 && c.green() < 110 && c.blue() < 110;
}

class PreviewOverlaysTest : public testing::EditedRecordingTest<PreviewOverlaysTest> {
  protected:
    void SetUp() override {
        EditedRecordingTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        auto* stage = new PreviewStage(&model_->preview().player());
        host_.reset(stage);
        stage_ = stage;
        texts_ =
            new TextManipulationOverlay(model_->preview(), model_->edits(), stage_->textLayer());
        blurs_ = new BlurManipulationOverlay(model_->preview(), model_->edits(), texts_,
                                             stage_->blurLayer());
        for (QWidget* layer : {stage_->textLayer(), stage_->blurLayer()})
            layer->setAttribute(Qt::WA_TransparentForMouseEvents, false);
        layOut(720, 450);
        stage_->show();
    }

    // Stores `settings` and waits for the preview built from them.
    bool apply(const ComposeSettings& settings) {
        const FrameComposer* before = model_->preview().previewComposer().get();
        model_->edits().editSettings([&](ComposeSettings& s) { s = settings; });
        return runEventsUntil([&] {
            return model_->preview().previewComposer().get() != before &&
                   !model_->preview().isPreparingPreview();
        });
    }
    // A drag on the top overlay, then the wait for the preview built from its result.
    bool dragAndSettle(QPointF from, std::initializer_list<QPointF> path) {
        const FrameComposer* before = model_->preview().previewComposer().get();
        drag(*blurs_, from, path);
        return runEventsUntil([&] {
            return model_->preview().previewComposer().get() != before &&
                   !model_->preview().isPreparingPreview();
        });
    }
    void layOut(int width, int height) {
        stage_->resize(width, height);
        for (QWidget* w : {static_cast<QWidget*>(texts_), static_cast<QWidget*>(blurs_)})
            w->setGeometry(0, 0, width, height);
    }

    // The frame a composer of the model's settings makes at the playhead from a grey
    // recording frame.
    QImage composed() {
        const EventsFile& events = *model_->events();
        std::unique_ptr<FrameComposer> composer =
            FrameComposer::make(events, model_->edits().settings(), std::nullopt);
        QImage source(static_cast<int>(events.meta.pixelWidth),
                      static_cast<int>(events.meta.pixelHeight),
                      QImage::Format_ARGB32_Premultiplied);
        source.fill(QColor(128, 128, 128));
        return composer->compose(source, nullptr, model_->preview().currentTime());
    }
    // The colour of the composed frame under a point of the overlay.
    static QColor at(const QImage& frame, const PreviewMapping& m, QPointF view) {
        QPointF c = m.toCanvas(view);
        return frame.pixelColor(static_cast<int>(c.x()), static_cast<int>(frame.height() - c.y()));
    }

    static BlurRegion redBox(double x, double y, double w, double h) {
        BlurRegion r;
        r.id = Uuid::random();
        r.start = 0;
        r.end = 6;
        r.x = x;
        r.y = y;
        r.width = w;
        r.height = h;
        r.style = RedactStyle::block;
        r.colorHex = "#D64541";
        return r;
    }
    static TextSegment caption(const char* words) {
        TextSegment t;
        t.id = Uuid::random();
        t.start = 0;
        t.end = 6;
        t.text = words;
        t.style = TextStyle::title;
        t.animation = TextAnimation::none;
        return t;
    }

    PreviewStage* stage_ = nullptr;
    TextManipulationOverlay* texts_ = nullptr;
    BlurManipulationOverlay* blurs_ = nullptr;
};

TEST_F(PreviewOverlaysTest, ARegionGoesWhereThePointerLeavesItAtEveryZoomAndPadding) {
    struct Case {
        int viewW, viewH;
        double padding;
        double zoom;  // 0: none
    };
    const Case cases[] = {{720, 450, 0, 0}, {520, 520, 0.08, 2}, {900, 380, 0.15, 1.5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.viewW << "×" << c.viewH << " padding " << c.padding
                                          << " zoom " << c.zoom);
        layOut(c.viewW, c.viewH);
        ComposeSettings settings = model_->edits().settings();
        settings.hideCursor = true;
        settings.paddingFraction = c.padding;
        settings.blurRegions = {redBox(260, 150, 120, 70)};
        settings.zoomSegments.clear();
        if (c.zoom > 0)
            settings.zoomSegments = {{Uuid::random(), 0, 6, c.zoom, 320.0, 185.0}};
        settings.textSegments.clear();
        ASSERT_TRUE(apply(settings));
        model_->preview().seek(3, true);
        ASSERT_TRUE(runEventsUntil([&] { return model_->preview().currentTime() == 3; }));
        const Uuid id = settings.blurRegions[0].id;
        model_->edits().setSelectedBlurID(std::nullopt);

        const PreviewMapping m = blurs_->mapping();
        ASSERT_EQ(model_->preview().blurFrames().size(), 1u);
        const QRectF before = m.toView(model_->preview().blurFrames()[0].rect);
        ASSERT_GT(before.width(), 40);

        // Move: press inside, away from the edges, and drag by (30, 20) points.
        const std::size_t undos = model_->edits().undoCount();
        const QPointF grab = before.center();
        ASSERT_TRUE(dragAndSettle(grab, {grab + QPointF(10, 5), grab + QPointF(30, 20)}));
        EXPECT_EQ(model_->edits().selectedBlurID(), id);
        EXPECT_EQ(model_->edits().undoCount(), undos + 1) << "one snapshot for the drag";
        std::optional<EditDocument> doc = saved();
        ASSERT_TRUE(doc && doc->blurRegions && doc->blurRegions->size() == 1u);
        EXPECT_EQ((*doc->blurRegions)[0], model_->edits().settings().blurRegions[0]);
        const QRectF moved = m.toView(model_->preview().blurFrames()[0].rect);
        EXPECT_NEAR(moved.x(), before.x() + 30, 1.5);
        EXPECT_NEAR(moved.y(), before.y() + 20, 1.5);
        QImage frame = composed();
        EXPECT_TRUE(isRed(at(frame, m, grab + QPointF(30, 20))));
        EXPECT_TRUE(isRed(at(frame, m, moved.bottomRight() - QPointF(3, 3))));
        EXPECT_FALSE(isRed(at(frame, m, before.topLeft() + QPointF(8, 8))))
            << "the region has left its old place";

        // Resize: the selected region's bottom-right corner follows the pointer.
        const QPointF corner = moved.bottomRight() + QPointF(-2, -2);
        ASSERT_TRUE(dragAndSettle(corner, {corner + QPointF(12, 8), corner + QPointF(24, 16)}));
        EXPECT_EQ(model_->edits().undoCount(), undos + 2);
        const QRectF resized = m.toView(model_->preview().blurFrames()[0].rect);
        EXPECT_NEAR(resized.x(), moved.x(), 1.5);
        EXPECT_NEAR(resized.y(), moved.y(), 1.5);
        EXPECT_NEAR(resized.right(), moved.right() + 24, 1.5);
        EXPECT_NEAR(resized.bottom(), moved.bottom() + 16, 1.5);
        frame = composed();
        EXPECT_TRUE(isRed(at(frame, m, resized.bottomRight() - QPointF(4, 4))));
        EXPECT_FALSE(isRed(at(frame, m, resized.bottomRight() + QPointF(4, 4))));
        doc = saved();
        ASSERT_TRUE(doc && doc->blurRegions);
        EXPECT_EQ((*doc->blurRegions)[0], model_->edits().settings().blurRegions[0]);
    }
}

TEST_F(PreviewOverlaysTest, APressGoesToTheTopmostItemUnderIt) {
    ComposeSettings settings = model_->edits().settings();
    settings.hideCursor = true;
    settings.zoomSegments.clear();
    // A title in the middle of the canvas over a large region.
    settings.blurRegions = {redBox(120, 100, 400, 200)};
    settings.textSegments = {caption("Over the blur")};
    ASSERT_TRUE(apply(settings));
    model_->preview().seek(3, true);
    ASSERT_TRUE(runEventsUntil([&] { return model_->preview().currentTime() == 3; }));
    const Uuid blurID = settings.blurRegions[0].id;
    const Uuid textID = settings.textSegments[0].id;
    model_->edits().setSelectedBlurID(blurID);

    const PreviewMapping m = blurs_->mapping();
    std::optional<CanvasRect> card = model_->preview().textFrame(textID);
    ASSERT_TRUE(card.has_value());
    const QRectF cardView = m.toView(*card);
    const QRectF region = m.toView(model_->preview().blurFrames()[0].rect);
    ASSERT_TRUE(region.contains(cardView.center()));

    // A press on the card (inside the selected region, away from its edges) takes the text.
    const std::size_t undos = model_->edits().undoCount();
    const QPointF grabAt = cardView.center() + QPointF(cardView.width() / 4, 0);
    ASSERT_TRUE(dragAndSettle(grabAt, {grabAt + QPointF(20, -10), grabAt + QPointF(40, -30)}));
    EXPECT_EQ(model_->edits().selectedTextID(), textID);
    EXPECT_FALSE(model_->edits().selectedBlurID().has_value());
    EXPECT_EQ(model_->edits().undoCount(), undos + 1);
    EXPECT_EQ(model_->edits().settings().blurRegions, settings.blurRegions) << "the region stays";
    // The grabbed point of the card stays under the pointer.
    std::optional<CanvasRect> after = model_->preview().textFrame(textID);
    ASSERT_TRUE(after.has_value());
    const QRectF afterView = m.toView(*after);
    EXPECT_NEAR(afterView.center().x(), cardView.center().x() + 40, 1.5);
    EXPECT_NEAR(afterView.center().y(), cardView.center().y() - 30, 1.5);
    std::optional<EditDocument> doc = saved();
    ASSERT_TRUE(doc && doc->textSegments && doc->textSegments->size() == 1u);
    EXPECT_TRUE((*doc->textSegments)[0].posX.has_value());
    EXPECT_EQ((*doc->textSegments)[0], model_->edits().settings().textSegments[0]);
    model_->edits().undo();
    EXPECT_EQ(model_->edits().settings().textSegments, settings.textSegments);
    model_->edits().redo();

    // A click on the region away from the card selects the region; it moves nothing, so
    // it takes no undo step.
    const std::size_t before = model_->edits().undoCount();
    const QPointF onRegion = region.topLeft() + QPointF(20, 20);
    drag(*blurs_, onRegion, {});
    EXPECT_EQ(model_->edits().selectedBlurID(), blurID);
    EXPECT_EQ(model_->edits().undoCount(), before);

    // The selected region's edge lies above the card: a press on it resizes the region.
    model_->edits().setSelectedBlurID(blurID);
    const QRectF regionNow = m.toView(model_->preview().blurFrames()[0].rect);
    const QPointF edge(regionNow.right() - 3, regionNow.center().y());
    ASSERT_TRUE(dragAndSettle(edge, {edge + QPointF(-25, 0)}));
    EXPECT_NEAR(m.toView(model_->preview().blurFrames()[0].rect).right(), regionNow.right() - 25,
                1.5);

    // A click on nothing clears the selection; a drag from nothing changes nothing.
    const QPointF empty(4, 4);
    drag(*blurs_, empty, {empty + QPointF(10, 10)});
    EXPECT_EQ(model_->edits().selectedBlurID(), blurID);
    drag(*blurs_, empty, {empty + QPointF(2, 1)});
    EXPECT_FALSE(model_->edits().selectedBlurID().has_value());
    EXPECT_FALSE(model_->edits().selectedTextID().has_value());
}

TEST_F(PreviewOverlaysTest, ClickingACardStoresItsCentreAndSaves) {
    ComposeSettings settings = model_->edits().settings();
    settings.zoomSegments.clear();
    settings.blurRegions.clear();
    settings.textSegments = {caption("Stay")};
    ASSERT_TRUE(apply(settings));
    model_->preview().seek(3, true);
    ASSERT_TRUE(runEventsUntil([&] { return model_->preview().currentTime() == 3; }));
    const Uuid id = settings.textSegments[0].id;
    const PreviewMapping m = texts_->mapping();
    const CanvasRect card = *model_->preview().textFrame(id);
    drag(*blurs_, m.toView(card).center() + QPointF(5, 2), {});
    EXPECT_EQ(model_->edits().selectedTextID(), id);
    std::optional<EditDocument> doc = saved();
    ASSERT_TRUE(doc && doc->textSegments);
    const TextSegment& stored = (*doc->textSegments)[0];
    ASSERT_TRUE(stored.posX && stored.posY);
    EXPECT_NEAR(*stored.posX, card.midX() / model_->preview().previewComposer()->canvasW(), 1e-9);
    EXPECT_NEAR(*stored.posY, 1 - card.midY() / model_->preview().previewComposer()->canvasH(),
                1e-9);
}

// Twenty captions on screen at once (a sentence built up word by word): the preview and
// the export draw every one, and a click on any of them takes it.
TEST_F(PreviewOverlaysTest, TwentyCaptionsAtOnceAreAllDrawnAndEachTakesItsClick) {
    ComposeSettings settings = model_->edits().settings();
    settings.hideCursor = true;
    settings.zoomSegments.clear();
    settings.blurRegions.clear();
    settings.textSegments.clear();
    ASSERT_TRUE(apply(settings));
    model_->preview().seek(3, true);
    PlayerView* player = stage_->playerView();
    ASSERT_TRUE(runEventsUntil(
        [&] { return model_->preview().currentTime() == 3 && !player->frame().isNull(); }));
    const QImage plain = player->frame();

    for (int i = 0; i < 20; ++i) {
        TextSegment t = caption(("W" + std::to_string(i + 1)).c_str());
        t.style = TextStyle::caption;
        t.posX = 0.125 + 0.25 * (i % 4);
        t.posY = 0.1 + 0.2 * (i / 4);
        settings.textSegments.push_back(t);
    }
    ASSERT_TRUE(apply(settings));
    // The mean difference per channel from the picture without texts over a card's inner
    // half: a drawn card's dark background and white words change it by far more than a
    // compressed copy's noise.
    const auto cardDifference = [&](const QImage& frame, const CanvasRect& card) {
        const QRect inner(static_cast<int>(card.x + card.width / 4),
                          static_cast<int>(frame.height() - card.maxY() + card.height / 4),
                          static_cast<int>(card.width / 2), static_cast<int>(card.height / 2));
        double sum = 0;
        for (int y = inner.top(); y <= inner.bottom(); ++y)
            for (int x = inner.left(); x <= inner.right(); ++x) {
                sum +=
                    testing::channelDifferenceSum(frame.pixelColor(x, y), plain.pixelColor(x, y));
            }
        return sum / (3.0 * inner.width() * inner.height());
    };

    // The preview is composed off the main thread: wait until the frame shown holds every card.
    QImage preview;
    ASSERT_TRUE(runEventsUntil([&] {
        preview = player->frame();
        if (preview.size() != plain.size())
            return false;
        for (const TextSegment& t : settings.textSegments) {
            const std::optional<CanvasRect> card = model_->preview().textFrame(t.id);
            if (!card || cardDifference(preview, *card) <= 20)
                return false;
        }
        return true;
    }));

    std::vector<CanvasRect> cards;
    for (const TextSegment& t : settings.textSegments) {
        SCOPED_TRACE(t.text);
        const std::optional<CanvasRect> card = model_->preview().textFrame(t.id);
        ASSERT_TRUE(card.has_value()) << "not drawn in the preview";
        for (const CanvasRect& other : cards)
            ASSERT_FALSE(card->x < other.maxX() && other.x < card->maxX() &&
                         card->y < other.maxY() && other.y < card->maxY());
        cards.push_back(*card);
        ASSERT_EQ(preview.size(), plain.size());
        EXPECT_GT(cardDifference(preview, *card), 20) << "not drawn in the preview";
    }

    const PreviewMapping m = texts_->mapping();
    for (std::size_t i = 0; i < cards.size(); ++i) {
        SCOPED_TRACE(settings.textSegments[i].text);
        model_->edits().setSelectedTextID(std::nullopt);
        drag(*blurs_, m.toView(cards[i]).center(), {});
        EXPECT_EQ(model_->edits().selectedTextID(), settings.textSegments[i].id);
        model_->waitForSaves();
    }

    const std::filesystem::path out = root() / "twenty captions.mp4";
    model_->exporter().setExportFPS(10);
    model_->exporter().exportTo(out);
    ASSERT_TRUE(runEventsUntil([&] { return !model_->exporter().isExporting(); }, 180));
    ASSERT_EQ(model_->notice().statusMessage(), QString("Export finished ✓"));
    auto decoder = media::VideoDecoder::open(out);
    ASSERT_TRUE(decoder) << decoder.error().message;
    auto frame = decoder->frameAt(3);
    ASSERT_TRUE(frame && frame.value());
    const QImage exported =
        imageOfFrame(*frame.value()).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    ASSERT_EQ(exported.size(), plain.size());
    for (std::size_t i = 0; i < cards.size(); ++i) {
        SCOPED_TRACE(settings.textSegments[i].text);
        EXPECT_GT(cardDifference(exported, cards[i]), 20) << "not drawn in the export";
    }
}

TEST_F(PreviewOverlaysTest, Screenshots) {
    ComposeSettings settings = model_->edits().settings();
    settings.zoomSegments.clear();
    settings.hideCursor = true;
    settings.paddingFraction = 0.06;
    BlurRegion blurred = redBox(80, 60, 220, 110);
    blurred.style = RedactStyle::blur;
    blurred.colorHex.reset();
    blurred.strength = 0.8;
    settings.blurRegions = {blurred, redBox(380, 220, 160, 80)};
    settings.textSegments = {caption("Welcome aboard")};
    ASSERT_TRUE(apply(settings));
    model_->preview().seek(3, true);
    ASSERT_TRUE(runEventsUntil([&] { return model_->preview().currentTime() == 3; }));
    layOut(720, 450);
    const QString names[] = {"preview-editing-light.png", "preview-editing-dark.png"};
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        // Light: a region being resized; dark: a text being dragged.
        stage_->setPalette(appearancePalette(dark));
        if (dark) {
            model_->edits().setSelectedBlurID(std::nullopt);
        } else {
            model_->edits().setSelectedBlurID(blurred.id);
        }
        const PreviewMapping m = blurs_->mapping();
        QRectF region = m.toView(model_->preview().blurFrames()[0].rect);
        QRectF card = m.toView(*model_->preview().textFrame(settings.textSegments[0].id));
        QPointF from = dark ? card.center() : region.bottomRight() - QPointF(2, 2);
        QPointF to = from + (dark ? QPointF(-60, 70) : QPointF(40, 24));
        auto send = [&](QEvent::Type type, QPointF p, Qt::MouseButton b, Qt::MouseButtons held) {
            QMouseEvent event(type, p, blurs_->mapToGlobal(p), b, held, {});
            QApplication::sendEvent(blurs_, &event);
        };
        send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        send(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
        ASSERT_TRUE(runEventsUntil([&] {
            return !model_->preview().isPreparingPreview() &&
                   !stage_->playerView()->frame().isNull();
        }));
        testing::runEventsFor(0.3);
        QImage shot = stage_->grab().toImage();
        send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
        if (const char* folder = std::getenv("VELLOMARK_SCREENSHOTS")) {
            QDir().mkpath(folder);
            shot.save(QDir(folder).filePath(names[dark ? 1 : 0]));
        }
        // The accent outline of the highlight is on the picture.
        QColor accent = stage_->palette().color(QPalette::Highlight);
        QRectF highlight = dark ? card.translated(to - from) : region;
        int nearest = 1000;
        for (int dy = -2; dy <= 3; ++dy) {
            QPoint onEdge = QPointF(highlight.center().x(), highlight.top() + dy).toPoint();
            QColor seen = shot.pixelColor(onEdge * shot.devicePixelRatio());
            nearest = std::min(nearest, testing::channelDifferenceSum(seen, accent));
        }
        EXPECT_LT(nearest, 60) << "the accent outline crosses the highlight's top edge";
    }
}

// The blurred still and the "Updating preview…" badge come and go with a fade of 0.3 s;
// a rebuild after the first preview shows only the badge.
TEST(PreviewStageFades, TheStillAndTheBadgeFadeInAndOut) {
    ASSERT_TRUE(ensureWidgetApplication());
    PreviewStage stage(nullptr);
    stage.resize(640, 360);
    stage.show();
    testing::runEventsFor(0.05);
    QWidget* still = stage.findChild<QWidget*>("preparingStill");
    QWidget* badge = stage.findChild<QWidget*>("updatingBadge");
    ASSERT_NE(still, nullptr);
    ASSERT_NE(badge, nullptr);
    auto fade = [](QWidget* layer) { return layer->findChild<LayerFade*>(); };
    auto redAtCentre = [&] {
        const QImage shot = stage.grab().toImage();
        return shot.pixelColor(stage.rect().center() * shot.devicePixelRatio()).red();
    };
    const int without = redAtCentre();
    QImage thumbnail(320, 180, QImage::Format_ARGB32_Premultiplied);
    thumbnail.fill(QColor(230, 40, 30));

    stage.setPreparing(true, false, thumbnail);
    for (QWidget* layer : {still, badge}) {
        EXPECT_TRUE(layer->isVisible());
        EXPECT_LT(fade(layer)->opacity(), 1) << "fades in, no pop";
        EXPECT_EQ(fade(layer)->animation()->duration(), 300);
    }
    ASSERT_TRUE(
        runEventsUntil([&] { return fade(still)->opacity() == 1 && fade(badge)->opacity() == 1; }));
    const int with = redAtCentre();
    EXPECT_GT(with, without + 60);

    // The first preview is ready: both fade out; halfway the still is half there.
    stage.setPreparing(false, true, thumbnail);
    QPropertyAnimation* out = fade(still)->animation();
    out->pause();
    out->setCurrentTime(150);
    EXPECT_GT(fade(still)->opacity(), 0);
    EXPECT_LT(fade(still)->opacity(), 1);
    const int halfway = redAtCentre();
    EXPECT_GT(halfway, without + 5);
    EXPECT_LT(halfway, with - 5);
    out->resume();
    ASSERT_TRUE(runEventsUntil([&] { return !still->isVisible() && !badge->isVisible(); }));
    EXPECT_EQ(redAtCentre(), without);

    // A later rebuild: the badge over the previous preview, no still.
    stage.setPreparing(true, true, thumbnail);
    EXPECT_TRUE(badge->isVisible());
    EXPECT_FALSE(still->isVisible());
}

}  // namespace
}  // namespace vm
