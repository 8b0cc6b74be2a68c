// The inspector column driven with real gestures over an editor model holding a recording
// made at test time: value texts, undo steps and saves per control kind, the rows each
// setting shows, the zoom focus picker and the export panel's states.
#include <gtest/gtest.h>

#include <QAccessible>

#include <QtTest/qtestspontaneevent.h>
#include <QComboBox>
#include <QDir>
#include <QEnterEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QStyleFactory>
#include <QTest>
#include <QToolButton>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <tuple>
#include <typeindex>
#include <typeinfo>

#include "editor/editor_text.h"
#include "editor/model_harness.h"
#include "editor/status_notice.h"
#include "fixtures/temp_dir.h"
#include "models/music_library.h"
#include "platform/desktop/preferences.h"
#include "render/export_preset.h"
#include "render/style_preset.h"
#include "services/thumbnail_store.h"
#include "support/environment_override.h"
#include "support/event_loop.h"
#include "support/widget_app.h"
#include "ui/editor/editor_view.h"
#include "ui/editor/inspector/camera_pickers.h"
#include "ui/editor/inspector/inspector.h"
#include "ui/editor/inspector/inspector_panels.h"
#include "ui/editor/inspector/inspector_text.h"
#include "ui/editor/inspector/settings_toggle.h"
#include "ui/editor/inspector/slider_row.h"
#include "ui/editor/inspector/zoom_focus_picker.h"
#include "ui/kit/continuous_slider.h"
#include "ui/kit/editor_colors.h"
#include "ui/kit/inspector_button.h"
#include "ui/kit/pickers.h"
#include "ui/kit/settings_group.h"
#include "ui/kit/symbols.h"

namespace vm {
namespace {

using testing::ModelHarness;
using testing::runEventsUntil;
using Panel = EditorView::Panel;
using testing::ScriptedVoice;

TEST(InspectorTextTest, ValueTextsCutTowardZero) {
    struct Case {
        std::string text;
        std::string expected;
    };
    const Case cases[] = {
        {pct(0.07, 0, 0.16), "43%"},  // padding 43.75
        {pct(0, 0, 0.16), "0%"},
        {pct(0.16, 0, 0.16), "100%"},
        {pct(0.55, 0.2, 0.85), "53%"},  // spotlight dim 53.8
        {pct(0.7, 0.2, 0.85), "76%"},
        {pct(0.24, 0.12, 0.4), "42%"},  // webcam size 42.86
        {pct(0.3, 0, 1), "30%"},        // music volume
        {pct(0.29, 0, 1), "29%"},       // 28.999… in binary
        {pct(0.58, 0, 1), "58%"},
        {pct(0.999, 0, 1), "99%"},
        {pixelText(7.6), "8 px"},  // webcam border width, rounded
        {pixelText(5), "5 px"},
        {wholeText(12.9), "12"},  // corners
        {wholeText(39.9), "39"},  // background blur
        {levelText(1.8), "1.8×"},
        {levelText(3.0), "3.0×"},
        {exportProgressText(0.999), "Exporting… 99%"},
        {exportProgressText(0.5), "Exporting… 50%"},
        {exportProgressText(0.29), "Exporting… 29%"},
        {exportProgressText(0.576), "Exporting… 57%"},
        {timeRangeText(65.9, 70.2), "01:05 – 01:10"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(c.text, c.expected);
    }
}

TEST(InspectorTextTest, SizeEstimates) {
    EXPECT_EQ(byteString(estimatedExportBytes(2560, 60, false, 60, false)), "~149 MB");
    // A GIF is drawn at most 900 pixels long: a 2560 cap is estimated at 900.
    EXPECT_EQ(byteString(estimatedExportBytes(900, 60, true, 60, false)),
              QString::asprintf("~%.0f MB", 60 * 900.0 * 900 * 9 / 16 * 18 * 0.08 / 1e6));
}

// The editor window with its side column, over a recording made at test time.
class InspectorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(testing::ensureWidgetApplication());
        QApplication::setStyle(QStyleFactory::create("Fusion"));
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString((dir_.path() / "data").string()));
        testing::RecordingSpec spec = ModelHarness::defaultSpec();
        if (withCamera_) {
            spec.camera = testing::cameraSpec(spec.capture.duration);
        }
        ASSERT_TRUE(testing::makeRecordingFolder(dir_.path() / "inspector", spec));
        session_ = RecordingSession{dir_.path() / "inspector"};
        preferences_ = std::make_unique<Preferences>(std::make_unique<QSettings>(
            QString::fromStdString((dir_.path() / "prefs.ini").string()), QSettings::IniFormat));
        model_ = std::make_unique<EditorModel>(*preferences_, [this](EditorModel&) {
            auto voice = std::make_unique<ScriptedVoice>();
            voice_ = voice.get();
            return voice;
        });
        view_ = std::make_unique<EditorView>(*preferences_, *model_, thumbnails_);
        InspectorHooks& hooks = view_->inspectorHooks();
        hooks.startExport = [this] { ++exportRequests_; };
        hooks.chooseImage = [this] { return nextImage_; };
        hooks.chooseMusic = [] { return QString(); };
        hooks.share = [this](const std::filesystem::path& file) { shared_.push_back(file); };
        model().exporter().setRevealHandler(
            [this](const std::filesystem::path& file) { revealed_.push_back(file); });
        view_->resize(1280, 3200);
        view_->show();
        view_->setEditingSession(session_);
        ASSERT_TRUE(runEventsUntil(
            [&] {
                return !model().preview().isPreparingPreview() &&
                       model().preview().outputDuration() > 0;
            },
            60));
        forgetSave();
    }
    void TearDown() override {
        view_.reset();
        model_.reset();
        testing::runEventsFor(0.05);
    }

    EditorModel& model() { return view_->model(); }
    QWidget* card(Panel panel) const { return view_->panelSlot(panel); }
    std::filesystem::path editFile() const { return session_.folderURL / "edit.json"; }

    // Removes "edit.json", so saved() says whether a later action saved.
    void forgetSave() {
        model().waitForSaves();
        std::filesystem::remove(editFile());
    }
    bool saved() {
        model().waitForSaves();
        return std::filesystem::exists(editFile());
    }

    template <class T>
    T* find(Panel panel, const QString& name) {
        for (T* widget : card(panel)->findChildren<T*>()) {
            if (widget->accessibleName() == name || widget->property("text").toString() == name) {
                return widget;
            }
        }
        ADD_FAILURE() << "no control " << name.toStdString();
        return nullptr;
    }
    template <class T>
    T* panel(Panel which) {
        return card(which)->findChild<T*>();
    }

    static void drag(QWidget* widget, QPoint from, QPoint to) {
        QTest::mousePress(widget, Qt::LeftButton, {}, from);
        for (int step = 1; step <= 4; ++step) {
            QTest::mouseMove(widget, from + (to - from) * step / 4);
        }
        QTest::mouseRelease(widget, Qt::LeftButton, {}, to);
    }

    bool withCamera_ = false;
    testing::TempDir dir_;
    RecordingSession session_;
    std::unique_ptr<Preferences> preferences_;
    std::unique_ptr<EditorModel> model_;
    ThumbnailStore thumbnails_;
    std::unique_ptr<EditorView> view_;
    ScriptedVoice* voice_ = nullptr;
    int exportRequests_ = 0;
    QString nextImage_;
    std::vector<std::filesystem::path> shared_;
    std::vector<std::filesystem::path> revealed_;
};

TEST_F(InspectorTest, UndoStepsAndSavesPerControlKind) {
    // A slider drag: every value written, one snapshot, one save.
    auto* padding = find<SliderRow>(Panel::layout, "Padding");
    ASSERT_TRUE(padding);
    std::size_t undo = model().edits().undoCount();
    double before = model().edits().settings().paddingFraction;
    ContinuousSlider* slider = padding->slider();
    drag(slider, QPoint(slider->width() / 2, 8), QPoint(slider->width() - 4, 8));
    EXPECT_GT(model().edits().settings().paddingFraction, before);
    EXPECT_EQ(model().edits().undoCount(), undo + 1);
    EXPECT_TRUE(saved());
    model().edits().undo();
    EXPECT_EQ(model().edits().settings().paddingFraction, before);

    // Re-selecting the value that is set: nothing.
    forgetSave();
    auto* aspect = find<SegmentedPicker>(Panel::layout, "Aspect");
    undo = model().edits().undoCount();
    QTest::mouseClick(aspect, Qt::LeftButton, {}, aspect->segmentRect(0).center());
    EXPECT_EQ(model().edits().undoCount(), undo);
    EXPECT_FALSE(saved());
    // A new value: one snapshot and a save at once.
    QTest::mouseClick(aspect, Qt::LeftButton, {}, aspect->segmentRect(2).center());
    EXPECT_EQ(model().edits().settings().aspect, CanvasAspect::vertical);
    EXPECT_EQ(model().edits().undoCount(), undo + 1);
    EXPECT_TRUE(saved());

    // A toggle flip.
    forgetSave();
    auto* shadow = find<SettingsToggle>(Panel::layout, "Shadow");
    bool wasShadow = model().edits().settings().shadow;
    undo = model().edits().undoCount();
    QTest::mouseClick(shadow, Qt::LeftButton);
    EXPECT_EQ(model().edits().settings().shadow, !wasShadow);
    EXPECT_EQ(model().edits().undoCount(), undo + 1);
    EXPECT_TRUE(saved());

    // An export preset that changes the edit's resolution cap: one step, saved.
    forgetSave();
    undo = model().edits().undoCount();
    auto* fast = find<PillButton>(Panel::exportSettings, "Fast");
    QTest::mouseClick(fast, Qt::LeftButton);
    EXPECT_EQ(model().edits().settings().resolutionCap, 1920);
    EXPECT_EQ(model().exporter().exportFPS(), 30);
    EXPECT_EQ(model().edits().undoCount(), undo + 1);
    EXPECT_TRUE(saved());
    EXPECT_TRUE(fast->isSelected());
    EXPECT_EQ(model().notice().statusMessage(), QString("Fast preset — 1080p · 30"));

    // A style card: the model's own snapshot and save.
    undo = model().edits().undoCount();
    QTest::mouseClick(find<StyleCard>(Panel::style, "Focus"), Qt::LeftButton);
    EXPECT_EQ(model().edits().settings().background, BackgroundChoice::solid("black"));
    EXPECT_EQ(model().edits().undoCount(), undo + 1);
    EXPECT_TRUE(saved());
    EXPECT_EQ(model().notice().statusMessage(), QString("Focus style"));
}

TEST_F(InspectorTest, BackgroundPillsSwatchesAndBlur) {
    auto* panel = this->panel<BackgroundPanel>(Panel::background);
    auto* blur = find<SliderRow>(Panel::background, "Blur");
    struct Case {
        const char* pill;
        BackgroundChoice expected;
        bool blurShown;
    };
    const Case cases[] = {
        {"None", BackgroundChoice::none(), false},
        {"Gradient", BackgroundChoice::gradient("midnight"), false},
        {"Color", BackgroundChoice::solid("black"), false},
        {"Motion", BackgroundChoice::animated("nebula"), false},
        {"Wallpaper", BackgroundChoice::wallpaper(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pill);
        QTest::mouseClick(find<PillButton>(Panel::background, c.pill), Qt::LeftButton);
        EXPECT_EQ(model().edits().settings().background, c.expected);
        EXPECT_EQ(blur->isVisibleTo(panel), c.blurShown);
        std::size_t undo = model().edits().undoCount();
        QTest::mouseClick(find<PillButton>(Panel::background, c.pill), Qt::LeftButton);
        EXPECT_EQ(model().edits().undoCount(), undo);  // the same kind again changes nothing
    }
    // A swatch of another gradient.
    QTest::mouseClick(find<PillButton>(Panel::background, "Gradient"), Qt::LeftButton);
    auto* ocean = find<SwatchButton>(Panel::background, "Ocean");
    QTest::mouseClick(ocean, Qt::LeftButton);
    EXPECT_EQ(model().edits().settings().background, BackgroundChoice::gradient("ocean"));
    EXPECT_TRUE(ocean->isSelected());
    // Image: a cancelled chooser changes nothing; a chosen file is stored by its path.
    std::size_t undo = model().edits().undoCount();
    QTest::mouseClick(find<PillButton>(Panel::background, "Image"), Qt::LeftButton);
    EXPECT_EQ(model().edits().undoCount(), undo);
    nextImage_ = QString::fromStdString((session_.folderURL / "picture.png").string());
    QTest::mouseClick(find<PillButton>(Panel::background, "Image"), Qt::LeftButton);
    EXPECT_EQ(model().edits().settings().background,
              BackgroundChoice::image(nextImage_.toStdString()));
    EXPECT_EQ(panel->backgroundKind(), 5);
    EXPECT_TRUE(blur->isVisibleTo(panel));
    QTest::mouseClick(find<PillButton>(Panel::background, "Image"), Qt::LeftButton);
    EXPECT_EQ(model().edits().undoCount(), undo + 1);  // the same file again adds nothing
}

// Under the pointer a style card grows by 3 % over 0.25 s and a swatch by 5 % over 0.12 s,
// eased out; leaving shrinks them from wherever the growth stands.
TEST_F(InspectorTest, StyleCardsAndSwatchesGrowToTheirHoverSize) {
    QTest::mouseClick(find<PillButton>(Panel::background, "Gradient"), Qt::LeftButton);
    struct Case {
        InspectorButton* button;
        double hoverScale;
        int milliseconds;
    };
    for (const Case& c : {Case{find<StyleCard>(Panel::style, "Focus"), 1.03, 250},
                          Case{find<SwatchButton>(Panel::background, "Ocean"), 1.05, 120}}) {
        ASSERT_NE(c.button, nullptr);
        SCOPED_TRACE(c.button->accessibleName().toStdString());
        auto* growth = c.button->findChild<QVariantAnimation*>();
        ASSERT_NE(growth, nullptr);
        EXPECT_EQ(c.button->shownScale(), 1);
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QApplication::sendEvent(c.button, &enter);
        EXPECT_EQ(c.button->shownScale(), 1) << "no jump";
        EXPECT_EQ(growth->duration(), c.milliseconds);
        growth->pause();
        growth->setCurrentTime(c.milliseconds / 2);
        const double halfway = c.button->shownScale();
        EXPECT_GT(halfway, 1 + (c.hoverScale - 1) / 2) << "eased out: past the middle";
        EXPECT_LT(halfway, c.hoverScale);
        growth->resume();
        ASSERT_TRUE(runEventsUntil([&] { return growth->state() == QAbstractAnimation::Stopped; }));
        EXPECT_DOUBLE_EQ(c.button->shownScale(), c.hoverScale);

        // Leaving halfway back in, then re-entering: each starts where the last stood.
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(c.button, &leave);
        growth->pause();
        growth->setCurrentTime(c.milliseconds / 2);
        const double shrinking = c.button->shownScale();
        EXPECT_LT(shrinking, c.hoverScale);
        EXPECT_GT(shrinking, 1);
        QApplication::sendEvent(c.button, &enter);
        EXPECT_DOUBLE_EQ(c.button->shownScale(), shrinking);
        ASSERT_TRUE(runEventsUntil([&] { return growth->state() == QAbstractAnimation::Stopped; }));
        EXPECT_DOUBLE_EQ(c.button->shownScale(), c.hoverScale);
        QApplication::sendEvent(c.button, &leave);
        ASSERT_TRUE(runEventsUntil([&] { return growth->state() == QAbstractAnimation::Stopped; }));
        EXPECT_DOUBLE_EQ(c.button->shownScale(), 1);
    }
}

TEST_F(InspectorTest, LayoutIsInertWithoutABackground) {
    model().edits().setSetting(&ComposeSettings::background, BackgroundChoice::none());
    auto* layout = card(Panel::layout);
    auto* aspect = find<SegmentedPicker>(Panel::layout, "Aspect");
    EXPECT_FALSE(aspect->isEnabled());
    EXPECT_FALSE(find<SliderRow>(Panel::layout, "Padding")->isEnabled());
    EXPECT_TRUE(find<MenuPicker>(Panel::layout, "Window frame")->isEnabled());
    QLabel* caption = nullptr;
    for (QLabel* label : layout->findChildren<QLabel*>()) {
        if (label->text().startsWith("Background is None")) {
            caption = label;
        }
    }
    ASSERT_TRUE(caption);
    EXPECT_TRUE(caption->isVisibleTo(layout));
    std::size_t undo = model().edits().undoCount();
    QTest::mouseClick(aspect, Qt::LeftButton, {}, aspect->segmentRect(3).center());
    EXPECT_EQ(model().edits().undoCount(), undo);
    model().edits().setSetting(&ComposeSettings::background, BackgroundChoice::gradient("aurora"));
    EXPECT_TRUE(aspect->isEnabled());
    EXPECT_FALSE(caption->isVisibleTo(layout));
}

// A screen reader reads each segment of a segmented picker as a choice and presses it as
// a click does.
TEST_F(InspectorTest, SegmentsAreChoicesToAssistiveTechnology) {
    auto* aspect = find<SegmentedPicker>(Panel::layout, "Aspect");
    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(aspect);
    ASSERT_TRUE(read);
    ASSERT_EQ(read->childCount(), 5);
    QStringList names;
    for (int i = 0; i < read->childCount(); ++i) {
        EXPECT_EQ(read->child(i)->role(), QAccessible::RadioButton);
        const QRect local = aspect->segmentRect(i);
        EXPECT_EQ(read->child(i)->rect(),
                  QRect(aspect->mapToGlobal(local.topLeft()), local.size()));
        names << read->child(i)->text(QAccessible::Name);
    }
    EXPECT_EQ(names, (QStringList{"Auto", "16:9", "9:16", "1:1", "4:3"}));
    std::size_t undo = model().edits().undoCount();
    read->child(2)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(model().edits().settings().aspect, CanvasAspect::vertical);
    EXPECT_EQ(model().edits().undoCount(), undo + 1);
    EXPECT_TRUE(read->child(2)->state().checked);
    EXPECT_FALSE(read->child(0)->state().checked);
}

TEST_F(InspectorTest, PanelsThatDoNotApplyAreLeftOut) {
    EXPECT_TRUE(card(Panel::cursor)->isVisibleTo(view_.get()));   // clicks recorded
    EXPECT_FALSE(card(Panel::camera)->isVisibleTo(view_.get()));  // no camera.mov
}

class InspectorCameraTest : public InspectorTest {
  protected:
    InspectorCameraTest() { withCamera_ = true; }
};

TEST_F(InspectorCameraTest, CursorAndCameraRowsFollowTheirSwitches) {
    auto* cursor = card(Panel::cursor);
    EXPECT_TRUE(card(Panel::camera)->isVisibleTo(view_.get()));
    auto* size = find<SliderRow>(Panel::cursor, "Size");
    auto* dim = find<SliderRow>(Panel::cursor, "Dim");
    EXPECT_EQ(size->valueText(), "1.0×");
    QTest::mouseClick(find<SettingsToggle>(Panel::cursor, "Hide cursor"), Qt::LeftButton);
    EXPECT_FALSE(size->isVisibleTo(cursor));
    model().edits().undo();
    EXPECT_TRUE(size->isVisibleTo(cursor));
    EXPECT_FALSE(model().edits().settings().hideCursor);
    QTest::mouseClick(find<SettingsToggle>(Panel::cursor, "Spotlight cursor"), Qt::LeftButton);
    EXPECT_TRUE(dim->isVisibleTo(cursor));
    EXPECT_EQ(dim->valueText(), "53%");
    QTest::mouseClick(find<SettingsToggle>(Panel::cursor, "Highlight cursor"), Qt::LeftButton);
    EXPECT_TRUE(model().edits().settings().cursorHalo);

    auto* camera = card(Panel::camera);
    auto* width = find<SliderRow>(Panel::camera, "Width");
    auto* scene = find<MenuPicker>(Panel::camera, "Scene");
    EXPECT_EQ(width->valueText(), "5 px");
    EXPECT_EQ(find<SliderRow>(Panel::camera, "Size")->valueText(), "42%");
    QTest::mouseClick(find<RimSwatch>(Panel::camera, "None"), Qt::LeftButton);
    EXPECT_EQ(model().edits().settings().cameraBorder, CameraBorder::none);
    EXPECT_FALSE(width->isVisibleTo(camera));
    auto* backdrop = find<SegmentedPicker>(Panel::camera, "Background");
    EXPECT_FALSE(scene->isVisibleTo(camera));
    QTest::mouseClick(backdrop, Qt::LeftButton, {}, backdrop->segmentRect(2).center());
    EXPECT_TRUE(scene->isVisibleTo(camera));
    EXPECT_EQ(scene->combo()->currentText(), "Midnight");
    std::size_t undo = model().edits().undoCount();
    QTest::mouseClick(find<CameraShapeTile>(Panel::camera, "Pebble"), Qt::LeftButton);
    QTest::mouseClick(find<CameraShapeTile>(Panel::camera, "Pebble"), Qt::LeftButton);
    EXPECT_EQ(model().edits().settings().cameraShape, CameraShape::pebble);
    EXPECT_EQ(model().edits().undoCount(), undo + 1);
    QTest::mouseClick(find<SettingsToggle>(Panel::camera, "Show webcam"), Qt::LeftButton);
    EXPECT_FALSE(find<MenuPicker>(Panel::camera, "Position")->isVisibleTo(camera));
}

TEST_F(InspectorCameraTest, CameraPickersTakeOneStepPerNewValueAndNoneForTheCurrent) {
    auto* shapes = card(Panel::camera)->findChild<CameraShapePicker*>();
    auto* borders = card(Panel::camera)->findChild<CameraBorderPicker*>();
    ASSERT_TRUE(shapes && borders);
    ASSERT_EQ(shapes->tiles().size(), 5u);
    ASSERT_EQ(borders->swatches().size(), 8u);
    EXPECT_TRUE(
        shapes->tiles()[static_cast<int>(model().edits().settings().cameraShape)]->isSelected());
    // The five shape tiles share the row's width.
    for (CameraShapeTile* tile : shapes->tiles())
        EXPECT_NEAR(tile->width(), shapes->tiles()[0]->width(), 1);

    for (RimSwatch* swatch : borders->swatches()) {
        SCOPED_TRACE(swatch->toolTip().toStdString());
        const bool current = swatch->border() == model().edits().settings().cameraBorder;
        const std::size_t undo = model().edits().undoCount();
        forgetSave();
        QTest::mouseClick(swatch, Qt::LeftButton, {}, swatch->rect().center());
        EXPECT_EQ(model().edits().settings().cameraBorder, swatch->border());
        EXPECT_EQ(model().edits().undoCount(), undo + (current ? 0 : 1));
        EXPECT_EQ(saved(), !current);
        EXPECT_TRUE(swatch->isSelected());
    }
    // A click outside a swatch's disc (its corner) is no click.
    RimSwatch* none = borders->swatches()[0];
    QTest::mouseClick(none, Qt::LeftButton, {}, QPoint(1, 1));
    EXPECT_EQ(model().edits().settings().cameraBorder, CameraBorder::candy);

    // A swatch grows while the pointer rests on it and shrinks back when it leaves.
    QEnterEvent enter(QPointF(15, 15), QPointF(15, 15), none->mapToGlobal(QPointF(15, 15)));
    QApplication::sendEvent(none, &enter);
    EXPECT_TRUE(runEventsUntil([&] { return none->scale() > 1.079; }));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(none, &leave);
    EXPECT_TRUE(runEventsUntil([&] { return none->scale() < 1.0001; }));
}

TEST_F(InspectorTest, ZoomPanelEditsTheSelectedZoom) {
    auto* zoom = panel<ZoomPanel>(Panel::zoom);
    ASSERT_FALSE(model().edits().settings().zoomSegments.empty());
    ZoomFocusPicker* picker = zoom->focusPicker();
    EXPECT_FALSE(picker->isVisibleTo(zoom));
    model().edits().setSelectedSegmentID(model().edits().settings().zoomSegments.front().id);
    QApplication::processEvents();
    ASSERT_TRUE(picker->isVisibleTo(zoom));
    EXPECT_EQ(picker->hintText(), "Follows the cursor — drag to pin a spot");
    EXPECT_TRUE(runEventsUntil([&] { return !model().edits().focusFrame().isNull(); }, 20));

    // A drag on the picture: one undo step, one save, the focus clamped into its band.
    forgetSave();
    std::size_t undo = model().edits().undoCount();
    QRect picture = picker->pictureRect();
    drag(picker, picture.center(), QPoint(picture.right() + 40, picture.top() - 20));
    ASSERT_TRUE(model().edits().selectedTargetNorm());
    double scale = model().edits().selectedSegment()->scale;
    EXPECT_NEAR(model().edits().selectedTargetNorm()->x(), 1 - 0.5 / scale, 1e-9);
    EXPECT_NEAR(model().edits().selectedTargetNorm()->y(), 0.5 / scale, 1e-9);
    EXPECT_EQ(model().edits().undoCount(), undo + 1);
    EXPECT_TRUE(saved());
    EXPECT_TRUE(picker->resetButton()->isVisibleTo(picker));
    EXPECT_EQ(picker->resetButton()->text(), "Auto");
    QTest::mouseClick(picker->resetButton(), Qt::LeftButton);
    EXPECT_FALSE(model().edits().selectedTargetNorm());

    QTest::mouseClick(find<QPushButton>(Panel::zoom, "Delete zoom"), Qt::LeftButton);
    EXPECT_FALSE(picker->isVisibleTo(zoom));
}

TEST(ZoomFocusPickerTest, ClampsAndReportsOneGesture) {
    ASSERT_TRUE(testing::ensureWidgetApplication());
    std::vector<std::string> calls;
    std::vector<QPointF> points;
    ZoomFocusPicker picker({[&] { calls.push_back("begin"); },
                            [&](QPointF p) {
                                calls.push_back("change");
                                points.push_back(p);
                            },
                            [&] { calls.push_back("commit"); }, [&] { calls.push_back("reset"); }});
    picker.resize(300, picker.heightForWidth(300));
    picker.setState({QImage(), 16.0 / 9.0, 2.0, QPointF(0.9, 0.1), false});
    EXPECT_NEAR(picker.center().x(), 0.75, 1e-12);
    EXPECT_NEAR(picker.center().y(), 0.25, 1e-12);
    EXPECT_EQ(picker.resetButton()->text(), "Center");
    picker.setState({QImage(), 16.0 / 9.0, 1.0, std::nullopt, false});
    EXPECT_EQ(picker.center(), QPointF(0.5, 0.5));
    EXPECT_EQ(picker.hintText(), "Drag to choose where it zooms in");
    EXPECT_EQ(picker.pictureRect().height(), 169);
    // A click is a gesture without movement.
    QTest::mouseClick(&picker, Qt::LeftButton, {}, QPoint(150, 84));
    EXPECT_EQ(calls, (std::vector<std::string>{"begin", "change", "commit"}));
    double lo = 0.5 / 1.01;
    EXPECT_GE(points.back().x(), lo);
    EXPECT_LE(points.back().x(), 1 - lo);
}

TEST_F(InspectorTest, ExportPanelStates) {
    auto* panel = card(Panel::exportSettings);
    auto* resolution = find<MenuPicker>(Panel::exportSettings, "Resolution");
    EXPECT_EQ(resolution->combo()->currentText(), "1440p");
    EXPECT_TRUE(find<PillButton>(Panel::exportSettings, "Standard")->isSelected());
    auto* button = find<QPushButton>(Panel::exportSettings, "Export MP4");
    auto* format = find<SegmentedPicker>(Panel::exportSettings, "Format");
    QTest::mouseClick(format, Qt::LeftButton, {}, format->segmentRect(1).center());
    EXPECT_EQ(button->text(), "Export GIF");
    EXPECT_FALSE(find<MenuPicker>(Panel::exportSettings, "Codec")->isVisibleTo(panel));
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(exportRequests_, 1);

    // Square: a cap none of the items carries.
    QTest::mouseClick(find<PillButton>(Panel::exportSettings, "Square"), Qt::LeftButton);
    EXPECT_EQ(resolution->combo()->currentIndex(), -1);
    std::size_t undo = model().edits().undoCount();
    resolution->combo()->activated(0);
    EXPECT_FALSE(model().edits().settings().resolutionCap);
    EXPECT_EQ(model().edits().undoCount(), undo + 1);
    resolution->combo()->activated(0);
    EXPECT_EQ(model().edits().undoCount(), undo + 1);

    // A running export shows its progress and a Cancel that stops it, also while preparing.
    QTest::mouseClick(format, Qt::LeftButton, {}, format->segmentRect(0).center());
    auto out = dir_.path() / "out.mp4";
    model().exporter().exportTo(out);
    ASSERT_TRUE(model().exporter().isExporting());
    EXPECT_FALSE(button->isVisibleTo(panel));
    EXPECT_EQ(panel->findChild<QLabel*>("progressLabel")->text(), "Exporting… 0%");
    QTest::mouseClick(find<QPushButton>(Panel::exportSettings, "Cancel"), Qt::LeftButton);
    ASSERT_TRUE(runEventsUntil([&] { return !model().exporter().isExporting(); }, 60));
    EXPECT_EQ(model().notice().statusMessage(), QString("Export cancelled."));
    EXPECT_FALSE(find<QPushButton>(Panel::exportSettings, "Reveal")->isVisibleTo(panel));

    model().exporter().exportTo(out);
    ASSERT_TRUE(runEventsUntil([&] { return !model().exporter().isExporting(); }, 120));
    ASSERT_EQ(model().exporter().lastExportURL(), out);
    revealed_.clear();
    QTest::mouseClick(find<QPushButton>(Panel::exportSettings, "Reveal"), Qt::LeftButton);
    EXPECT_EQ(revealed_, std::vector{out});
    QTest::mouseClick(find<QPushButton>(Panel::exportSettings, "Share"), Qt::LeftButton);
    EXPECT_EQ(shared_, std::vector{out});
}

TEST_F(InspectorTest, MusicRowsFollowTheChosenTrack) {
    auto* music = card(Panel::music);
    auto* volume = find<SliderRow>(Panel::music, "Volume");
    EXPECT_FALSE(volume->isVisibleTo(music));
    ASSERT_FALSE(MusicLibrary::tracks().empty());
    const MusicTrack& track = MusicLibrary::tracks().front();
    auto* menuButton = find<QToolButton>(Panel::music, "Choose a track…");
    std::size_t undo = model().edits().undoCount();
    QMenu* menu = menuButton->menu();
    emit menu->aboutToShow();
    ASSERT_EQ(menu->actions().size(), static_cast<qsizetype>(MusicLibrary::tracks().size()));
    menu->actions().front()->trigger();
    EXPECT_EQ(model().edits().musicURL(), track.url);
    EXPECT_EQ(model().notice().statusMessage(), "Music: " + QString::fromStdString(track.title));
    EXPECT_EQ(model().edits().undoCount(), undo);  // music is no part of undo
    EXPECT_TRUE(saved());
    EXPECT_TRUE(volume->isVisibleTo(music));
    EXPECT_EQ(volume->valueText(), "30%");
    EXPECT_EQ(menuButton->text(), "Change track…");
    emit menu->aboutToShow();
    EXPECT_TRUE(menu->actions().front()->isChecked());
    QTest::mouseClick(find<QPushButton>(Panel::music, "Remove"), Qt::LeftButton);
    EXPECT_FALSE(model().edits().musicURL());
    EXPECT_FALSE(volume->isVisibleTo(music));
}

// With no icon theme on the display, every header and button symbol is still drawn.
TEST_F(InspectorTest, SectionHeadersAndButtonsShowTheirSymbolsWithoutAnIconTheme) {
    ASSERT_FALSE(QIcon::hasThemeIcon("user-trash"));
    std::vector<SectionHeader*> headers;
    for (QWidget* widget : view_->findChildren<QWidget*>()) {
        if (auto* header = dynamic_cast<SectionHeader*>(widget))
            headers.push_back(header);
    }
    ASSERT_GE(headers.size(), 8u);
    for (SectionHeader* header : headers) {
        SCOPED_TRACE(header->accessibleName().toStdString());
        ASSERT_NE(findSymbol(header->symbol().toStdString()), nullptr);
        // The symbol's box, left of the title, holds the accent's hue.
        const QImage shot = header->grab().toImage();
        const QColor accent = header->palette().color(QPalette::Highlight);
        int tinted = 0;
        for (int x = 0; x < 14 * shot.devicePixelRatio(); ++x)
            for (int y = 0; y < shot.height(); ++y) {
                const QColor seen = shot.pixelColor(x, y);
                tinted +=
                    std::abs(seen.hsvHue() - accent.hsvHue()) < 12 && seen.hsvSaturation() > 80;
            }
        EXPECT_GT(tinted, 4);
    }
    std::vector<QAbstractButton*> buttons{
        view_->findChild<QPushButton*>("deleteZoom"),
        view_->findChild<QPushButton*>("addOwnMusic"),
        find<QToolButton>(Panel::music, "Choose a track…"),
    };
    for (QPushButton* button : card(Panel::music)->findChildren<QPushButton*>()) {
        if (button->text() == "Music credits")
            buttons.push_back(button);
    }
    ASSERT_EQ(buttons.size(), 4u);
    for (QAbstractButton* button : buttons) {
        ASSERT_NE(button, nullptr);
        SCOPED_TRACE(button->text().toStdString());
        const QImage icon = button->icon().pixmap(16, 16).toImage();
        int inked = 0;
        for (int x = 0; x < icon.width(); ++x)
            for (int y = 0; y < icon.height(); ++y)
                inked += qAlpha(icon.pixel(x, y)) > 0;
        EXPECT_GT(inked, 16);
    }
}

TEST_F(InspectorTest, NarrationMakesTheColumnInert) {
    VoiceoverPhase preparing;
    preparing.kind = VoiceoverPhase::Kind::preparing;
    voice_->setPhase(preparing);
    bool shadow = model().edits().settings().shadow;
    QTest::mouseClick(find<SettingsToggle>(Panel::layout, "Shadow"), Qt::LeftButton);
    EXPECT_EQ(model().edits().settings().shadow, shadow);
    voice_->setPhase({});
    QTest::mouseClick(find<SettingsToggle>(Panel::layout, "Shadow"), Qt::LeftButton);
    EXPECT_EQ(model().edits().settings().shadow, !shadow);
}

}  // namespace
}  // namespace vm

namespace vm {
namespace {

void saveShot(const QImage& shot, const QString& name) {
    if (const char* folder = std::getenv("VELLOMARK_SCREENSHOTS")) {
        QDir().mkpath(folder);
        shot.save(QDir(folder).filePath(name));
    }
}

// Every panel light and dark, written to $VELLOMARK_SCREENSHOTS (when set) for a person to
// look at; the card colours are checked here.
TEST_F(InspectorCameraTest, ScreenshotsOfEveryPanel) {
    model().edits().setSelectedSegmentID(model().edits().settings().zoomSegments.front().id);
    EXPECT_TRUE(runEventsUntil([&] { return !model().edits().focusFrame().isNull(); }, 20));
    if (!MusicLibrary::tracks().empty()) {
        model().edits().setMusic(MusicLibrary::tracks().front().url);
    }
    model().edits().setSetting(&ComposeSettings::cursorSpotlight, true);
    model().edits().setSetting(&ComposeSettings::background, BackgroundChoice::gradient("ocean"));
    const char* names[] = {"style",  "background", "layout", "zoom",
                           "cursor", "camera",     "music",  "export"};
    for (bool dark : {false, true}) {
        view_->setPalette(appearancePalette(dark));
        QApplication::processEvents();
        for (int i = 0; i < 8; ++i) {
            QWidget* group = card(static_cast<Panel>(i));
            ASSERT_TRUE(group->isVisibleTo(view_.get())) << names[i];
            QImage shot = group->grab().toImage();
            QColor inside = shot.pixelColor(shot.width() / 2, 3);
            QColor expected = dark ? QColor::fromRgbF(0.171f, 0.171f, 0.192f) : QColor(Qt::white);
            EXPECT_LE(std::abs(inside.red() - expected.red()), 2) << names[i];
            EXPECT_LE(std::abs(inside.blue() - expected.blue()), 2) << names[i];
            saveShot(shot, QString("inspector-%1-%2.png").arg(names[i], dark ? "dark" : "light"));
        }
        saveShot(card(Panel::style)->parentWidget()->grab().toImage(),
                 QString("inspector-column-%1.png").arg(dark ? "dark" : "light"));
        view_->resize(1280, 800);
        QApplication::processEvents();
        saveShot(view_->grab().toImage(),
                 QString("inspector-editor-%1.png").arg(dark ? "dark" : "light"));
        view_->resize(1280, 3200);
    }
}

// A wheel turned over any control of any panel, as the window system delivers it, scrolls
// the column and changes nothing: drop-downs, segments, sliders, switches, pickers, cards
// and swatches alike. Once the user has focused a drop-down, the wheel is its own.
TEST_F(InspectorCameraTest, TheWheelScrollsTheColumnOverEveryControl) {
    model().edits().setSelectedSegmentID(model().edits().settings().zoomSegments.front().id);
    if (!MusicLibrary::tracks().empty())
        model().edits().setMusic(MusicLibrary::tracks().front().url);
    view_->resize(1280, 700);  // the column holds more than it shows
    QApplication::processEvents();
    forgetSave();
    QScrollArea* column = nullptr;
    for (QWidget* w = card(Panel::style); w && !column; w = w->parentWidget())
        column = qobject_cast<QScrollArea*>(w);
    ASSERT_NE(column, nullptr);
    QScrollBar* bar = column->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);

    const ComposeSettings settings = model().edits().settings();
    const std::size_t undo = model().edits().undoCount();
    const auto exportChoices = [&] {
        return std::tuple(model().exporter().exportFPS(), model().exporter().exportHEVC(),
                          model().exporter().exportFormat());
    };
    const auto choices = exportChoices();
    // A notch at the widget's middle, delivered to the widget under it as the window
    // system's wheel is: it may focus what it meets and goes on to the parents.
    QWidget* window = view_->window();
    const auto turn = [&](QWidget* over, int notches) {
        const QPoint middle = over->visibleRegion().boundingRect().center();
        const QPoint inWindow = over->mapTo(window, middle);
        QWidget* under = window->childAt(inWindow);
        if (!under)
            under = window;
        QWheelEvent wheel(under->mapFrom(window, inWindow), over->mapToGlobal(middle), QPoint(),
                          QPoint(0, 120 * notches), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                          false);
        QSpontaneKeyEvent::setSpontaneous(&wheel);
        QApplication::sendEvent(under, &wheel);
        QApplication::processEvents();
    };

    std::set<std::type_index> kinds;
    int turned = 0;
    for (int i = 0; i < 8; ++i) {
        QWidget* group = card(static_cast<Panel>(i));
        ASSERT_TRUE(group->isVisibleTo(view_.get())) << i;
        for (QWidget* control : group->findChildren<QWidget*>()) {
            if (!control->isVisibleTo(view_.get()))
                continue;
            SCOPED_TRACE(std::string(control->metaObject()->className()) + " " +
                         control->accessibleName().toStdString());
            column->ensureWidgetVisible(control);
            QApplication::processEvents();
            const int at = bar->value();
            const int notches = at < bar->maximum() ? -1 : 1;  // down, unless at the bottom
            turn(control, notches);
            EXPECT_NE(bar->value(), at) << "the column did not scroll";
            EXPECT_EQ(bar->value() > at, notches < 0);
            EXPECT_FALSE(control->hasFocus());
            kinds.insert(typeid(*control));
            ++turned;
        }
    }
    const std::pair<std::type_index, const char*> expected[] = {
        {typeid(QComboBox), "drop-down"},
        {typeid(SegmentedPicker), "segments"},
        {typeid(ContinuousSlider), "slider"},
        {typeid(SettingsToggle), "switch"},
        {typeid(ZoomFocusPicker), "zoom focus"},
        {typeid(StyleCard), "style card"},
        {typeid(SwatchButton), "swatch"},
        {typeid(PillButton), "pill"},
        {typeid(CameraShapePicker), "camera shape"},
    };
    for (const auto& [kind, name] : expected)
        EXPECT_TRUE(kinds.count(kind)) << name << " was not among the controls";
    EXPECT_GT(turned, 20);
    EXPECT_EQ(model().edits().settings(), settings);
    EXPECT_EQ(model().edits().undoCount(), undo);
    EXPECT_EQ(exportChoices(), choices);
    EXPECT_FALSE(saved());

    // A drop-down the user clicked takes the wheel.
    auto* format = card(Panel::exportSettings)->findChild<QComboBox*>();
    ASSERT_NE(format, nullptr);
    column->ensureWidgetVisible(format);
    format->setFocus(Qt::MouseFocusReason);
    const int chosen = format->currentIndex();
    const int at = bar->value();
    turn(format, chosen + 1 < format->count() ? -1 : 1);
    EXPECT_NE(format->currentIndex(), chosen);
    EXPECT_EQ(bar->value(), at);
}

// Share with no mail program that takes the file: a notice shows at once that the mail
// program is being opened, and the failure is an alert that stays until it is dismissed.
TEST(InspectorShareTest, SaysAtOnceAndTheFailureStaysUntilDismissed) {
    ASSERT_TRUE(testing::ensureWidgetApplication());
    testing::TempDir dir;
    // An xdg-email that reports what it reports with no mail program set up.
    const std::filesystem::path bin = dir.path() / "bin";
    std::filesystem::create_directories(bin);
    std::ofstream(bin / "xdg-email") << "#!/bin/sh\nexit 3\n";
    std::filesystem::permissions(bin / "xdg-email", std::filesystem::perms::owner_all);
    testing::EnvironmentOverride path("PATH", bin.string() + ":" + std::getenv("PATH"));
    QWidget window;
    window.show();
    StatusNotice notice;
    const InspectorHooks hooks = desktopInspectorHooks(&window, notice, {});
    hooks.share(dir.path() / "Take.mp4");
    EXPECT_EQ(notice.statusMessage(), QString("Opening your mail program…"));
    QMessageBox* alert = nullptr;
    ASSERT_TRUE(testing::runEventsUntil(
        [&] { return (alert = window.findChild<QMessageBox*>()) && alert->isVisible(); }, 30));
    EXPECT_EQ(alert->text(), "No mail program could take the file.");
    EXPECT_FALSE(notice.statusMessage());
    testing::runEventsFor(0.2);
    EXPECT_TRUE(alert->isVisible());
    alert->accept();
}

}  // namespace
}  // namespace vm
