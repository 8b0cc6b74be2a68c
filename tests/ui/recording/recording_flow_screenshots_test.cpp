#include <gtest/gtest.h>

#include <QAccessible>

#include <QDir>
#include <QMouseEvent>
#include <QPainter>

#include "ui/recording/countdown_overlay.h"
#include "ui/recording/flow_test_support.h"
#include "ui/recording/picker_screen_view.h"
#include "ui/recording/recording_hud.h"
#include "ui/recording/recording_picker_bar.h"

namespace vm {
namespace {

using testing::flowApplication;

// Pictures of the recording flow's windows, written to "screenshots/" beside the test for
// a person to look at, with the pixels that matter checked here.
QString shotPath(const QString& name) {
    QDir().mkpath("screenshots");
    return "screenshots/" + name + ".png";
}

// A stand-in desktop: a light wallpaper with two windows, so dimming and cut-outs show.
QPixmap fakeDesktop(QSize size) {
    QPixmap picture(size);
    QPainter p(&picture);
    QLinearGradient sky(0, 0, size.width(), size.height());
    sky.setColorAt(0, QColor(120, 170, 220));
    sky.setColorAt(1, QColor(230, 200, 160));
    p.fillRect(picture.rect(), sky);
    p.fillRect(QRect(0, 0, size.width(), 28), QColor(40, 40, 44));
    auto window = [&](QRect r, QColor body) {
        p.fillRect(r, body);
        p.fillRect(QRect(r.x(), r.y(), r.width(), 30), QColor(225, 225, 228));
    };
    window(QRect(160, 140, 900, 600), QColor(250, 250, 250));
    window(QRect(1000, 320, 760, 520), QColor(30, 34, 42));
    return picture;
}

struct PickerScene {
    testing::TestPreferences preferences;
    std::vector<Screen> screens{{1, "Virtual-1", {0, 0, 1920, 1080}, {0, 0, 1920, 1052}, 1}};
    std::vector<CapturableWindow> windows;
    RecordingPickerModel model{screens, true, [this] { return windows; }};
    std::unique_ptr<PickerScreenView> view;

    PickerScene() {
        CapturableWindow editor;
        editor.id = 11;
        editor.pid = 99;
        editor.appName = "Text Editor";
        editor.title = "notes.txt — ~/Documents";
        editor.frame = {160, 1080 - 740, 900, 600};
        CapturableWindow terminal;
        terminal.id = 12;
        terminal.appName = "Terminal";
        terminal.title = "build — bash";
        terminal.frame = {1000, 1080 - 840, 760, 520};
        windows = {terminal, editor};
        model.refreshWindows();
        QImage icon(44, 44, QImage::Format_ARGB32);
        icon.fill(Qt::transparent);
        {
            QPainter p(&icon);
            p.setRenderHint(QPainter::Antialiasing);
            p.setBrush(QColor(70, 140, 230));
            p.setPen(Qt::NoPen);
            p.drawRoundedRect(QRectF(2, 2, 40, 40), 9, 9);
        }
        view = std::make_unique<PickerScreenView>(
            model, preferences.preferences(), screens[0].frame, 1, "Virtual-1", 1.0, 0.45,
            fakeDesktop({1920, 1080}), [icon](uint32_t) { return icon; });
        view->resize(1920, 1080);
    }
    QImage shoot(const QString& name) {
        view->modelChanged();
        view->modelChanged();  // once more, with the bar's reported frame
        QImage image = view->grab().toImage();
        image.save(shotPath(name));
        return image;
    }
};

int brightness(QRgb c) {
    return qRed(c) + qGreen(c) + qBlue(c);
}

TEST(RecordingFlowScreenshots, PickerInEachMode) {
    VM_REQUIRE_DISPLAY();
    ASSERT_TRUE(flowApplication());
    QPixmap desktop = fakeDesktop({1920, 1080});
    QImage plain = desktop.toImage();

    {
        SCOPED_TRACE("full screen, pinned");
        PickerScene s;
        s.model.updatePointer({900, 500});
        s.model.pinnedDisplay = 1;
        QImage shot = s.shoot("picker-display");
        // The recorded region (below the 28-pixel top bar) is clear, the band above dimmed.
        EXPECT_EQ(shot.pixel(40, 600), plain.pixel(40, 600));
        EXPECT_LT(brightness(shot.pixel(960, 10)), brightness(plain.pixel(960, 10)));
        QColor edge(shot.pixel(960, 1078));
        EXPECT_GT(edge.red(), 180);
        EXPECT_LT(edge.green(), 90);
        // The bar sits at the bottom of the screen in this mode.
        ASSERT_FALSE(s.view->bar()->isHidden());
        EXPECT_GT(s.view->bar()->geometry().center().y(), 900);
    }
    {
        SCOPED_TRACE("window, hovered");
        PickerScene s;
        s.model.setMode(CaptureMode::window);
        s.model.updatePointer({400, 700});  // over the editor
        QImage shot = s.shoot("picker-window");
        EXPECT_EQ(shot.pixel(200, 200), plain.pixel(200, 200));  // inside the editor
        EXPECT_LT(brightness(shot.pixel(1500, 1000)), brightness(plain.pixel(1500, 1000)));
    }
    {
        SCOPED_TRACE("area near the bottom: the bar moves to the top");
        PickerScene s;
        s.model.setMode(CaptureMode::area);
        s.model.area = Rect{300, 60, 1000, 500};  // reaches into the bottom 190 points
        s.model.areaDisplay = 1;
        QImage shot = s.shoot("picker-area-bar-top");
        EXPECT_LT(s.view->bar()->geometry().center().y(), 200);
        EXPECT_EQ(shot.pixel(800, 700), plain.pixel(800, 700));
    }
    {
        SCOPED_TRACE("area in the middle: the bar stays at the bottom");
        PickerScene s;
        s.model.setMode(CaptureMode::area);
        s.model.area = Rect{560, 400, 800, 450};
        s.model.areaDisplay = 1;
        s.shoot("picker-area-bar-bottom");
        EXPECT_GT(s.view->bar()->geometry().center().y(), 900);
    }
    {
        SCOPED_TRACE("area mode before a drag");
        PickerScene s;
        s.model.setMode(CaptureMode::area);
        s.shoot("picker-area-empty");
    }
}

TEST(RecordingFlowScreenshots, BarCountdownAndControlPanel) {
    VM_REQUIRE_DISPLAY();
    ASSERT_TRUE(flowApplication());
    {
        PickerScene s;
        RecordingPickerBar* bar = s.view->bar();
        bar->refresh();
        bar->grab(bar->barRect()).save(shotPath("picker-bar-nothing-picked"));
        s.model.setMode(CaptureMode::area);
        s.model.area = Rect{560, 400, 1280, 720};
        s.model.areaDisplay = 1;
        bar->refresh();
        QImage picked = bar->grab(bar->barRect()).toImage();
        picked.save(shotPath("picker-bar-area-picked"));
        EXPECT_EQ(RecordingPickerBar::nextCountdown(0), 3);
        EXPECT_EQ(RecordingPickerBar::nextCountdown(7), 5);
    }
    {
        CountdownBadge badge;
        QPixmap backdrop = fakeDesktop({240, 240});
        badge.setBackdrop(backdrop);
        badge.setNumber(3, 3);
        badge.setAppeared(0.7);
        badge.grab().save(shotPath("countdown"));
    }
    {
        Date started{Date::now().sinceReferenceDate - 65.4};
        RecordingControl named(started, std::string("2024-05-01 10.00.00"), [] {});
        EXPECT_EQ(named.size(), QSize(236, 64));
        EXPECT_EQ(named.elapsedText(), "01:05");
        named.grab().save(shotPath("control-panel-named"));
        RecordingControl plain(started, std::nullopt, [] {});
        EXPECT_EQ(plain.size(), QSize(176, 52));
        plain.grab().save(shotPath("control-panel"));
        RecordingBorder border(8, 3);
        border.resize(320, 200);
        QImage ring = border.grab().toImage();
        ring.save(shotPath("recording-border"));
        EXPECT_GT(QColor(ring.pixel(1, 100)).red(), 200);
    }
}

// The hint under the number is written whole, on the badge's dark backing, whatever the
// desktop behind it: light or dark.
TEST(RecordingFlowScreenshots, TheCountdownHintIsWholeOnItsDarkBacking) {
    VM_REQUIRE_DISPLAY();
    ASSERT_TRUE(flowApplication());
    const QRectF hint = CountdownBadge::hintRect();
    const QRectF side(0, 0, CountdownBadge::kSide, CountdownBadge::kSide);
    EXPECT_TRUE(side.contains(hint));
    EXPECT_TRUE(CountdownBadge::backing().contains(hint));
    struct Case {
        const char* name;
        QColor desktop;
    };
    for (const Case& c : {Case{"countdown-light", QColor(250, 250, 250)},
                          Case{"countdown-dark", QColor(24, 24, 28)}}) {
        SCOPED_TRACE(c.name);
        CountdownBadge badge;
        QPixmap backdrop(CountdownBadge::kSide, CountdownBadge::kSide);
        backdrop.fill(c.desktop);
        badge.setBackdrop(backdrop);
        badge.setNumber(2, 3);
        badge.setAppeared(1);
        QImage shot = badge.grab().toImage();
        shot.save(shotPath(c.name));
        EXPECT_TRUE(badge.mask().contains(hint.toAlignedRect().adjusted(1, 1, -1, -1)));
        // Just beyond the text's ends, above and below it: the dark backing, never the
        // desktop; the hint's white shows between them.
        const QRect r = hint.toRect();
        const QPoint centre = r.center();
        for (QPoint at :
             {QPoint(r.left() - 3, centre.y()), QPoint(r.right() + 3, centre.y()),
              QPoint(r.left() + 2, r.top() - 2), QPoint(r.right() - 2, r.top() - 2),
              QPoint(r.left() + 2, r.bottom() + 2), QPoint(r.right() - 2, r.bottom() + 2)}) {
            EXPECT_LT(qGray(shot.pixel(at)), 90) << at.x() << "," << at.y();
        }
        int bright = 0;
        for (int x = r.left(); x <= r.right(); ++x) {
            for (int y = r.top(); y <= r.bottom(); ++y)
                bright += qGray(shot.pixel(x, y)) > 140;
        }
        EXPECT_GT(bright, 40);
    }
}

}  // namespace
}  // namespace vm

namespace vm {
namespace {

void click(QWidget* w, QPointF at) {
    QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}

TEST(RecordingPickerBarTest, ButtonsChangeTheModelAndThePreferences) {
    VM_REQUIRE_DISPLAY();
    ASSERT_TRUE(flowApplication());
    PickerScene s;
    RecordingPickerBar* bar = s.view->bar();
    int starts = 0, cancels = 0;
    auto item = [&](RecordingPickerBar::Kind kind, int index = 0) {
        for (const auto& i : bar->items()) {
            if (i.kind == kind && i.index == index)
                return i;
        }
        ADD_FAILURE() << "no such item";
        return bar->items().front();
    };
    using Kind = RecordingPickerBar::Kind;
    auto& prefs = s.preferences.preferences();

    click(bar, item(Kind::cancel).rect.center());  // no action set: nothing happens
    s.model.onStart = [&] { ++starts; };
    s.model.onCancel = [&] { ++cancels; };
    s.model.setMode(CaptureMode::area);
    bar->refresh();
    EXPECT_EQ(bar->tooltip(item(Kind::start)), "Choose what to record first");
    click(bar, item(Kind::start).rect.center());
    EXPECT_EQ(starts, 0);
    click(bar, item(Kind::cancel).rect.center());
    EXPECT_EQ(cancels, 1);

    std::vector<int> cycle;
    for (int i = 0; i < 4; ++i) {
        click(bar, item(Kind::countdown).rect.center());
        cycle.push_back(prefs.value("countdownSeconds").toInt());
    }
    EXPECT_EQ(cycle, (std::vector<int>{5, 10, 0, 3}));  // from the default 3
    click(bar, item(Kind::toggle, 0).rect.center());
    EXPECT_EQ(prefs.value("recordSystemAudio").toBool(), false);
    click(bar, item(Kind::toggle, 2).rect.center());
    EXPECT_EQ(prefs.value("recordCamera").toBool(), true);

    // The Full Screen pill picks the display under the pointer when none is selected.
    s.model.updatePointer({500, 500});
    click(bar, item(Kind::pill, 0).rect.center());
    EXPECT_EQ(s.model.mode(), CaptureMode::fullScreen);
    EXPECT_EQ(s.model.selectedDisplay, 1u);
    bar->refresh();
    EXPECT_TRUE(bar->tooltip(item(Kind::start)).startsWith("Start recording"));
    click(bar, item(Kind::start).rect.center());
    EXPECT_EQ(starts, 1);
}

// What a screen reader reads of the bar: every painted item an element with its name,
// role, checked state and place, pressed as a click presses it.
TEST(RecordingPickerBarTest, AssistiveTechnologyReadsAndPressesEveryItem) {
    VM_REQUIRE_DISPLAY();
    ASSERT_TRUE(flowApplication());
    PickerScene s;
    RecordingPickerBar* bar = s.view->bar();
    int starts = 0;
    s.model.onStart = [&] { ++starts; };
    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(bar);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->text(QAccessible::Name), "Recording picker");
    ASSERT_EQ(read->childCount(), int(bar->items().size()));
    QStringList names;
    for (int i = 0; i < read->childCount(); ++i) {
        QAccessibleInterface* item = read->child(i);
        ASSERT_TRUE(item && item->isValid());
        EXPECT_EQ(item->parent(), read);
        EXPECT_EQ(read->indexOfChild(item), i);
        const QRect local = bar->items()[size_t(i)].rect.toAlignedRect();
        EXPECT_EQ(item->rect(), QRect(bar->mapToGlobal(local.topLeft()), local.size()));
        names << item->text(QAccessible::Name);
    }
    EXPECT_EQ(names, (QStringList{"Full Screen", "Window", "Area", "Record system audio",
                                  "Record microphone", "Record camera", "Countdown 3 s", "Cancel",
                                  "Start Recording"}));
    const auto element = [&](const QString& name) {
        for (int i = 0; i < read->childCount(); ++i) {
            if (read->child(i)->text(QAccessible::Name) == name)
                return read->child(i);
        }
        ADD_FAILURE() << "no element " << name.toStdString();
        return read->child(0);
    };
    EXPECT_EQ(element("Area")->role(), QAccessible::RadioButton);
    EXPECT_EQ(element("Record microphone")->role(), QAccessible::CheckBox);
    EXPECT_EQ(element("Cancel")->role(), QAccessible::Button);
    EXPECT_TRUE(element("Record system audio")->state().checked);
    EXPECT_FALSE(element("Record microphone")->state().checked);

    // Pressing the Area choice picks that mode; Start can't be pressed until an area is drawn.
    element("Area")->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(s.model.mode(), CaptureMode::area);
    bar->refresh();
    EXPECT_TRUE(element("Area")->state().checked);
    EXPECT_FALSE(element("Full Screen")->state().checked);
    EXPECT_TRUE(element("Start Recording")->state().disabled);
    element("Start Recording")
        ->actionInterface()
        ->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(starts, 0);
    element("Record microphone")
        ->actionInterface()
        ->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(s.preferences.preferences().value("recordMicrophone").toBool());
    EXPECT_EQ(element("Record microphone")->text(QAccessible::Name), "Record microphone");
}

}  // namespace
}  // namespace vm
