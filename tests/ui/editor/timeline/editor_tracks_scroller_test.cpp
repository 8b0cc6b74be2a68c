#include "ui/editor/timeline/editor_tracks_scroller.h"

#include <gtest/gtest.h>

#include <QPropertyAnimation>
#include <QPushButton>

#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "support/event_loop.h"
#include "support/widget_app.h"
#include "ui/editor/timeline/editor_track_stack.h"
#include "ui/kit/layer_fade.h"

namespace vm {
namespace {

using testing::ensureWidgetApplication;
using testing::runEventsUntil;

QWidget* barOf(int height) {
    auto* bar = new QWidget;
    bar->setFixedHeight(height);
    return bar;
}

TEST(EditorTracksScrollerTest, ReportsItsContentAndShowsWhatLiesBeyondTheEdges) {
    if (!ensureWidgetApplication()) {
        GTEST_SKIP() << "another test made a non-widget application in this process";
    }
    auto* tracks = new EditorTrackStack;
    EditorTracksScroller scroller(tracks);
    std::vector<double> reported;
    QObject::connect(&scroller, &EditorTracksScroller::contentHeightChanged,
                     [&](double height) { reported.push_back(height); });
    scroller.resize(400, 300);
    scroller.show();
    // Empty slots take no room.
    ASSERT_TRUE(runEventsUntil([&] { return !reported.empty(); }));
    EXPECT_EQ(reported.back(), 0);
    EXPECT_FALSE(scroller.canScrollDown());

    // Two bars of 100 in different groups: 100 + 12 + 100, shorter than the viewport.
    tracks->setBar(EditorTrackStack::Bar::clip, barOf(100));
    tracks->setBar(EditorTrackStack::Bar::zoom, barOf(100));
    ASSERT_TRUE(runEventsUntil([&] { return reported.back() == 212; }));
    EXPECT_FALSE(scroller.canScrollUp());
    EXPECT_FALSE(scroller.canScrollDown());

    // The scenes bar shows only when asked for; with it the stack is taller than the view.
    tracks->setBar(EditorTrackStack::Bar::scenes, barOf(150));
    testing::runEventsFor(0.05);
    EXPECT_EQ(reported.back(), 212);
    tracks->setScenesBarShown(true);
    ASSERT_TRUE(runEventsUntil([&] { return reported.back() == 374; }));
    ASSERT_TRUE(runEventsUntil([&] { return scroller.canScrollDown(); }));
    EXPECT_FALSE(scroller.canScrollUp());
    // The bottom edge fades in over 0.18 s rather than appearing.
    auto edge = [&](const char* name) { return scroller.findChild<QWidget*>(name); };
    auto fadeOf = [&](const char* name) { return edge(name)->findChild<LayerFade*>(); };
    ASSERT_NE(fadeOf("bottomEdgeFade"), nullptr);
    EXPECT_TRUE(fadeOf("bottomEdgeFade")->isShown());
    EXPECT_EQ(fadeOf("bottomEdgeFade")->animation()->duration(), 180);
    ASSERT_TRUE(runEventsUntil([&] { return fadeOf("bottomEdgeFade")->opacity() == 1; }));
    EXPECT_FALSE(edge("topEdgeFade")->isVisible());
    // The "More tracks" pill sits at the bottom centre of the tracks, whatever width they
    // had when it was first placed.
    QPushButton* pill = nullptr;
    for (auto* button : scroller.findChildren<QPushButton*>()) {
        if (button->accessibleName() == "Show more tracks")
            pill = button;
    }
    ASSERT_NE(pill, nullptr);
    for (int width : {400, 640, 300}) {
        SCOPED_TRACE(width);
        scroller.resize(width, 300);
        testing::runEventsFor(0.05);
        EXPECT_TRUE(pill->isVisible());
        EXPECT_GE(pill->x(), 0);
        EXPECT_LE(std::abs(pill->geometry().center().x() - width / 2), 12);
        EXPECT_EQ(pill->geometry().bottom(), 300 - 4);
    }
    scroller.resize(400, 300);
    testing::runEventsFor(0.05);

    scroller.scrollToEnd();
    ASSERT_TRUE(runEventsUntil([&] { return !scroller.canScrollDown(); }));
    EXPECT_TRUE(scroller.canScrollUp());
    // At the end the bottom edge fades out and goes; the top edge fades in.
    EXPECT_TRUE(edge("bottomEdgeFade")->isVisible());
    ASSERT_TRUE(runEventsUntil([&] { return !edge("bottomEdgeFade")->isVisible(); }));
    EXPECT_EQ(fadeOf("bottomEdgeFade")->opacity(), 0);
    EXPECT_FALSE(pill->isVisible());
    ASSERT_TRUE(runEventsUntil([&] { return fadeOf("topEdgeFade")->opacity() == 1; }));
    EXPECT_TRUE(edge("topEdgeFade")->isVisible());
}

TEST(EditorTrackStackTest, ALockDimsAndShieldsEveryBarButNarration) {
    if (!ensureWidgetApplication()) {
        GTEST_SKIP() << "another test made a non-widget application in this process";
    }
    EditorTrackStack tracks;
    tracks.setBar(EditorTrackStack::Bar::clip, barOf(40));
    tracks.setBar(EditorTrackStack::Bar::narration, barOf(40));
    tracks.resize(300, 200);
    tracks.show();
    testing::runEventsFor(0.05);
    QWidget* clip = tracks.bar(EditorTrackStack::Bar::clip);
    QWidget* narration = tracks.bar(EditorTrackStack::Bar::narration);
    QPoint onClip = clip->mapTo(&tracks, clip->rect().center());
    QPoint onNarration = narration->mapTo(&tracks, narration->rect().center());
    EXPECT_EQ(tracks.childAt(onClip), clip);
    tracks.setLocked(true);
    EXPECT_NE(tracks.childAt(onClip), clip);  // the shield takes the pointer
    EXPECT_EQ(tracks.childAt(onNarration), narration);
    tracks.setLocked(false);
    EXPECT_EQ(tracks.childAt(onClip), clip);
}

}  // namespace
}  // namespace vm
