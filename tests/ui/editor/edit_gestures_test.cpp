// Every editing gesture of the editor window's bars, its preview and its inspector, done as
// the user does it over a recording made at test time: each is one undo step, saves the edit
// as it then stands, and Undo brings back the whole edit from before it, Redo the one after.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QSettings>
#include <QSlider>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOptionSlider>
#include <QTest>

#include <filesystem>
#include <functional>
#include <memory>

#include "editor/model_harness.h"
#include "fixtures/edited_recording_test.h"
#include "fixtures/temp_dir.h"
#include "models/edit_document.h"
#include "platform/desktop/preferences.h"
#include "render/edit_settings.h"
#include "services/thumbnail_store.h"
#include "support/widget_app.h"
#include "support/widget_gestures.h"
#include "timeline/clip_map.h"
#include "ui/editor/editor_view.h"
#include "ui/editor/inspector/inspector_panels.h"
#include "ui/editor/inspector/settings_toggle.h"
#include "ui/editor/inspector/slider_row.h"
#include "ui/editor/inspector/text_pickers.h"
#include "ui/editor/inspector/zoom_focus_picker.h"
#include "ui/editor/stage/editor_stage_column.h"
#include "ui/editor/stage/preview_overlays.h"
#include "ui/editor/timeline/blur_bar.h"
#include "ui/editor/timeline/clip_bar.h"
#include "ui/editor/timeline/clips_timeline_view.h"
#include "ui/editor/timeline/editor_track_stack.h"
#include "ui/editor/timeline/scenes_bar.h"
#include "ui/editor/timeline/segment_track.h"
#include "ui/editor/timeline/segment_track_view.h"
#include "ui/editor/timeline/text_bar.h"
#include "ui/editor/timeline/zoom_bar.h"
#include "ui/kit/continuous_slider.h"
#include "ui/kit/inspector_button.h"
#include "ui/kit/pickers.h"
#include "ui/kit/popover.h"

namespace vm {
namespace {

using testing::ModelHarness;
using testing::runEventsFor;
using testing::runEventsUntil;
using testing::ScriptedVoice;
using Panel = EditorView::Panel;
using Bar = EditorTrackStack::Bar;

// The whole edit as undo holds it, and the export's frame rate and codec, which only an
// export preset's step brings back.
struct Encoding {
    int fps = 0;
    bool hevc = false;
    bool operator==(const Encoding&) const = default;
};
struct Edit {
    ComposeSettings settings;
    std::vector<KeptRange> clips;
    Encoding encoding;
    bool operator==(const Edit&) const = default;
};

// A press at `from`, moves in four steps with the left button held, and the release at `to`.
void drag(QWidget* widget, QPoint from, QPoint to) {
    QTest::mousePress(widget, Qt::LeftButton, {}, from);
    for (int step = 1; step <= 4; ++step) {
        const QPoint at = from + (to - from) * step / 4;
        QMouseEvent move(QEvent::MouseMove, at, widget->mapToGlobal(at), Qt::NoButton,
                         Qt::LeftButton, {});
        QApplication::sendEvent(widget, &move);
    }
    QTest::mouseRelease(widget, Qt::LeftButton, {}, to);
}

// The knob of a horizontal slider.
QPoint knobOf(QSlider* slider) {
    QStyleOptionSlider option;
    option.initFrom(slider);
    option.orientation = Qt::Horizontal;
    option.minimum = slider->minimum();
    option.maximum = slider->maximum();
    option.sliderPosition = slider->sliderPosition();
    option.sliderValue = slider->value();
    return slider->style()
        ->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider)
        .center();
}

// Opens the pull-down of `button` as a click would fill it and chooses the item `text`.
void pick(QToolButton* button, const QString& text) {
    ASSERT_TRUE(button->menu());
    emit button->menu()->aboutToShow();
    QAction* item = testing::findAction(*button->menu(), text);
    ASSERT_NE(item, nullptr) << text.toStdString();
    item->trigger();
}

// The editor window over one recording, with every bar, the preview's layers and the
// inspector column.
class EditGesturesTest : public ::testing::Test {
  public:
    void SetUp() override {
        ASSERT_TRUE(testing::ensureWidgetApplication());
        QApplication::setStyle(QStyleFactory::create("Fusion"));
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString((dir_.path() / "data").string()));
        testing::RecordingSpec spec = ModelHarness::defaultSpec();
        spec.capture.duration = 8;
        ASSERT_TRUE(testing::makeRecordingFolder(dir_.path() / "gestures", spec));
        session_ = RecordingSession{dir_.path() / "gestures"};
        preferences_ = std::make_unique<Preferences>(std::make_unique<QSettings>(
            QString::fromStdString((dir_.path() / "prefs.ini").string()), QSettings::IniFormat));
        model_ = std::make_unique<EditorModel>(
            *preferences_, [](EditorModel&) { return std::make_unique<ScriptedVoice>(); });
        view_ = std::make_unique<EditorView>(*preferences_, *model_, thumbnails_);
        view_->resize(1280, 3200);
        view_->show();
        view_->setEditingSession(session_);
        ASSERT_TRUE(runEventsUntil(
            [&] {
                return !model().preview().isPreparingPreview() &&
                       model().preview().outputDuration() > 0;
            },
            60));
    }
    void TearDown() override {
        view_.reset();
        model_.reset();
        runEventsFor(0.05);
    }

    EditorModel& model() { return *model_; }
    Edit edit() {
        return {model().edits().settings(),
                model().edits().keptRanges(),
                {model().exporter().exportFPS(), model().exporter().exportHEVC()}};
    }
    // Ctrl+Z or Ctrl+Shift+Z as the window system delivers it to the editor window; the
    // Undo or Redo button it presses answers once its pressed look has shown.
    void pressUndo(bool redo = false) {
        QAbstractButton* button = nullptr;
        for (QToolButton* b : view_->findChildren<QToolButton*>()) {
            if (b->text() == (redo ? "Redo" : "Undo"))
                button = b;
        }
        ASSERT_NE(button, nullptr);
        QTest::keyClick(view_->windowHandle(), Qt::Key_Z,
                        redo ? Qt::ControlModifier | Qt::ShiftModifier : Qt::ControlModifier);
        ASSERT_TRUE(runEventsUntil([&] { return !button->isDown(); }, 10));
    }
    // "edit.json" as it is on disk, and the document the model would write for `e`.
    std::optional<EditDocument> saved() {
        model().waitForSaves();
        auto doc = readEditDocument(session_.folderURL);
        return doc.ok() ? doc.value() : std::nullopt;
    }
    EditDocument documentOf(const Edit& e) {
        return editDocumentOf(e.settings, e.clips, model().edits().musicURL(),
                              model().edits().musicVolume());
    }
    // Waits out the preview rebuild that the last change asked for.
    void settle() {
        runEventsFor(0.2);
        ASSERT_TRUE(runEventsUntil([&] { return !model().preview().isPreparingPreview(); }, 30));
    }
    template <class T>
    T* bar(Bar which) {
        return dynamic_cast<T*>(view_->stageColumn()->tracks()->bar(which));
    }
    template <class T>
    T* control(Panel panel, const QString& name) {
        for (T* widget : view_->panelSlot(panel)->findChildren<T*>()) {
            if (widget->accessibleName() == name || widget->property("text").toString() == name)
                return widget;
        }
        ADD_FAILURE() << "no control " << name.toStdString();
        return nullptr;
    }
    BlurManipulationOverlay* preview() { return view_->findChild<BlurManipulationOverlay*>(); }
    // Puts the playhead in the middle of the source stretch start … end.
    void seekInto(double start, double end) {
        const ClipMap map(model().edits().keptRanges(), model().sourceDuration());
        model().preview().seek(map.outputTime((start + end) / 2).value_or(0), true);
        ASSERT_TRUE(runEventsUntil([&] { return !model().preview().isPreparingPreview(); }, 30));
        runEventsFor(0.1);
    }
    // Types `words` into the text bar's field, then takes the focus away.
    void type(QLineEdit* field, const QString& words) {
        view_->activateWindow();
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, words);
        field->clearFocus();
        QFocusEvent out(QEvent::FocusOut);
        QApplication::sendEvent(field, &out);
    }

    // A gesture of the window: what it needs first (its own steps are fine), then itself.
    struct Gesture {
        const char* name;
        std::function<void(EditGesturesTest&)> prepare;
        std::function<void(EditGesturesTest&)> perform;
    };
    // Each gesture changes the edit as one undo step and saves it; Undo brings back the whole
    // edit from before it, Redo the one after, each saved too.
    void expectOneStepEach(const std::vector<Gesture>& gestures) {
        for (const Gesture& c : gestures) {
            SCOPED_TRACE(c.name);
            c.prepare(*this);
            if (HasFatalFailure())
                return;
            settle();
            const Edit before = edit();
            const std::size_t undos = model().edits().undoCount();
            c.perform(*this);
            const Edit after = edit();
            EXPECT_NE(after, before) << "the gesture changed nothing";
            EXPECT_EQ(model().edits().undoCount(), undos + 1);
            EXPECT_EQ(saved(), documentOf(after));
            model().edits().undo();
            EXPECT_EQ(edit(), before);
            EXPECT_EQ(saved(), documentOf(before));
            model().edits().redo();
            EXPECT_EQ(edit(), after);
            EXPECT_EQ(saved(), documentOf(after));
            settle();
        }
    }

    testing::TempDir dir_;
    RecordingSession session_;
    std::unique_ptr<Preferences> preferences_;
    std::unique_ptr<EditorModel> model_;
    ThumbnailStore thumbnails_;
    std::unique_ptr<EditorView> view_;
};

TEST_F(EditGesturesTest, EachGestureIsOneUndoStepThatUndoAndRedoRestoreWhole) {
    using T = EditGesturesTest;
    const auto nothing = [](T&) {};
    const auto selectedText = [](T& t) {
        t.model().edits().addText(TextStyle::lowerThird);
        t.settle();
    };
    const auto selectedBlur = [](T& t) {
        t.model().edits().addBlurRegion(RedactStyle::blur);
        t.settle();
    };
    const auto selectedZoom = [](T& t) {
        t.model().edits().addZoom(t.model().edits().playheadSourceTime());
        t.settle();
    };
    const auto selectedScene = [](T& t) {
        t.model().edits().addScene(t.model().edits().playheadSourceTime(), CameraLayout::both);
        t.settle();
    };
    expectOneStepEach({
        // --- The preview
        {"text card drag on the preview",
         [](T& t) {
             t.model().edits().addText(TextStyle::title);
             const TextSegment text = *t.model().edits().selectedText();
             t.seekInto(text.start, text.end);
         },
         [](T& t) {
             const auto frame = t.model().preview().textFrame(*t.model().edits().selectedTextID());
             ASSERT_TRUE(frame);
             BlurManipulationOverlay* p = t.preview();
             const QPoint at = p->mapping().toView(*frame).center().toPoint();
             drag(p, at, at + QPoint(60, 30));
         }},
        {"blur region drag on the preview",
         [](T& t) {
             t.model().edits().addBlurRegion(RedactStyle::pixelate);
             const BlurRegion blur = *t.model().edits().selectedBlur();
             t.seekInto(blur.start, blur.end);
         },
         [](T& t) {
             const Uuid id = *t.model().edits().selectedBlurID();
             BlurManipulationOverlay* p = t.preview();
             for (const EditorPreview::CanvasItem& item : t.model().preview().blurFrames()) {
                 if (item.id != id)
                     continue;
                 const QPoint at = p->mapping().toView(item.rect).center().toPoint();
                 drag(p, at, at + QPoint(-50, 25));
                 return;
             }
             ADD_FAILURE() << "the region is not on the preview";
         }},
        // --- The inspector
        {"slider drag (padding)", nothing,
         [](T& t) {
             ContinuousSlider* s = t.control<SliderRow>(Panel::layout, "Padding")->slider();
             drag(s, QPoint(s->width() / 2, 8), QPoint(s->width() - 4, 8));
         }},
        {"segment click (aspect)", nothing,
         [](T& t) {
             auto* aspect = t.control<SegmentedPicker>(Panel::layout, "Aspect");
             QTest::mouseClick(aspect, Qt::LeftButton, {}, aspect->segmentRect(2).center());
         }},
        {"toggle click (shadow)", nothing,
         [](T& t) {
             QTest::mouseClick(t.control<SettingsToggle>(Panel::layout, "Shadow"), Qt::LeftButton);
         }},
        {"export preset click", nothing,
         [](T& t) {
             QTest::mouseClick(t.control<PillButton>(Panel::exportSettings, "Fast"),
                               Qt::LeftButton);
         }},
        {"zoom focus drag",
         [](T& t) {
             t.model().edits().setSelectedSegmentID(
                 t.model().edits().settings().zoomSegments.front().id);
             QApplication::processEvents();
             ASSERT_TRUE(
                 runEventsUntil([&] { return !t.model().edits().focusFrame().isNull(); }, 20));
         },
         [](T& t) {
             ZoomFocusPicker* picker =
                 t.view_->panelSlot(Panel::zoom)->findChild<ZoomPanel*>()->focusPicker();
             const QRect picture = picker->pictureRect();
             drag(picker, picture.center(), picture.center() + QPoint(30, -20));
         }},
        // --- The zoom bar
        {"zoom add click", nothing, [](T& t) { t.bar<ZoomBar>(Bar::zoom)->addButton()->click(); }},
        {"zoom level menu pick", selectedZoom,
         [](T& t) { pick(t.bar<ZoomBar>(Bar::zoom)->levelButton(), "3.0×"); }},
        {"zoom pill drag", selectedZoom,
         [](T& t) {
             SegmentTrackView* track = t.bar<ZoomBar>(Bar::zoom)->track();
             const auto id = t.model().edits().selectedSegmentID();
             const SegmentTrackGeometry geometry = track->geometry();
             for (const SegmentTrackGeometry::Pill& pill : geometry.pills()) {
                 if (track->segments()[pill.index].id != id)
                     continue;
                 const QPoint middle(static_cast<int>(pill.x + pill.width / 2),
                                     static_cast<int>(pill.y + pill.height / 2));
                 testing::horizontalDrag(*track, middle, {middle.x() + 20, middle.x() + 60});
                 return;
             }
             ADD_FAILURE() << "the zoom has no pill";
         }},
        // --- The scenes bar
        {"scene add menu pick", nothing,
         [](T& t) { pick(t.bar<ScenesBar>(Bar::scenes)->addButton(), "Camera only"); }},
        {"scene mode menu pick", selectedScene,
         [](T& t) { pick(t.bar<ScenesBar>(Bar::scenes)->modeButton(), "Screen only"); }},
        {"scene transition menu pick", nothing,
         [](T& t) { pick(t.bar<ScenesBar>(Bar::scenes)->transitionButton(), "1.2s"); }},
        // --- The text bar
        {"text add menu pick", nothing,
         [](T& t) { pick(t.bar<TextBar>(Bar::text)->addButton(), "Caption"); }},
        {"text style menu pick", selectedText,
         [](T& t) { pick(t.bar<TextBar>(Bar::text)->styleButton(), "Title"); }},
        {"typing the words, then focus loss", selectedText,
         [](T& t) { t.type(t.bar<TextBar>(Bar::text)->wordsField(), "Ada Lovelace"); }},
        {"typing the second line, then focus loss", selectedText,
         [](T& t) { t.type(t.bar<TextBar>(Bar::text)->subtextField(), "Mathematician"); }},
        {"text position popover pick", selectedText,
         [](T& t) {
             TextBar* text = t.bar<TextBar>(Bar::text);
             text->positionButton()->click();
             text->positionPicker()->cell(TextAnchor::topRight)->click();
         }},
        {"text colour popover pick", selectedText,
         [](T& t) {
             TextBar* text = t.bar<TextBar>(Bar::text);
             text->paintButton()->click();
             emit text->stylePicker()->textColor()->picked(QColor(0x3B, 0x7D, 0xD8));
             text->stylePopover()->closeQuietly();
         }},
        {"text size drag in its popover", selectedText,
         [](T& t) {
             TextBar* text = t.bar<TextBar>(Bar::text);
             text->paintButton()->click();
             ContinuousSlider* s = text->stylePicker()->sizeSlider();
             drag(s, QPoint(s->width() / 2, s->height() / 2),
                  QPoint(s->width() - 6, s->height() / 2));
             text->stylePopover()->closeQuietly();
         }},
        {"text animation popover pick", selectedText,
         [](T& t) {
             TextBar* text = t.bar<TextBar>(Bar::text);
             text->animationButton()->click();
             const TextAnimation now = t.model().edits().selectedText()->effectiveAnimation();
             for (AnimationTile* tile : text->animationPicker()->tiles()) {
                 if (tile->animation() != now) {
                     tile->click();
                     break;
                 }
             }
             text->animationPopover()->closeQuietly();
         }},
        // --- The blur bar
        {"blur add menu pick", nothing,
         [](T& t) { pick(t.bar<BlurBar>(Bar::blur)->addButton(), "Mosaic"); }},
        {"blur style menu pick", selectedBlur,
         [](T& t) { pick(t.bar<BlurBar>(Bar::blur)->styleButton(), "Solid"); }},
        {"blur strength drag", selectedBlur,
         [](T& t) {
             QSlider* s = t.bar<BlurBar>(Bar::blur)->strengthSlider();
             const QPoint knob = knobOf(s);
             testing::horizontalDrag(*s, knob, {knob.x() + 8, knob.x() + 16, knob.x() + 30});
         }},
        {"blur colour swatch click",
         [](T& t) {
             t.model().edits().addBlurRegion(RedactStyle::block);
             t.settle();
         },
         [](T& t) {
             auto swatches =
                 t.bar<BlurBar>(Bar::blur)->swatches()->findChildren<QAbstractButton*>();
             ASSERT_GE(swatches.size(), 4);
             QTest::mouseClick(swatches[3], Qt::LeftButton, {}, QPoint(7, 7));
         }},
        // --- The clip bar (last: the clips change the time of everything above)
        {"clip speed menu pick",
         [](T& t) {
             t.model().edits().setSelectedClipID(t.model().edits().keptRanges().front().id);
         },
         [](T& t) { pick(t.bar<ClipBar>(Bar::clip)->speedButton(), "2×"); }},
        {"clip end trim drag",
         [](T& t) {
             t.model().edits().setSelectedClipID(t.model().edits().keptRanges().back().id);
         },
         [](T& t) {
             ClipsTimelineView* row = t.bar<ClipBar>(Bar::clip)->row();
             const int y = row->height() / 2;
             drag(row, QPoint(row->width() - 3, y), QPoint(row->width() - 120, y));
         }},
        {"clip reset trim menu pick",
         [](T& t) {
             t.model().preview().seek(t.model().preview().outputDuration() / 3, true);
             ASSERT_TRUE(runEventsUntil([&] { return t.model().edits().canSplit(); }, 10));
             t.model().edits().splitAtPlayhead();
         },
         [](T& t) { pick(t.bar<ClipBar>(Bar::clip)->autoButton(), "Reset trim"); }},
    });
}

// The controls that write one item's field or one value of the settings through the edit
// session's own operations: each is one undo step and one save as well. (A test of its
// own: the history keeps 50 steps.)
TEST_F(EditGesturesTest, ItemAndValueControlsAreOneUndoStepEach) {
    using T = EditGesturesTest;
    const auto nothing = [](T&) {};
    const auto selectedText = [](T& t) {
        t.model().edits().addText(TextStyle::lowerThird);
        t.settle();
    };
    expectOneStepEach({
        {"slider drag (new zoom level)", nothing,
         [](T& t) {
             ContinuousSlider* s = t.control<SliderRow>(Panel::zoom, "New zoom level")->slider();
             drag(s, QPoint(s->width() / 2, 8), QPoint(s->width() - 4, 8));
         }},
        {"toggle click (enable zoom)", nothing,
         [](T& t) {
             QTest::mouseClick(t.control<SettingsToggle>(Panel::zoom, "Enable zoom"),
                               Qt::LeftButton);
         }},
        {"text background colour popover pick", selectedText,
         [](T& t) {
             TextBar* text = t.bar<TextBar>(Bar::text);
             text->paintButton()->click();
             emit text->stylePicker()->background()->picked(QColor(0x22, 0x88, 0x44));
             text->stylePopover()->closeQuietly();
         }},
        {"text opacity drag in its popover", selectedText,
         [](T& t) {
             TextBar* text = t.bar<TextBar>(Bar::text);
             text->paintButton()->click();
             ContinuousSlider* s = text->stylePicker()->opacitySlider();
             drag(s, QPoint(s->width() / 2, s->height() / 2), QPoint(6, s->height() / 2));
             text->stylePopover()->closeQuietly();
         }},
        {"text reset style click",
         [](T& t) {
             t.model().edits().addText(TextStyle::caption);
             const Uuid id = *t.model().edits().selectedTextID();
             t.model().edits().setTextScale(id, 1.5);
             t.model().edits().setTextColor(id, "#3B7DD8");
             t.settle();
         },
         [](T& t) {
             TextBar* text = t.bar<TextBar>(Bar::text);
             text->paintButton()->click();
             text->stylePicker()->resetButton()->click();
             text->stylePopover()->closeQuietly();
         }},
    });
}

// Ctrl+Z pressed in the middle of a drag, as the window system delivers it: what the drag
// did until then is undone, and the rest of the drag is one more step, saved at the
// release, never a step and a save for every later move.
TEST_F(EditGesturesTest, UndoInTheMiddleOfADragLeavesAtMostOneStep) {
    using T = EditGesturesTest;
    struct Case {
        const char* name;
        std::function<void(T&)> prepare;
        // The widget dragged on, and the drag's start and end in it.
        std::function<QWidget*(T&, QPoint&, QPoint&)> target;
    };
    const Case cases[] = {
        {"zoom pill drag",
         [](T& t) { t.model().edits().addZoom(t.model().edits().playheadSourceTime()); },
         [](T& t, QPoint& from, QPoint& to) -> QWidget* {
             SegmentTrackView* track = t.bar<ZoomBar>(Bar::zoom)->track();
             const auto id = t.model().edits().selectedSegmentID();
             const SegmentTrackGeometry geometry = track->geometry();
             for (const SegmentTrackGeometry::Pill& pill : geometry.pills()) {
                 if (track->segments()[pill.index].id != id)
                     continue;
                 from = QPoint(static_cast<int>(pill.x + pill.width / 2),
                               static_cast<int>(pill.y + pill.height / 2));
                 to = from + QPoint(120, 0);
                 return track;
             }
             return nullptr;
         }},
        {"clip end trim",
         [](T& t) {
             t.model().edits().setSelectedClipID(t.model().edits().keptRanges().back().id);
         },
         [](T& t, QPoint& from, QPoint& to) -> QWidget* {
             ClipsTimelineView* row = t.bar<ClipBar>(Bar::clip)->row();
             from = QPoint(row->width() - 3, row->height() / 2);
             to = QPoint(row->width() - 200, row->height() / 2);
             return row;
         }},
        {"slider drag (padding)", [](T&) {},
         [](T& t, QPoint& from, QPoint& to) -> QWidget* {
             ContinuousSlider* s = t.control<SliderRow>(Panel::layout, "Padding")->slider();
             from = QPoint(s->width() / 2, 8);
             to = QPoint(s->width() - 4, 8);
             return s;
         }},
        {"zoom focus drag",
         [](T& t) {
             t.model().edits().setSelectedSegmentID(
                 t.model().edits().settings().zoomSegments.front().id);
             QApplication::processEvents();
             ASSERT_TRUE(
                 runEventsUntil([&] { return !t.model().edits().focusFrame().isNull(); }, 20));
         },
         [](T& t, QPoint& from, QPoint& to) -> QWidget* {
             ZoomFocusPicker* picker =
                 t.view_->panelSlot(Panel::zoom)->findChild<ZoomPanel*>()->focusPicker();
             const QRect picture = picker->pictureRect();
             from = picture.center() - QPoint(30, 20);
             to = picture.center() + QPoint(40, 30);
             return picker;
         }},
    };
    view_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view_.get()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare(*this);
        if (HasFatalFailure())
            return;
        settle();
        QPoint from, to;
        QWidget* widget = c.target(*this, from, to);
        ASSERT_NE(widget, nullptr);
        const Edit before = edit();
        const std::size_t undos = model().edits().undoCount();

        constexpr int kSteps = 8;
        QTest::mousePress(widget, Qt::LeftButton, {}, from);
        for (int step = 1; step <= kSteps; ++step) {
            const QPoint at = from + (to - from) * step / kSteps;
            QMouseEvent move(QEvent::MouseMove, at, widget->mapToGlobal(at), Qt::NoButton,
                             Qt::LeftButton, {});
            QApplication::sendEvent(widget, &move);
            if (step == 3) {
                ASSERT_NE(edit(), before) << "the drag changed nothing before the key";
                pressUndo();
                EXPECT_EQ(edit(), before) << "Ctrl+Z did not take back the drag so far";
            }
        }
        QTest::mouseRelease(widget, Qt::LeftButton, {}, to);

        // Undo clears the selection, and a drag of the selected item (the focus) ends
        // there; the others go on as one more step.
        const Edit after = edit();
        EXPECT_LE(model().edits().undoCount(), undos + 1);
        EXPECT_EQ(saved(), documentOf(after));
        if (after != before) {
            EXPECT_EQ(model().edits().undoCount(), undos + 1);
            pressUndo();
            EXPECT_EQ(edit(), before);
            EXPECT_EQ(saved(), documentOf(before));
        }
        settle();
    }
}

// One Undo of an export preset brings back everything the preset set: the aspect, the size
// cap, the frame rate and the codec, and the panel shows the preset from before; Redo puts
// the preset back. Other edits leave the frame rate and codec alone.
TEST_F(EditGesturesTest, UndoOfAnExportPresetBringsBackAllItSet) {
    struct Case {
        const char* first;  // the preset chosen before, or none
        const char* then;
    };
    const Case cases[] = {
        {nullptr, "Fast"},     // frame rate and size cap
        {nullptr, "High"},     // codec, frame rate and no size cap
        {"High", "Vertical"},  // codec back off, aspect
        {"Fast", "Square"},    // frame rate, aspect
        {"Vertical", "Fast"},  // the frame rate alone: same cap, Fast keeps the aspect
    };
    view_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view_.get()));
    const auto choose = [&](const char* name) {
        QTest::mouseClick(control<PillButton>(Panel::exportSettings, name), Qt::LeftButton);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.then);
        if (c.first)
            choose(c.first);
        settle();
        const Edit before = edit();
        const ExportPreset* activeBefore = model().exporter().activeExportPreset();
        const std::size_t undos = model().edits().undoCount();
        choose(c.then);
        const Edit after = edit();
        ASSERT_NE(after.encoding, before.encoding);
        EXPECT_EQ(model().edits().undoCount(), undos + 1);

        pressUndo();
        EXPECT_EQ(edit(), before);
        EXPECT_EQ(model().exporter().activeExportPreset(), activeBefore);
        EXPECT_EQ(saved(), documentOf(before));
        pressUndo(true);
        EXPECT_EQ(edit(), after);
        EXPECT_EQ(saved(), documentOf(after));
    }

    // An edit made after a frame rate chosen by hand: its Undo leaves the frame rate.
    model().exporter().setExportFPS(24);
    QTest::mouseClick(control<SettingsToggle>(Panel::layout, "Shadow"), Qt::LeftButton);
    pressUndo();
    EXPECT_EQ(model().exporter().exportFPS(), 24);
    pressUndo(true);
    EXPECT_EQ(model().exporter().exportFPS(), 24);
}

// Escape in a text field while typing puts back the words from before and leaves neither
// an undo step nor a save; typing again afterwards is one step.
TEST_F(EditGesturesTest, EscapeWhileTypingPutsTheWordsBack) {
    model().edits().addText(TextStyle::caption);
    settle();
    TextBar* text = bar<TextBar>(Bar::text);
    QLineEdit* words = text->wordsField();
    const Edit before = edit();
    const std::size_t undos = model().edits().undoCount();
    model().waitForSaves();
    const auto savedAt = std::filesystem::last_write_time(session_.folderURL / "edit.json");

    view_->activateWindow();
    words->setFocus();
    words->selectAll();
    QTest::keyClicks(words, "Draft");
    EXPECT_EQ(model().edits().selectedText()->text, "Draft");
    QTest::keyClick(words, Qt::Key_Escape);
    EXPECT_EQ(edit(), before);
    EXPECT_EQ(words->text(), "Your caption");
    EXPECT_EQ(model().edits().undoCount(), undos);
    model().waitForSaves();
    EXPECT_EQ(std::filesystem::last_write_time(session_.folderURL / "edit.json"), savedAt);

    type(words, "Final");
    EXPECT_EQ(model().edits().selectedText()->text, "Final");
    EXPECT_EQ(model().edits().undoCount(), undos + 1);
    model().edits().undo();
    EXPECT_EQ(edit(), before);
}

}  // namespace
}  // namespace vm
