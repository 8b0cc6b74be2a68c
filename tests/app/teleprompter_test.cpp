#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDir>
#include <QEnterEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <atomic>
#include <cmath>
#include <thread>

#include "app/teleprompter_controller.h"
#include "capture/engine_harness.h"
#include "capture/picture_hue.h"
#include "media/video_decoder.h"
#include "platform/x11/window_activation.h"
#include "platform/x11/x11_desktop.h"
#include "ui/kit/app_theme.h"
#include "ui/recording/flow_test_support.h"
#include "ui/teleprompter/teleprompter_panel.h"
#include "ui/teleprompter/teleprompter_rules.h"
#include "ui/teleprompter/teleprompter_text_view.h"
#include "ui/teleprompter/teleprompter_view.h"

namespace vm {
namespace {

using testing::processFor;
using testing::processUntil;
using namespace std::chrono_literals;

// The teleprompter on the test X server: a controller over preferences of the test's own,
// made after the test has stored what it needs.
class TeleprompterTest : public ::testing::Test {
  protected:
    void SetUp() override {
        VM_REQUIRE_DISPLAY();
        testing::flowApplication();
        auto desktop = X11Desktop::open();
        ASSERT_TRUE(desktop);
        screens_ = (*desktop)->screens();
        space_ = (*desktop)->space();
        ASSERT_FALSE(screens_.empty());
    }
    void TearDown() override {
        controller_.reset();
        for (auto w : windows_)
            desktop_.destroy(w);
        desktop_.sync();
    }
    TeleprompterController& controller() {
        if (!controller_)
            controller_ = std::make_unique<TeleprompterController>(preferences_.preferences());
        return *controller_;
    }
    TeleprompterModel& model() { return controller().model(); }
    TeleprompterPanel& panel() { return *controller().panel(); }
    TeleprompterView& view() { return *controller().view(); }
    QAbstractButton* button(const char* name) { return view().findChild<QAbstractButton*>(name); }
    // The centre of a widget of the panel in root pixels.
    QPoint centreOf(const char* name) {
        auto* widget = view().findChild<QWidget*>(name);
        return widget->mapToGlobal(widget->rect().center());
    }
    Rect defaultFrame() const { return TeleprompterRules::defaultFrame(screens_[0].visibleFrame); }
    xcb_window_t window(int x, int y, int w, int h, uint32_t rgb) {
        windows_.push_back(desktop_.makeWindow(x, y, w, h, rgb));
        desktop_.sync();
        return windows_.back();
    }

    testing::TestPreferences preferences_;
    testing::TestDesktop desktop_;
    std::vector<Screen> screens_;
    ScreenSpace space_;
    std::vector<xcb_window_t> windows_;
    std::unique_ptr<TeleprompterController> controller_;
};

TEST_F(TeleprompterTest, FirstShowOpensTheDefaultPanelWithTheHelpScriptAndKeepsItWhenHidden) {
    EXPECT_FALSE(controller().isVisible());
    EXPECT_EQ(controller().panel(), nullptr) << "no panel before the first show";
    EXPECT_DOUBLE_EQ(model().opacity(), 0.62);
    EXPECT_DOUBLE_EQ(model().fontSize(), 26);
    EXPECT_DOUBLE_EQ(model().speed(), 42);
    EXPECT_FALSE(model().autoScroll());
    EXPECT_FALSE(preferences_.preferences().contains("tp.opacity")) << "defaults are not stored";
    int visibilityChanges = 0;
    QObject::connect(&controller(), &TeleprompterController::isVisibleChanged,
                     [&] { ++visibilityChanges; });

    controller().show();
    ASSERT_NE(controller().panel(), nullptr);
    EXPECT_TRUE(controller().isVisible());
    EXPECT_EQ(visibilityChanges, 1);
    EXPECT_TRUE(panel().isVisible());
    EXPECT_EQ(panel().frame(), defaultFrame());
    EXPECT_EQ(panel().frame().size(), (Size{540, 260}));
    EXPECT_DOUBLE_EQ(panel().alpha(), 0.62);
    processFor(50ms);
    EXPECT_DOUBLE_EQ(panel().alpha(), 0.62);
    EXPECT_EQ(view().textView().toPlainText().toStdString(), TeleprompterRules::helpScript());
    EXPECT_FALSE(preferences_.preferences().contains("tp.text")) << "showing stores nothing";

    TeleprompterPanel* first = controller().panel();
    const Rect moved{100, 200, 500, 300};
    panel().setFrame(moved);
    controller().hide();
    EXPECT_FALSE(controller().isVisible());
    EXPECT_FALSE(panel().isVisible());
    controller().show();
    EXPECT_EQ(controller().panel(), first) << "one panel for the controller's life";
    EXPECT_EQ(panel().frame(), moved) << "it keeps its place while hidden";
    EXPECT_EQ(visibilityChanges, 3);
}

TEST_F(TeleprompterTest, TheStoredFramePlacesThePanelOnlyWhenItReadsAndMeetsAScreen) {
    struct Case {
        const char* name;
        const char* stored;
        std::optional<Rect> expected;  // none: the default frame
    };
    const Case cases[] = {
        {"a piece that is no number is dropped", "10,x,20,300,200", Rect{10, 20, 300, 200}},
        {"smaller than the minimum keeps its size", "40,60,200,100", Rect{40, 60, 200, 100}},
        {"three numbers", "10,20,300", std::nullopt},
        {"five numbers", "10,20,300,200,50", std::nullopt},
        {"only commas", ",,,", std::nullopt},
        {"off every screen", "-9000,-9000,540,260", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        controller_.reset();
        preferences_.set("tp.frame", c.stored);
        controller().show();
        ASSERT_NE(controller().panel(), nullptr);
        EXPECT_EQ(panel().frame(), c.expected.value_or(defaultFrame()));
        EXPECT_EQ(preferences_.preferences().value("tp.frame").toString(), c.stored)
            << "the stored text stays until a drag writes it";
    }
}

TEST_F(TeleprompterTest, OpacityReachesThePanelOnALaterTurnNeverBelowTheFloorNorWhileEditing) {
    preferences_.set("tp.opacity", 0.05);
    controller().show();
    EXPECT_DOUBLE_EQ(panel().alpha(), 0.05) << "show sets the stored opacity as it is";
    EXPECT_TRUE(processUntil([&] { return panel().alpha() == 0.15; }))
        << "the first delivery raises it to the floor";
    controller().hide();
    controller().show();
    EXPECT_DOUBLE_EQ(panel().alpha(), 0.05);
    processFor(50ms);
    EXPECT_DOUBLE_EQ(panel().alpha(), 0.05) << "nothing raises it until the opacity changes";

    model().setOpacity(0.2);
    EXPECT_DOUBLE_EQ(panel().alpha(), 0.05) << "never inside the assignment";
    EXPECT_TRUE(processUntil([&] { return panel().alpha() == 0.2; }));
    EXPECT_DOUBLE_EQ(preferences_.preferences().value("tp.opacity").toDouble(), 0.2);

    controller().beginEditing();
    EXPECT_DOUBLE_EQ(panel().alpha(), 1);
    model().setOpacity(0.4);
    processFor(50ms);
    EXPECT_DOUBLE_EQ(panel().alpha(), 1) << "opaque while editing";
    controller().endEditing();
    EXPECT_DOUBLE_EQ(panel().alpha(), 0.4);

    // Another writer of the preference reaches the model, the slider and the panel.
    preferences_.set("tp.opacity", 0.7);
    EXPECT_DOUBLE_EQ(model().opacity(), 0.7);
    EXPECT_TRUE(processUntil([&] { return panel().alpha() == 0.7; }));
}

TEST_F(TeleprompterTest, ToolbarButtonsStepSpeedAndTextSizeWithinTheirLimits) {
    struct Case {
        const char* name;
        const char* key;
        double stored;
        const char* button;
        double expected;
    };
    const Case cases[] = {
        {"slower at 18", "tp.speed", 18, "slower", 12},
        {"slower at 12", "tp.speed", 12, "slower", 12},
        {"faster at 214", "tp.speed", 214, "faster", 220},
        {"slower from a stored 500", "tp.speed", 500, "slower", 488},
        {"faster from a stored 500", "tp.speed", 500, "faster", 220},
        {"smaller text at 15", "tp.fontSize", 15, "smallerText", 14},
        {"larger text at 63", "tp.fontSize", 63, "largerText", 64},
    };
    preferences_.set("tp.autoScroll", true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        controller_.reset();
        preferences_.set(c.key, c.stored);
        controller().show();
        EXPECT_DOUBLE_EQ(preferences_.preferences().value(c.key).toDouble(), c.stored)
            << "a stored value is used unclamped";
        button(c.button)->click();
        EXPECT_DOUBLE_EQ(preferences_.preferences().value(c.key).toDouble(), c.expected);
        const double shown =
            std::string(c.key) == "tp.speed" ? model().speed() : model().fontSize();
        EXPECT_DOUBLE_EQ(shown, c.expected);
    }

    // A new text size restyles the whole script: font and line spacing of 0.34 of it.
    QTextCursor last(view().textView().document()->lastBlock());
    EXPECT_EQ(last.charFormat().font().pixelSize(), 64);
    EXPECT_DOUBLE_EQ(last.blockFormat().lineHeight(), 0.34 * 64);
    EXPECT_EQ(last.blockFormat().lineHeightType(), int(QTextBlockFormat::LineDistanceHeight));

    // The speed buttons come and go with auto-scroll.
    EXPECT_FALSE(button("slower")->isHidden());
    button("autoScroll")->click();
    EXPECT_FALSE(model().autoScroll());
    EXPECT_FALSE(preferences_.preferences().value("tp.autoScroll").toBool());
    EXPECT_TRUE(button("slower")->isHidden());
    EXPECT_TRUE(button("faster")->isHidden());
    EXPECT_EQ(button("autoScroll")->toolTip(), "Start auto-scroll");
    button("autoScroll")->click();
    EXPECT_FALSE(button("faster")->isHidden());
    EXPECT_EQ(button("autoScroll")->toolTip(), "Pause auto-scroll");
}

TEST_F(TeleprompterTest, TheHandleMovesThePanelAndTheGripResizesItStoringTheFrameAtTheEnd) {
    controller().show();
    processFor(100ms);
    const Rect start = panel().frame();
    testing::TestDesktop pointer;

    QPoint handle = centreOf("moveHandle");
    testing::dragPointer(pointer, handle.x(), handle.y(), handle.x() + 100, handle.y() + 50);
    const Rect moved{start.x + 100, start.y - 50, start.width, start.height};
    EXPECT_TRUE(processUntil([&] { return panel().frame() == moved; }))
        << panel().frame().x << "," << panel().frame().y;
    EXPECT_EQ(preferences_.preferences().value("tp.frame").toString().toStdString(),
              TeleprompterRules::formatFrame(moved));

    // Towards the top left, past the minimum: 340 × 150 with the top-left corner in place.
    QPoint grip = centreOf("resizeGrip");
    testing::dragPointer(pointer, grip.x(), grip.y(), grip.x() - 400, grip.y() - 300);
    const Rect smallest{moved.x, moved.maxY() - 150, 340, 150};
    EXPECT_TRUE(processUntil([&] { return panel().frame() == smallest; }))
        << panel().frame().width << "×" << panel().frame().height;
    EXPECT_EQ(preferences_.preferences().value("tp.frame").toString().toStdString(),
              TeleprompterRules::formatFrame(smallest));

    // A new controller (the next launch) opens where the panel was left.
    controller_.reset();
    controller().show();
    EXPECT_EQ(panel().frame(), smallest);
}

TEST_F(TeleprompterTest, EditingTakesTheKeyboardStoresEachKeystrokeAndGivesItBack) {
    const xcb_window_t other = window(40, 40, 300, 200, testing::pixelOf(90, 90, 90));
    xcb_set_input_focus(desktop_.c(), XCB_INPUT_FOCUS_POINTER_ROOT, other, XCB_CURRENT_TIME);
    desktop_.sync();
    controller().show();
    processFor(100ms);
    ASSERT_EQ(x11::focusedWindow().value_or(x11::FocusedWindow{}).window, other)
        << "showing takes no keyboard";
    // A click on the toolbar acts at once and leaves the keyboard where it is.
    QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
    QCoreApplication::sendEvent(&view(), &enter);
    const QPoint play = centreOf("autoScroll");
    desktop_.movePointer(play.x(), play.y());
    processFor(50ms);
    desktop_.button(1, true);
    desktop_.button(1, false);
    desktop_.sync();
    EXPECT_TRUE(processUntil([&] { return model().autoScroll(); }));
    processFor(50ms);
    EXPECT_EQ(x11::focusedWindow().value_or(x11::FocusedWindow{}).window, other);

    controller().beginEditing();
    EXPECT_TRUE(model().editing());
    EXPECT_TRUE(panel().editable());
    const auto panelWindow = uint32_t(panel().winId());
    ASSERT_TRUE(processUntil([&] {
        auto focused = x11::focusedWindow();
        return focused && focused->window == panelWindow;
    }));
    EXPECT_EQ(button("editScript")->toolTip(), "Done editing");
    EXPECT_TRUE(processUntil([&] { return view().textView().hasFocus(); }));

    for (uint32_t key : {0x68u /* h */, 0x69u /* i */}) {
        testing::typeKey(desktop_, key);
        processFor(30ms);
    }
    ASSERT_TRUE(processUntil([&] { return view().textView().toPlainText().startsWith("hi"); }))
        << view().textView().toPlainText().left(20).toStdString();
    EXPECT_EQ(preferences_.preferences().value("tp.text").toString(),
              view().textView().toPlainText())
        << "every keystroke is stored";

    controller().endEditing();
    EXPECT_FALSE(model().editing());
    EXPECT_FALSE(panel().editable());
    EXPECT_TRUE(processUntil([&] {
        auto focused = x11::focusedWindow();
        return focused && focused->window == other;
    })) << "the keyboard goes back to the window that had it";
    EXPECT_EQ(view().textView().toPlainText(), model().text());
    EXPECT_EQ(button("editScript")->toolTip(), "Edit script");

    // Hiding while editing ends the edit first.
    controller().beginEditing();
    controller().hide();
    EXPECT_FALSE(model().editing());
    EXPECT_FALSE(controller().isVisible());
    EXPECT_TRUE(processUntil([&] {
        auto focused = x11::focusedWindow();
        return focused && focused->window == other;
    }));
}

TEST_F(TeleprompterTest, AutoScrollRunsWhileOnScreenAndNotEditingAndGoesOnFromWhereItStopped) {
    QString script;
    for (int line = 1; line <= 120; ++line)
        script += QString("Line %1 of a long script to read aloud\n").arg(line);
    preferences_.set("tp.text", script);
    preferences_.set("tp.autoScroll", true);
    preferences_.set("tp.speed", 220);
    TeleprompterTextView* text = nullptr;
    controller().show();
    text = &view().textView();
    EXPECT_TRUE(text->isAutoScrolling());
    ASSERT_GT(text->bottomOffset(), 100);
    ASSERT_TRUE(processUntil([&] { return text->scrollOffset() > 5; }));

    controller().beginEditing();
    EXPECT_FALSE(text->isAutoScrolling()) << "paused while editing";
    const double paused = text->scrollOffset();
    processFor(100ms);
    EXPECT_DOUBLE_EQ(text->scrollOffset(), paused) << "the text stays where it is";
    controller().endEditing();
    EXPECT_TRUE(text->isAutoScrolling());
    ASSERT_TRUE(processUntil([&] { return text->scrollOffset() > paused + 5; }));

    controller().hide();
    EXPECT_FALSE(text->isAutoScrolling());
    controller().show();
    EXPECT_TRUE(text->isAutoScrolling());
    button("autoScroll")->click();
    EXPECT_FALSE(text->isAutoScrolling());

    // A script that fits: the timer runs and nothing moves.
    model().setText("Short.");
    model().setAutoScroll(true);
    EXPECT_TRUE(text->isAutoScrolling());
    processFor(100ms);
    EXPECT_DOUBLE_EQ(text->bottomOffset(), 0);
    EXPECT_DOUBLE_EQ(text->scrollOffset(), 0);
}

TEST_F(TeleprompterTest, StaysOutOfADisplayRecordingWhileOnScreen) {
    // A red window under the panel, a green one elsewhere changing so frames keep coming.
    window(100, 100, 800, 500, testing::pixelOf(255, 0, 0));
    const xcb_window_t changing = window(1000, 700, 40, 40, testing::pixelOf(0, 255, 0));
    const Rect panelPx{200, 150, 540, 260};
    preferences_.set("tp.opacity", 1.0);
    preferences_.set("tp.frame", QString::fromStdString(
                                     TeleprompterRules::formatFrame(space_.toGlobal(panelPx))));
    controller().show();
    // A spot of the card below the script's first lines: on screen, the card darkens the
    // red below it.
    const QPoint centre(int(panelPx.x) + 300, int(panelPx.y) + 225);
    ASSERT_TRUE(processUntil([&] {
        QImage seen =
            QGuiApplication::primaryScreen()->grabWindow(0, centre.x(), centre.y(), 1, 1).toImage();
        return qRed(seen.pixel(0, 0)) < 170;
    })) << "the panel is on screen";

    CaptureEngine::Options options;
    options.hideNotifications = [] { return true; };
    testing::EngineHarness harness([] { return nullptr; }, options);
    ASSERT_TRUE(harness.recordDisplay(false)) << harness.engine().lastError().value_or("");
    auto folder = harness.folder();
    for (int step = 0; step < 20; ++step) {
        desktop_.fill(changing,
                      step % 2 ? testing::pixelOf(0, 200, 0) : testing::pixelOf(0, 255, 0));
        processFor(50ms);
    }
    ASSERT_TRUE(harness.engine().stop()) << harness.engine().lastError().value_or("");
    EXPECT_TRUE(controller().isVisible());

    auto decoder = media::VideoDecoder::open(folder / RecordingSession::kCaptureMovie);
    ASSERT_TRUE(decoder) << decoder.error().message;
    auto frame = decoder->frameAt(0.5);
    ASSERT_TRUE(frame && frame.value());
    using testing::Hue;
    for (QPoint p : {centre, QPoint(int(panelPx.x) + 30, int(panelPx.y) + 20),
                     QPoint(int(panelPx.maxX()) - 20, int(panelPx.maxY()) - 20)}) {
        SCOPED_TRACE(p.x());
        EXPECT_EQ(testing::hueAt(*frame.value(), p.x(), p.y()), Hue::red);
    }
}

// Pictures of the panel over a light and a dark desktop, written to "screenshots/" beside
// the test for a person to look at: at rest, with its toolbar under the pointer, and while
// its script is edited with auto-scroll on. The pixels that matter are checked here.
class TeleprompterScreenshots : public TeleprompterTest,
                                public ::testing::WithParamInterface<const char*> {
  protected:
    // A stand-in desktop: wallpaper, a document window with lines of text, a top panel.
    static QPixmap desktopPicture(QSize size, bool dark) {
        QPixmap picture(size);
        QPainter p(&picture);
        QLinearGradient sky(0, 0, size.width(), size.height());
        sky.setColorAt(0, dark ? QColor(28, 34, 52) : QColor(150, 190, 230));
        sky.setColorAt(1, dark ? QColor(60, 40, 70) : QColor(240, 215, 180));
        p.fillRect(picture.rect(), sky);
        p.fillRect(QRect(0, 0, size.width(), 28),
                   dark ? QColor(20, 20, 22) : QColor(236, 236, 238));
        const QRect document(260, 120, 1100, 760);
        p.fillRect(document, dark ? QColor(36, 38, 44) : QColor(252, 252, 252));
        p.fillRect(QRect(document.x(), document.y(), document.width(), 34),
                   dark ? QColor(52, 54, 60) : QColor(226, 226, 230));
        p.setPen(dark ? QColor(210, 210, 215) : QColor(40, 40, 46));
        QFont font = p.font();
        font.setPixelSize(15);
        p.setFont(font);
        for (int line = 0; line < 30; ++line)
            p.drawText(document.x() + 30, document.y() + 70 + line * 22,
                       QString("%1  let frame = composer.render(at: time, size: output)")
                           .arg(line + 1, 2));
        return picture;
    }
    static double meanGray(const QImage& image, const QRect& area) {
        double sum = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                sum += qGray(image.pixel(x, y));
        return sum / (area.width() * area.height());
    }
    static void save(const QImage& image, const std::string& name) {
        QDir().mkpath("screenshots");
        image.save(QString::fromStdString("screenshots/" + name + ".png"));
    }
};

TEST_P(TeleprompterScreenshots, AtRestUnderThePointerAndWhileEditing) {
    const std::string theme = GetParam();
    const bool dark = theme == "dark";
    // The pointer away from the panel: it shows at rest first.
    desktop_.movePointer(5, 1075);
    desktop_.sync();
    applyAppTheme(QString::fromStdString(theme));
    QLabel desktop;
    desktop.setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
    desktop.setPixmap(desktopPicture({1920, 1080}, dark));
    desktop.setGeometry(0, 0, 1920, 1080);
    desktop.show();
    // Without a compositor the panel blends over a picture of the screen taken when it
    // shows: wait until the screen really shows the test's desktop there (a busy machine
    // paints late; another test's window may cover it for a while).
    const QRect area(520, 240, 540, 260);
    const QImage expected = desktop.grab(area).toImage();
    const bool onScreen = processUntil([&] {
        const QImage shown =
            QGuiApplication::primaryScreen()->grabWindow(0, 520, 240, 540, 260).toImage();
        return std::abs(meanGray(shown, {0, 0, 540, 260}) - meanGray(expected, {0, 0, 540, 260})) <
               1;
    });
    if (!onScreen)
        GTEST_SKIP() << "the screen never showed the test's desktop behind the panel";

    const Rect panelPx{520, 240, 540, 260};
    preferences_.set("tp.frame", QString::fromStdString(
                                     TeleprompterRules::formatFrame(space_.toGlobal(panelPx))));
    preferences_.set("tp.speed", 54);
    controller().show();
    processFor(300ms);
    const QImage behind = desktop.grab(area).toImage();

    // A stretch of the card below the script and a spot the toolbar covers when shown.
    const QRect card(200, 215, 200, 30);
    const QPoint bar(300, 22);
    const QImage rest = panel().grab().toImage();
    save(rest, "teleprompter-" + theme);
    EXPECT_LT(meanGray(rest, card), meanGray(behind, card) * 0.8) << "the card darkens";
    EXPECT_GT(meanGray(rest, card), 0) << "and lets the desktop show through";

    QEnterEvent enter(QPointF(300, 100), QPointF(300, 100), QPointF(820, 340));
    QCoreApplication::sendEvent(&view(), &enter);
    ASSERT_TRUE(processUntil([&] { return view().chromeOpacity() == 1; }));
    const QImage hovered = panel().grab().toImage();
    save(hovered, "teleprompter-toolbar-" + theme);
    EXPECT_LT(qGray(hovered.pixel(bar)), qGray(rest.pixel(bar))) << "the toolbar's bar shows";

    model().setAutoScroll(true);
    controller().beginEditing();
    processFor(100ms);
    const QImage editing = panel().grab().toImage();
    save(editing, "teleprompter-editing-" + theme);
    EXPECT_LT(meanGray(editing, card), meanGray(rest, card)) << "darker while editing";
    controller().endEditing();
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&view(), &leave);
    ASSERT_TRUE(processUntil([&] { return view().chromeOpacity() == 0; }));
    applyAppTheme("system");
}

INSTANTIATE_TEST_SUITE_P(Themes, TeleprompterScreenshots, ::testing::Values("light", "dark"));

}  // namespace
}  // namespace vm
