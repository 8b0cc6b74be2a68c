// The text bar's popovers: the animation tiles' loop as a table and their hover rule, then
// the position, style and animation pickers opened from the bar's buttons over a real
// model and a recording made at test time (undo steps and saves on disk), and screenshots
// of the three pickers, light and dark.
#include <gtest/gtest.h>

#include <QDir>
#include <QEnterEvent>
#include <QSettings>
#include <QStyleFactory>
#include <QTest>
#include <QVBoxLayout>

#include <cstdlib>

#include "editor/editor_model.h"
#include "fixtures/edited_recording_test.h"
#include "fixtures/recording_fixture.h"
#include "fixtures/temp_dir.h"
#include "models/edit_document.h"
#include "platform/desktop/preferences.h"
#include "render/text_card_layout.h"
#include "support/event_loop.h"
#include "support/widget_app.h"
#include "support/widget_gestures.h"
#include "ui/editor/inspector/inspector_text.h"
#include "ui/editor/inspector/text_pickers.h"
#include "ui/editor/timeline/text_bar.h"
#include "ui/kit/continuous_slider.h"
#include "ui/kit/editor_colors.h"
#include "ui/kit/popover.h"

namespace vm {
namespace {

using testing::ensureWidgetApplication;
using testing::runEventsUntil;

// Size and opacity show the whole percentage reached, never the next one: cut, not
// rounded, where the two differ; a stored share reads as its own step.
TEST(TextPickers, PercentTextsCutTowardZero) {
    struct Case {
        double value;
        const char* expected;
    };
    const Case cases[] = {
        {1.236, "123%"},  {1.234, "123%"}, {0.995, "99%"}, {0.629, "62%"},
        {1.7999, "179%"}, {0.005, "0%"},   {0.58, "58%"},  {0.62, "62%"},
        {0.29, "29%"},    {1.15, "115%"},  {1.8, "180%"},  {0, "0%"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(percentText(c.value), c.expected);
    }
}

TEST(TextPickers, AnimationTilesLoopTheEntranceThenHold) {
    EXPECT_DOUBLE_EQ(animationPreviewLength(TextAnimation::none), 0);
    EXPECT_DOUBLE_EQ(animationPreviewLength(TextAnimation::fade), 0.4);
    EXPECT_DOUBLE_EQ(animationPreviewLength(TextAnimation::drift), 1.2);
    EXPECT_DOUBLE_EQ(animationPreviewLength(TextAnimation::typewriter), 0.4);
    const TextAnimationFrame settled;
    for (const auto& [animation, name] : json::EnumTable<TextAnimation>::kEntries)
        EXPECT_EQ(animationTileFrame(animation, std::nullopt), settled) << name;
    EXPECT_EQ(animationTileFrame(TextAnimation::none, 0.1), settled);
    // Drift: 1.2 s of entrance, 0.8 s still, again from 2.0 s.
    EXPECT_EQ(animationTileFrame(TextAnimation::drift, 0.3),
              animationFrame(TextAnimation::drift, 0.25));
    EXPECT_NE(animationTileFrame(TextAnimation::drift, 0.3), settled);
    EXPECT_EQ(animationTileFrame(TextAnimation::drift, 1.5), settled);
    EXPECT_NEAR(animationTileFrame(TextAnimation::drift, 2.3).dx,
                animationTileFrame(TextAnimation::drift, 0.3).dx, 1e-6);
    EXPECT_NEAR(animationTileFrame(TextAnimation::drift, 2.3).alpha,
                animationTileFrame(TextAnimation::drift, 0.3).alpha, 1e-6);
    // Typewriter: no letter, then one, then both over 0.4 s.
    auto letters = [](double at) {
        return typedCharacters(2, animationTileFrame(TextAnimation::typewriter, at).typed);
    };
    EXPECT_EQ(letters(0.01), 0);
    EXPECT_EQ(letters(0.3), 1);
    EXPECT_EQ(letters(0.5), 2);
}

TEST(TextPickers, TilesAnimateOnlyWhileHovered) {
    if (!ensureWidgetApplication())
        GTEST_SKIP() << "no widget application";
    std::vector<TextAnimation> picks;
    TextAnimationPicker picker([&](TextAnimation a) { picks.push_back(a); });
    picker.setSelection(TextAnimation::fade);
    picker.show();
    ASSERT_EQ(picker.tiles().size(), 12u);
    for (AnimationTile* tile : picker.tiles()) {
        EXPECT_FALSE(tile->isPlaying());
        EXPECT_EQ(tile->isSelected(), tile->animation() == TextAnimation::fade);
    }
    AnimationTile* drift = picker.tiles()[9];
    ASSERT_EQ(drift->animation(), TextAnimation::drift);
    QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), drift->mapToGlobal(QPointF(10, 10)));
    QApplication::sendEvent(drift, &enter);
    EXPECT_TRUE(drift->isPlaying());
    for (AnimationTile* tile : picker.tiles())
        EXPECT_EQ(tile->isPlaying(), tile == drift);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(drift, &leave);
    EXPECT_FALSE(drift->isPlaying());
    EXPECT_EQ(drift->currentFrame(), TextAnimationFrame{});
    // "None" never moves, even under the pointer.
    AnimationTile* none = picker.tiles()[0];
    QApplication::sendEvent(none, &enter);
    EXPECT_FALSE(none->isPlaying());
    // A click on the chosen tile still hands its animation over.
    picker.tiles()[1]->click();
    drift->click();
    EXPECT_EQ(picks, (std::vector<TextAnimation>{TextAnimation::fade, TextAnimation::drift}));
}

class TextBarPickersTest : public testing::EditedRecordingTest<TextBarPickersTest> {
  protected:
    void SetUp() override {
        EditedRecordingTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        host_ = std::make_unique<QWidget>();
        auto* column = new QVBoxLayout(host_.get());
        column->setContentsMargins(18, 14, 18, 14);
        column->addStretch(1);
        bar_ = new TextBar(model_->edits(), model_->preview());
        column->addWidget(bar_);
        host_->resize(900, 420);
        host_->show();
        model_->preview().seek(1, true);
    }

    std::optional<TextSegment> savedText() {
        std::optional<EditDocument> doc = saved();
        if (!doc || !doc->textSegments || doc->textSegments->empty())
            return std::nullopt;
        return doc->textSegments->front();
    }

    TextBar* bar_ = nullptr;
};

TEST_F(TextBarPickersTest, ThePositionPickerSetsTheAnchorAndRemovesAFreePosition) {
    EXPECT_FALSE(bar_->positionButton()->isVisibleTo(bar_));
    model_->edits().addText(TextStyle::lowerThird);
    ASSERT_TRUE(bar_->positionButton()->isVisibleTo(bar_));
    const Uuid id = *model_->edits().selectedTextID();
    // A free position, as a drag on the preview leaves it.
    model_->preview().moveText(id, {400, 300});
    const ComposeSettings before = model_->edits().settings();
    const std::size_t undos = model_->edits().undoCount();

    bar_->positionButton()->click();
    ASSERT_TRUE(bar_->positionPopover()->isVisible());
    TextPositionPicker* picker = bar_->positionPicker();
    // A lower third without anchor marks the bottom-left cell; the free position does not
    // change that.
    EXPECT_TRUE(picker->cell(TextAnchor::bottomLeft)->isChecked());
    EXPECT_FALSE(picker->cell(TextAnchor::bottom)->isChecked());
    EXPECT_EQ(picker->cell(TextAnchor::topRight)->toolTip(), "topRight");
    // Picking the marked cell still removes the free position, saves and closes.
    picker->cell(TextAnchor::bottomLeft)->click();
    EXPECT_FALSE(bar_->positionPopover()->isVisible());
    std::optional<TextSegment> stored = savedText();
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->anchor, TextAnchor::bottomLeft);
    EXPECT_FALSE(stored->posX.has_value());
    EXPECT_EQ(model_->edits().undoCount(), undos + 1);
    model_->edits().undo();
    EXPECT_EQ(model_->edits().settings(), before);
    model_->edits().redo();
    model_->edits().setSelectedTextID(id);

    // Another anchor: one step, saved.
    bar_->positionButton()->click();
    ASSERT_TRUE(bar_->positionPopover()->isVisible());
    const std::size_t opened = model_->edits().undoCount();
    picker->cell(TextAnchor::topRight)->click();
    stored = savedText();
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->anchor, TextAnchor::topRight);
    EXPECT_EQ(model_->edits().undoCount(), opened + 1) << "the pick is the step, the opening none";
    EXPECT_EQ(bar_->positionButton()->toolTip(), "Position on the video");

    // The current anchor again changes nothing: no step, no save.
    const auto mtime = savedAt();
    bar_->positionButton()->click();
    const std::size_t again = model_->edits().undoCount();
    picker->cell(TextAnchor::topRight)->click();
    EXPECT_EQ(model_->edits().undoCount(), again);
    EXPECT_EQ(savedAt(), mtime);
}

TEST_F(TextBarPickersTest, TheStylePickerShowsRoundedPercentsAndSavesEachChange) {
    model_->edits().addText(TextStyle::lowerThird);
    const Uuid id = *model_->edits().selectedTextID();
    bar_->paintButton()->click();
    ASSERT_TRUE(bar_->stylePopover()->isVisible());
    TextStylePicker* picker = bar_->stylePicker();
    EXPECT_EQ(picker->opacityText(), "58%");
    EXPECT_EQ(picker->sizeText(), "100%");
    EXPECT_EQ(picker->textColor()->color(), QColor(Qt::white));
    EXPECT_EQ(picker->background()->color(), QColor(Qt::black));

    model_->edits().editSettings([](ComposeSettings& settings) {
        settings.textSegments[0].scale = 1.234;
        settings.textSegments[0].textColorHex = "not a colour";
    });
    EXPECT_EQ(picker->sizeText(), "123%");
    EXPECT_EQ(picker->textColor()->color(), QColor(Qt::white));
    model_->edits().editSettings(
        [](ComposeSettings& settings) { settings.textSegments[0].scale = 2.5; });
    EXPECT_EQ(picker->sizeText(), "180%");
    EXPECT_DOUBLE_EQ(picker->sizeSlider()->realValue(), 1.8);

    // A colour choice: one step, saved at once; the same colour again: nothing.
    std::size_t undos = model_->edits().undoCount();
    emit picker->background()->picked(QColor(0x3B, 0x7D, 0xD8));
    std::optional<TextSegment> stored = savedText();
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->bgColorHex, "#3B7DD8");
    EXPECT_EQ(model_->edits().undoCount(), undos + 1);
    const auto mtime = savedAt();
    emit picker->background()->picked(QColor(0x3B, 0x7D, 0xD8));
    EXPECT_EQ(model_->edits().undoCount(), undos + 1);
    EXPECT_EQ(savedAt(), mtime);

    // A drag of the opacity slider: one step, one save, a value within 0 … 1.
    undos = model_->edits().undoCount();
    ContinuousSlider* opacity = picker->opacitySlider();
    const int y = opacity->height() / 2;
    vm::testing::horizontalDrag(*opacity, {opacity->width() / 2, y},
                                {opacity->width() / 2 + 10, opacity->width() / 2 + 20});
    EXPECT_EQ(model_->edits().undoCount(), undos + 1);
    stored = savedText();
    ASSERT_TRUE(stored && stored->bgOpacity);
    EXPECT_GT(*stored->bgOpacity, 0.5);
    EXPECT_LE(*stored->bgOpacity, 1);
    EXPECT_EQ(picker->opacityText(), QString::fromStdString(percentText(*stored->bgOpacity)));

    // Reset keeps the words, the style and the place.
    model_->preview().moveText(id, {300, 200});
    const TextSegment beforeReset = *model_->edits().selectedText();
    picker->resetButton()->click();
    stored = savedText();
    ASSERT_TRUE(stored.has_value());
    EXPECT_FALSE(stored->scale || stored->textColorHex || stored->bgColorHex || stored->bgOpacity);
    EXPECT_EQ(stored->text, beforeReset.text);
    EXPECT_EQ(stored->style, TextStyle::lowerThird);
    EXPECT_EQ(stored->posX, beforeReset.posX);
    EXPECT_TRUE(bar_->stylePopover()->isVisible()) << "the style popover stays open";
    EXPECT_EQ(picker->opacityText(), "58%");
}

TEST_F(TextBarPickersTest, AnAnimationPickIsOneStepAndLeavesThePopoverOpen) {
    model_->edits().addText(TextStyle::caption);
    EXPECT_EQ(bar_->animationButton()->text(), "Fade");
    const ComposeSettings before = model_->edits().settings();
    const std::size_t undos = model_->edits().undoCount();
    bar_->animationButton()->click();
    ASSERT_TRUE(bar_->animationPopover()->isVisible());
    TextAnimationPicker* picker = bar_->animationPicker();
    EXPECT_TRUE(picker->tiles()[1]->isSelected()) << "no animation shows Fade chosen";
    EXPECT_EQ(model_->edits().undoCount(), undos) << "opening takes no step";

    // The current animation changes nothing.
    picker->tiles()[1]->click();
    EXPECT_EQ(model_->edits().undoCount(), undos);

    picker->tiles()[9]->click();  // Drift
    std::optional<TextSegment> stored = savedText();
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->animation, TextAnimation::drift);
    EXPECT_EQ(model_->edits().undoCount(), undos + 1);
    EXPECT_TRUE(bar_->animationPopover()->isVisible());
    EXPECT_TRUE(picker->tiles()[9]->isSelected());
    EXPECT_FALSE(picker->tiles()[1]->isSelected());
    EXPECT_EQ(bar_->animationButton()->text(), "Drift");
    model_->edits().undo();
    EXPECT_EQ(model_->edits().settings(), before);
    // The text going away closes its popover.
    model_->edits().setSelectedTextID(std::nullopt);
    EXPECT_FALSE(bar_->animationPopover()->isVisible());
}

TEST_F(TextBarPickersTest, Screenshots) {
    model_->edits().addText(TextStyle::title);
    const char* folder = std::getenv("VELLOMARK_SCREENSHOTS");
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        host_->setPalette(appearancePalette(dark));
        testing::runEventsFor(0.05);
        struct Shot {
            QAbstractButton* button;
            Popover* popover;
            const char* name;
        };
        const Shot shots[] = {
            {bar_->positionButton(), bar_->positionPopover(), "text-position-picker"},
            {bar_->paintButton(), bar_->stylePopover(), "text-style-picker"},
            {bar_->animationButton(), bar_->animationPopover(), "text-animation-picker"},
        };
        for (const Shot& shot : shots) {
            shot.button->click();
            ASSERT_TRUE(shot.popover->isVisible());
            if (shot.popover == bar_->animationPopover()) {
                // The pointer rests on "Pop": its sample is mid-entrance.
                AnimationTile* pop = bar_->animationPicker()->tiles()[4];
                QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), pop->mapToGlobal(QPointF(5, 5)));
                QApplication::sendEvent(pop, &enter);
                testing::runEventsFor(0.12);
            }
            testing::runEventsFor(0.1);
            QImage image = shot.popover->grab().toImage();
            EXPECT_EQ(isDarkAppearance(shot.popover->palette()), dark);
            if (folder) {
                QDir().mkpath(folder);
                image.save(QDir(folder).filePath(
                    QString("%1-%2.png").arg(shot.name, dark ? "dark" : "light")));
            }
            shot.popover->closeQuietly();
        }
        QImage bar = bar_->grab().toImage();
        if (folder)
            bar.save(
                QDir(folder).filePath(QString("text-bar-%1.png").arg(dark ? "dark" : "light")));
    }
}

}  // namespace
}  // namespace vm
