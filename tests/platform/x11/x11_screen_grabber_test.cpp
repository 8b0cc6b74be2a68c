#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>

#include <xcb/shape.h>

#include "base/monotonic_clock.h"
#include "platform/x11/own_windows.h"
#include "platform/x11/screen_grabber.h"
#include "platform/x11/x11_desktop.h"
#include "platform/x11/x11_window_exclusion.h"
#include "support/private_x_server.h"
#include "support/x11_test_support.h"

namespace vm {
namespace {

using testing::eventually;
using testing::pixelOf;
using testing::TestDesktop;

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};
std::ostream& operator<<(std::ostream& o, Rgb c) {
    return o << "rgb(" << c.r << "," << c.g << "," << c.b << ")";
}

Rgb at(const ScreenFrame& f, int x, int y) {
    const uint8_t* p = f.bgra.data() + (size_t(y) * f.width + x) * 4;
    return {p[2], p[1], p[0]};
}

// Collects what a grabber delivers on its queue.
class Sink {
  public:
    ScreenGrabber::FrameHandler handler() {
        return [this](std::shared_ptr<const ScreenFrame> f) {
            std::lock_guard lock(mutex_);
            frames_.push_back(std::move(f));
        };
    }
    size_t count() {
        std::lock_guard lock(mutex_);
        return frames_.size();
    }
    std::shared_ptr<const ScreenFrame> last() {
        std::lock_guard lock(mutex_);
        return frames_.empty() ? nullptr : frames_.back();
    }
    std::vector<std::shared_ptr<const ScreenFrame>> all() {
        std::lock_guard lock(mutex_);
        return frames_;
    }

  private:
    std::mutex mutex_;
    std::vector<std::shared_ptr<const ScreenFrame>> frames_;
};

class GrabberTest : public ::testing::Test {
  protected:
    void SetUp() override {
        VM_REQUIRE_DISPLAY();
        ASSERT_TRUE(test_.ok());
        auto desktop = X11Desktop::open();
        ASSERT_TRUE(desktop);
        space_ = (*desktop)->space();
        auto grabber = makeX11ScreenGrabber();
        ASSERT_TRUE(grabber) << grabber.error().message;
        grabber_ = std::move(grabber.value());
    }
    void TearDown() override {
        if (grabber_)
            grabber_->stop();
        for (auto w : windows_)
            test_.destroy(w);
    }
    xcb_window_t window(int x, int y, int w, int h, uint32_t rgb) {
        windows_.push_back(test_.makeWindow(x, y, w, h, rgb));
        return windows_.back();
    }
    // Starts on a region given in root pixels.
    void startRegion(int x, int y, int w, int h) {
        GrabTarget target{
            space_.toGlobal(Rect{double(x), double(y), double(w), double(h)}), 0, {w, h}};
        auto started = grabber_->start(target, queue_, sink_.handler());
        ASSERT_TRUE(started) << started.error().message;
    }
    // A notification pop-up; `framed` puts it inside a plain top-level window, as a
    // window manager does with the windows it manages.
    xcb_window_t notification(int x, int y, int w, int h, uint32_t rgb, bool framed) {
        if (framed)
            return test_.makeNotification(x, y, w, h, rgb, window(x, y, w, h, pixelOf(0, 0, 0)));
        windows_.push_back(test_.makeNotification(x, y, w, h, rgb));
        return windows_.back();
    }
    // Waits for a frame whose pixel at (x, y) has the colour.
    bool frameShows(int x, int y, Rgb colour) {
        return eventually([&] {
            auto f = sink_.last();
            return f && at(*f, x, y) == colour;
        });
    }

    TestDesktop test_;
    ScreenSpace space_;
    // Before the queue: frames still on the queue when a test ends are handed to it while
    // the queue drains on its way out.
    Sink sink_;
    SerialQueue queue_{"com.vellomark.capture"};
    std::unique_ptr<ScreenGrabber> grabber_;
    std::vector<xcb_window_t> windows_;
};

TEST_F(GrabberTest, DeliversTheRegionInBgraWithMonotonicTimes) {
    window(1000, 600, 200, 100, pixelOf(255, 0, 0));
    window(1100, 650, 50, 20, pixelOf(0, 255, 0));
    int64_t before = monotonicNanoseconds();
    startRegion(1000, 600, 200, 100);
    ASSERT_TRUE(frameShows(10, 10, {255, 0, 0}));
    auto f = sink_.last();
    EXPECT_EQ(f->width, 200);
    EXPECT_EQ(f->height, 100);
    EXPECT_EQ(at(*f, 100, 50), (Rgb{0, 255, 0}));
    EXPECT_EQ(at(*f, 149, 69), (Rgb{0, 255, 0}));
    EXPECT_EQ(at(*f, 150, 70), (Rgb{255, 0, 0}));
    // Frames carry the X server's time of the change, which counts whole milliseconds.
    EXPECT_GE(f->ptsNs, before - 1'000'000);
    EXPECT_LE(f->ptsNs, monotonicNanoseconds());
}

TEST_F(GrabberTest, NewFramesOnlyWhenThePictureChanges) {
    xcb_window_t w = window(1000, 600, 200, 100, pixelOf(255, 0, 0));
    startRegion(1000, 600, 200, 100);
    ASSERT_TRUE(frameShows(10, 10, {255, 0, 0}));
    size_t before = sink_.count();
    // A change outside the region brings no frame; the change inside does.
    xcb_window_t outside = window(10, 10, 50, 50, pixelOf(9, 9, 9));
    test_.fill(outside, pixelOf(8, 8, 8));
    test_.fill(w, pixelOf(0, 0, 255));
    ASSERT_TRUE(frameShows(10, 10, {0, 0, 255}));
    auto frames = sink_.all();
    for (size_t i = before; i + 1 < frames.size(); ++i) {
        EXPECT_EQ(at(*frames[i], 10, 10), (Rgb{255, 0, 0})) << "frame " << i << " repeats";
    }
    for (size_t i = 1; i < frames.size(); ++i)
        EXPECT_GT(frames[i]->ptsNs, frames[i - 1]->ptsNs);
}

// The nice value of this process's thread named `name`; empty when there is none.
std::optional<int> niceOfThread(const std::string& name) {
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string said;
        if (!std::getline(comm, said) || said != name)
            continue;
        std::ifstream stat(task.path() / "stat");
        std::string line;
        std::getline(stat, line);
        // The nice value is the 19th field; the 2nd (the name) ends at the last ')'.
        std::istringstream fields(line.substr(line.rfind(')') + 2));
        std::string field;
        for (int n = 3; n < 19; ++n)
            fields >> field;
        int nice = 0;
        if (fields >> nice)
            return nice;
    }
    return std::nullopt;
}

// Whether a thread of this process may raise its priority to nice -10.
bool mayRaisePriority() {
    bool raised = false;
    std::thread([&] { raised = setpriority(PRIO_PROCESS, id_t(gettid()), -10) == 0; }).join();
    return raised;
}

// The grabbing thread works on a taken picture at its normal priority and asks for the
// raised one again after it, so it waits for the next change raised however many frames
// it made, the rebuilding under our windows among them.
TEST_F(GrabberTest, BetweenFramesTheGrabbingThreadWaitsAtItsRaisedPriority) {
    xcb_window_t painted = window(300, 300, 400, 300, pixelOf(255, 0, 0));
    windows_.push_back(test_.makeWindow(350, 350, 100, 100, pixelOf(0, 0, 255), "",
                                        uint32_t(getpid())));  // ours
    startRegion(300, 300, 400, 300);
    ASSERT_TRUE(frameShows(10, 10, {255, 0, 0}));
    auto niceWhileWaiting = [] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        return niceOfThread("vellomark-grab");
    };
    const std::optional<int> waiting = niceWhileWaiting();
    ASSERT_TRUE(waiting);
    for (int change = 1; change <= 20; ++change) {
        test_.fill(painted, pixelOf(255, change, 0));
        ASSERT_TRUE(frameShows(60, 60, {255, change, 0})) << "change " << change;
    }
    EXPECT_EQ(niceWhileWaiting(), waiting);
    if (mayRaisePriority()) {
        EXPECT_LT(*waiting, getpriority(PRIO_PROCESS, id_t(gettid())));
    }
}

TEST_F(GrabberTest, OwnWindowIsAbsentWhileTheForeignWindowUnderItShows) {
    window(300, 300, 400, 300, pixelOf(255, 0, 0));                     // foreign, below
    window(390, 390, 20, 20, pixelOf(255, 255, 0));                     // over it, partly ours
    xcb_window_t own = window(400, 350, 100, 100, pixelOf(0, 0, 255));  // ours, above
    window(450, 400, 20, 20, pixelOf(0, 255, 0));                       // foreign, above ours
    startRegion(200, 200, 600, 500);
    ASSERT_TRUE(frameShows(210, 160, {0, 0, 255})) << "without exclusion our window shows";

    registerOwnWindow(own);               // made without _NET_WM_PID, so it is registered
    test_.fill(own, pixelOf(0, 0, 254));  // a change so a new frame comes
    bool excluded = frameShows(210, 160, {255, 0, 0});
    unregisterOwnWindow(own);
    ASSERT_TRUE(excluded);
    auto f = sink_.last();
    EXPECT_EQ(at(*f, 205, 155), (Rgb{255, 0, 0})) << "our window's corner";
    EXPECT_EQ(at(*f, 295, 245), (Rgb{255, 0, 0})) << "our window's far corner";
    EXPECT_EQ(at(*f, 260, 210), (Rgb{0, 255, 0})) << "a foreign window above ours stays";
    EXPECT_EQ(at(*f, 205, 200), (Rgb{255, 255, 0})) << "one between shows over the one below";
    for (int x = 200; x < 300; x += 7) {
        for (int y = 150; y < 250; y += 7) {
            ASSERT_NE(at(*f, x, y), (Rgb{0, 0, 254})) << x << "," << y;
        }
    }
}

// The server is not held while grabbing, so our window can move between the picture and
// the question of where it is; such a picture is taken again rather than delivered.
TEST_F(GrabberTest, AnOwnWindowMovingWithoutPauseNeverShowsAndFramesKeepComing) {
    window(200, 200, 600, 500, pixelOf(255, 0, 0));
    startRegion(200, 200, 600, 500);
    ASSERT_TRUE(frameShows(10, 10, {255, 0, 0}));
    size_t before = sink_.count();
    std::atomic<bool> moving{true};
    std::thread mover([&] {
        TestDesktop desktop;
        xcb_window_t own =
            desktop.makeWindow(100, 250, 120, 90, pixelOf(0, 0, 255), "", uint32_t(getpid()));
        for (int step = 0; moving; ++step)
            desktop.move(own, 100 + (step * 7) % 700, 150 + (step * 3) % 500);
        desktop.destroy(own);
    });
    bool framesCame = eventually([&] { return sink_.count() >= before + 60; });
    moving = false;
    mover.join();
    EXPECT_TRUE(framesCame) << sink_.count() - before << " frames while our window moved";
    auto frames = sink_.all();
    for (size_t i = before; i < frames.size(); ++i) {
        int blue = 0;
        for (int y = 0; y < frames[i]->height; ++y) {
            for (int x = 0; x < frames[i]->width; ++x)
                blue += at(*frames[i], x, y) == Rgb{0, 0, 255};
        }
        ASSERT_EQ(blue, 0) << "frame " << i - before << " shows our window";
    }
}

// Another client changes the windows between the two questions that bracket a picture,
// as it may while the server is not held: the picture is refused exactly when it may show
// one of our windows where the answers do not place it.
TEST(WindowExclusionTake, APictureIsRefusedWhenOurWindowsChangedAroundIt) {
    VM_REQUIRE_DISPLAY();
    const x11::PixelRect region{0, 0, 400, 400};
    const uint32_t ours = uint32_t(getpid());
    struct Case {
        const char* name;
        int x, y;  // where our window starts
        std::function<void(TestDesktop&, xcb_window_t own, std::vector<xcb_window_t>& made)> change;
        bool still;
    };
    const Case cases[] = {
        {"nothing changed", 100, 100, [](auto&, auto, auto&) {}, true},
        {"moved over the region", 100, 100, [](auto& d, auto own, auto&) { d.move(own, 101, 100); },
         false},
        {"moved into the region", 500, 100, [](auto& d, auto own, auto&) { d.move(own, 350, 100); },
         false},
        {"moved outside the region", 500, 500,
         [](auto& d, auto own, auto&) { d.move(own, 600, 500); }, true},
        {"changed size", 100, 100,
         [](auto& d, auto own, auto&) {
             uint32_t size[] = {81, 80};
             xcb_configure_window(d.c(), own, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                                  size);
             d.sync();
         },
         false},
        {"hidden", 100, 100,
         [](auto& d, auto own, auto&) {
             xcb_unmap_window(d.c(), own);
             d.sync();
         },
         false},
        {"another of ours appeared", 100, 100,
         [ours](auto& d, auto, auto& made) {
             made.push_back(d.makeWindow(200, 200, 50, 50, pixelOf(0, 0, 255), "", ours));
         },
         false},
        {"a foreign window appeared", 100, 100,
         [](auto& d, auto, auto& made) {
             made.push_back(d.makeWindow(200, 200, 50, 50, pixelOf(255, 0, 0)));
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestDesktop desktop;
        ASSERT_TRUE(desktop.ok());
        std::vector<xcb_window_t> made{
            desktop.makeWindow(c.x, c.y, 80, 80, pixelOf(0, 0, 255), "", ours)};
        auto connection = x11::Connection::open();
        ASSERT_TRUE(connection);
        xcb_connection_t* own = (*connection)->get();
        x11::WindowExclusion exclusion(**connection);
        auto take = exclusion.askBefore();
        // The first questions are answered before the change, the others after it.
        std::free(xcb_get_input_focus_reply(own, xcb_get_input_focus(own), nullptr));
        c.change(desktop, made.front(), made);
        exclusion.askAfter(take);
        std::free(xcb_get_input_focus_reply(own, xcb_get_input_focus(own), nullptr));
        while (xcb_generic_event_t* event = xcb_poll_for_event(own)) {
            exclusion.noteEvent(*event);
            std::free(event);
        }
        EXPECT_EQ(exclusion.settle(take, region), c.still);
        for (xcb_window_t w : made)
            desktop.destroy(w);
    }
}

TEST_F(GrabberTest, NotificationPopUpsAreLeftOutWhenAsked) {
    window(300, 300, 400, 300, pixelOf(255, 0, 0));
    notification(350, 320, 80, 60, pixelOf(0, 0, 255), false);
    notification(500, 400, 80, 60, pixelOf(0, 0, 255), true);
    xcb_window_t changing = window(650, 550, 20, 20, pixelOf(0, 255, 0));
    startRegion(200, 200, 600, 500);
    ASSERT_TRUE(frameShows(160, 130, {0, 0, 255})) << "pop-ups show unless asked";
    EXPECT_EQ(at(*sink_.last(), 310, 210), (Rgb{0, 0, 255}));

    grabber_->setExcludesNotifications(true);
    test_.fill(changing, pixelOf(0, 254, 0));
    ASSERT_TRUE(frameShows(160, 130, {255, 0, 0}));
    EXPECT_EQ(at(*sink_.last(), 310, 210), (Rgb{255, 0, 0})) << "the one inside a frame too";

    // One that comes while grabbing is left out from its first frame on.
    size_t before = sink_.count();
    notification(600, 350, 50, 50, pixelOf(0, 0, 255), false);
    test_.fill(changing, pixelOf(0, 253, 0));
    ASSERT_TRUE(frameShows(455, 355, {0, 253, 0}));
    auto frames = sink_.all();
    for (size_t i = before; i < frames.size(); ++i)
        EXPECT_EQ(at(*frames[i], 420, 170), (Rgb{255, 0, 0})) << "frame " << i;

    grabber_->setExcludesNotifications(false);
    test_.fill(changing, pixelOf(0, 252, 0));
    EXPECT_TRUE(frameShows(160, 130, {0, 0, 255}));
}

TEST_F(GrabberTest, WhereNoWindowLiesUnderOursTheDesktopBackgroundShows) {
    xcb_connection_t* c = test_.c();
    auto& connection = test_.connection();
    const auto& screen = connection.screen();
    xcb_pixmap_t background = xcb_generate_id(c);
    xcb_create_pixmap(c, screen.root_depth, background, connection.root(), screen.width_in_pixels,
                      screen.height_in_pixels);
    xcb_gcontext_t gc = xcb_generate_id(c);
    uint32_t colour = pixelOf(0, 160, 0);
    xcb_create_gc(c, gc, background, XCB_GC_FOREGROUND, &colour);
    xcb_rectangle_t all{0, 0, screen.width_in_pixels, screen.height_in_pixels};
    xcb_poly_fill_rectangle(c, background, gc, 1, &all);
    xcb_atom_t rootPicture = connection.atom("_XROOTPMAP_ID");
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, connection.root(), rootPicture, XCB_ATOM_PIXMAP,
                        32, 1, &background);
    test_.sync();

    xcb_window_t own = test_.makeWindow(1300, 100, 100, 100, pixelOf(0, 0, 255), "", getpid());
    startRegion(1250, 50, 300, 300);
    test_.fill(own, pixelOf(0, 0, 254));
    bool shown = frameShows(100, 100, {0, 160, 0});

    xcb_delete_property(c, connection.root(), rootPicture);
    xcb_free_gc(c, gc);
    xcb_free_pixmap(c, background);
    test_.destroy(own);
    EXPECT_TRUE(shown);
}

// The border drawn around a recorded screen is a window over all of it, cut by its shape to
// a thin ring: where the shape leaves it out the screen shows through and stays as it is;
// the ring, its window's border among it, is rebuilt from what lies below.
TEST_F(GrabberTest, AShapedWindowOfOursIsLeftOutAlongItsShape) {
    xcb_connection_t* c = test_.c();
    window(200, 200, 600, 500, pixelOf(255, 0, 0));
    xcb_window_t changing = window(450, 420, 40, 40, pixelOf(0, 255, 0));
    const uint32_t blue = pixelOf(0, 0, 255);
    xcb_window_t own = test_.makeWindow(300, 300, 300, 200, blue, "", getpid());
    const uint16_t border = 3, line = 5, width = 300, height = 200;
    xcb_change_window_attributes(c, own, XCB_CW_BORDER_PIXEL, &blue);
    const uint32_t borderWidth = border;
    xcb_configure_window(c, own, XCB_CONFIG_WINDOW_BORDER_WIDTH, &borderWidth);
    // The ring counts from inside the border, so the border itself lies at negative places.
    const int16_t o = -int16_t(border);
    const uint16_t w = width + 2 * border, h = height + 2 * border;
    const xcb_rectangle_t ring[] = {
        {o, o, w, line},
        {o, int16_t(o + h - line), w, line},
        {o, int16_t(o + line), line, uint16_t(h - 2 * line)},
        {int16_t(o + w - line), int16_t(o + line), line, uint16_t(h - 2 * line)}};
    xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, XCB_CLIP_ORDERING_UNSORTED,
                         own, 0, 0, std::size(ring), ring);
    test_.sync();
    startRegion(200, 200, 600, 500);
    test_.fill(changing, pixelOf(0, 254, 0));
    ASSERT_TRUE(frameShows(260, 230, {0, 254, 0}));
    auto f = sink_.last();
    int ours = 0;
    for (int y = 0; y < f->height; ++y) {
        for (int x = 0; x < f->width; ++x)
            ours += at(*f, x, y) == Rgb{0, 0, 255};
    }
    EXPECT_EQ(ours, 0) << "pixels of our ring";
    EXPECT_EQ(at(*f, 100, 100), (Rgb{255, 0, 0})) << "the ring's outer corner";
    EXPECT_EQ(at(*f, 150, 107), (Rgb{255, 0, 0})) << "the ring's inner edge";
    test_.destroy(own);
}

// Desktops without a wallpaper tool publish no picture: the root window paints its own
// background, a plain colour or a small pattern, and that shows under our windows too,
// pixel for pixel as around them.
TEST_F(GrabberTest, WithoutAPublishedPictureTheRootsOwnBackgroundShows) {
    xcb_connection_t* c = test_.c();
    auto& connection = test_.connection();
    const xcb_window_t root = connection.root();
    const uint32_t plain = pixelOf(40, 150, 90), dot = pixelOf(250, 250, 250);
    // A 4 × 4 tile: the plain colour with one dot a row, moving right by one each row.
    xcb_pixmap_t tile = xcb_generate_id(c);
    xcb_create_pixmap(c, connection.screen().root_depth, tile, root, 4, 4);
    xcb_gcontext_t gc = xcb_generate_id(c);
    xcb_create_gc(c, gc, tile, XCB_GC_FOREGROUND, &plain);
    xcb_rectangle_t all{0, 0, 4, 4};
    xcb_poly_fill_rectangle(c, tile, gc, 1, &all);
    xcb_change_gc(c, gc, XCB_GC_FOREGROUND, &dot);
    xcb_point_t dots[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}};
    xcb_poly_point(c, XCB_COORD_MODE_ORIGIN, tile, gc, 4, dots);
    auto rootShows = [&](bool patterned, int x, int y) {
        return patterned && x % 4 == y % 4 ? Rgb{250, 250, 250} : Rgb{40, 150, 90};
    };
    struct Case {
        const char* name;
        bool patterned;
    };
    xcb_window_t own = test_.makeWindow(1300, 100, 100, 100, pixelOf(0, 0, 255), "", getpid());
    startRegion(1250, 50, 300, 300);
    for (const Case& k : {Case{"a plain colour", false}, Case{"a 4-pixel pattern", true}}) {
        SCOPED_TRACE(k.name);
        if (k.patterned)
            xcb_change_window_attributes(c, root, XCB_CW_BACK_PIXMAP, &tile);
        else
            xcb_change_window_attributes(c, root, XCB_CW_BACK_PIXEL, &plain);
        xcb_clear_area(c, 0, root, 0, 0, 0, 0);
        test_.fill(own, k.patterned ? pixelOf(0, 0, 254) : pixelOf(0, 0, 253));
        // Under the window (root pixels 1300…1399) as beside it (1250…1299).
        EXPECT_TRUE(eventually([&] {
            auto f = sink_.last();
            if (!f)
                return false;
            for (int y = 60; y < 200; y += 7) {
                for (int x = 10; x < 200; ++x) {
                    if (at(*f, x, y) != rootShows(k.patterned, 1250 + x, 50 + y))
                        return false;
                }
            }
            return true;
        })) << at(*sink_.last(), 100, 100);
    }
    const uint32_t black = 0;
    xcb_change_window_attributes(c, root, XCB_CW_BACK_PIXEL, &black);
    xcb_clear_area(c, 0, root, 0, 0, 0, 0);
    xcb_free_gc(c, gc);
    xcb_free_pixmap(c, tile);
    test_.destroy(own);
}

TEST(GrabberServerLoss, AServerThatGoesAwayEndsGrabbingWithItsReason) {
    VM_REQUIRE_DISPLAY();
    testing::PrivateXServer server;
    ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
    std::unique_ptr<ScreenGrabber> grabber;
    {
        testing::DisplayOverride display(server.display());
        auto made = makeX11ScreenGrabber();
        ASSERT_TRUE(made) << made.error().message;
        grabber = std::move(made.value());
    }
    SerialQueue queue{"com.vellomark.capture"};
    Sink sink;
    std::promise<Error> stopped;
    GrabTarget target{Rect{0, 0, 640, 480}, 0, {640, 480}};
    ASSERT_TRUE(grabber->start(target, queue, sink.handler(),
                               [&](const Error& e) { stopped.set_value(e); }));
    ASSERT_TRUE(testing::eventually([&] { return sink.count() > 0; }));

    server.kill();
    auto reason = stopped.get_future();
    ASSERT_EQ(reason.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_NE(reason.get().message.find("connection to the X server was lost"), std::string::npos);
    grabber->stop();
}

TEST_F(GrabberTest, WindowTargetFollowsTheWindowAndScalesToFit) {
    xcb_window_t w = window(100, 100, 320, 200, pixelOf(0, 200, 0));
    window(150, 150, 50, 50, pixelOf(200, 0, 0));  // covers part of it on screen
    GrabTarget target{{}, w, {640, 480}};
    ASSERT_TRUE(grabber_->start(target, queue_, sink_.handler()));
    ASSERT_TRUE(frameShows(320, 240, {0, 200, 0}));
    auto f = sink_.last();
    // 320 × 200 fits 640 × 400, with 40-pixel bands above and below.
    EXPECT_EQ(at(*f, 320, 20), (Rgb{0, 0, 0}));
    EXPECT_EQ(at(*f, 320, 460), (Rgb{0, 0, 0}));
    EXPECT_EQ(at(*f, 2, 45), (Rgb{0, 200, 0}));
    EXPECT_EQ(at(*f, 130, 150), (Rgb{0, 200, 0})) << "the covering window is not in it";

    test_.move(w, 900, 500);
    test_.fill(w, pixelOf(0, 100, 200));
    EXPECT_TRUE(frameShows(320, 240, {0, 100, 200}));
}

TEST_F(GrabberTest, ScaleToFitKeepsTheAspect) {
    std::vector<uint8_t> src(4 * 2 * 4, 255);
    ScreenFrame into;
    into.width = 8;
    into.height = 8;
    scaleToFit(src.data(), 4, 2, 16, into);
    EXPECT_EQ(at(into, 4, 1), (Rgb{0, 0, 0}));
    EXPECT_EQ(at(into, 4, 4), (Rgb{255, 255, 255}));
    EXPECT_EQ(at(into, 0, 2), (Rgb{255, 255, 255}));
    EXPECT_EQ(at(into, 4, 6), (Rgb{0, 0, 0}));
}

}  // namespace
}  // namespace vm
