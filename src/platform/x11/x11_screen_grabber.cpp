#include <poll.h>
#include <sys/ipc.h>
#include <sys/resource.h>
#include <sys/shm.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <ctime>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include <xcb/composite.h>
#include <xcb/damage.h>
#include <xcb/shm.h>

#include "base/monotonic_clock.h"
#include "base/thread_name.h"
#include "platform/x11/kept_window_pictures.h"
#include "platform/x11/screen_grabber.h"
#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_desktop.h"
#include "platform/x11/x11_window_exclusion.h"

namespace vm {

using x11::PixelRect;
using x11::Reply;

namespace {

constexpr int kBurstFrames = 3;
// Pictures taken for one frame while our windows keep moving during them; past that the
// frame is given up, and the change it would have shown is taken at the next chance.
constexpr int kTakes = 3;
constexpr int kGrabNice = -10;
constexpr uint8_t kDamageNotifyMore = 0x80;

// A shared-memory segment the server writes grabs into: attached on both sides,
// marked for removal at once so it cannot outlive the process.
class ShmSegment {
  public:
    ~ShmSegment() {
        if (connection_)
            xcb_shm_detach(connection_, segment_);
        if (data_)
            shmdt(data_);
    }
    bool create(xcb_connection_t* c, size_t bytes) {
        int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
        if (id < 0)
            return false;
        void* data = shmat(id, nullptr, 0);
        if (data == reinterpret_cast<void*>(-1)) {
            shmctl(id, IPC_RMID, nullptr);
            return false;
        }
        data_ = static_cast<uint8_t*>(data);
        segment_ = xcb_generate_id(c);
        xcb_generic_error_t* error =
            xcb_request_check(c, xcb_shm_attach_checked(c, segment_, id, 0));
        shmctl(id, IPC_RMID, nullptr);
        if (error) {
            std::free(error);
            return false;
        }
        connection_ = c;
        return true;
    }
    xcb_shm_seg_t id() const { return segment_; }
    const uint8_t* data() const { return data_; }

  private:
    xcb_connection_t* connection_ = nullptr;
    xcb_shm_seg_t segment_ = 0;
    uint8_t* data_ = nullptr;
};

// While it lives, the grabbing thread runs at the priority it had before it asked for
// kGrabNice, when it got it. The raised priority is for waking at once when a change comes
// and asking for the picture; what follows a taken picture (copying 8 MB a frame out of the
// shared memory, rebuilding what lies under our windows, scaling a window's picture) is a
// millisecond or more of processor time, and at the raised priority the X server and its
// other clients, the recorded application among them, wait behind it for a processor they
// share with this thread (the stall benchmark's 99th-percentile round trip).
class NormalPriority {
  public:
    explicit NormalPriority(std::optional<int> normal) : normal_(normal) {
        if (normal_)
            setpriority(PRIO_PROCESS, id_t(gettid()), *normal_);
    }
    ~NormalPriority() {
        if (normal_)
            setpriority(PRIO_PROCESS, id_t(gettid()), kGrabNice);
    }
    NormalPriority(const NormalPriority&) = delete;
    NormalPriority& operator=(const NormalPriority&) = delete;

  private:
    std::optional<int> normal_;
};

class X11ScreenGrabber final : public ScreenGrabber {
  public:
    explicit X11ScreenGrabber(std::unique_ptr<x11::Connection> connection)
        : connection_(std::move(connection)), exclusion_(*connection_) {}
    ~X11ScreenGrabber() override { stop(); }

    Result<void> start(const GrabTarget& target, SerialQueue& queue, FrameHandler handler,
                       StopHandler onStopped) override;
    void stop() override;
    void setExcludesNotifications(bool exclude) override {
        exclusion_.setExcludesNotifications(exclude);
    }
    Counters counters() const override {
        return {delivered_.load(), dropped_.load(), missed_.load()};
    }

  private:
    void run();
    void ended(Error error);
    // Handles the events read so far; with `before`, only those the server sent before it
    // began that request (the rest wait for the next call).
    void readEvents(std::optional<uint32_t> before = std::nullopt);
    void noteEvent(const xcb_generic_event_t& event);
    void noteWindowEvent(const xcb_generic_event_t& event);
    void noteDamage(const xcb_damage_notify_event_t& notify);
    // Whether a frame was grabbed.
    bool grabAndDeliver();
    std::optional<PixelRect> windowSource(xcb_pixmap_t& pixmap);
    bool grabRegion(ScreenFrame& frame);
    bool grabWindow(ScreenFrame& frame);
    xcb_shm_get_image_cookie_t askPicture(xcb_drawable_t drawable, const PixelRect& source);
    // Whether the picture came; the events sent before it are handled.
    bool pictureTaken(xcb_shm_get_image_cookie_t asked, const PixelRect& source);
    void deliver(std::shared_ptr<ScreenFrame> frame);
    std::shared_ptr<ScreenFrame> reusableFrame();

    std::unique_ptr<x11::Connection> connection_;
    x11::WindowExclusion exclusion_;
    ShmSegment shm_;
    GrabTarget target_;
    PixelRect regionPx_;
    x11::TopLevel topLevel_;
    xcb_damage_damage_t damage_ = 0;
    uint8_t damageEvent_ = 0;
    bool redirected_ = false;
    xcb_generic_event_t* held_ = nullptr;  // read, but sent after the picture taken last

    SerialQueue* queue_ = nullptr;
    FrameHandler handler_;
    StopHandler onStopped_;
    std::shared_ptr<std::atomic<int>> inFlight_ = std::make_shared<std::atomic<int>>(0);
    std::atomic<uint64_t> delivered_{0};
    std::atomic<uint64_t> dropped_{0};
    std::atomic<uint64_t> missed_{0};
    // Grabbing thread only: the picture changed since the last grab, in how many bursts,
    // and when the latest drawing was (monotonic nanoseconds).
    bool changed_ = false;
    int burstsSinceGrab_ = 0;
    PixelRect drawing_;  // the reported drawing so far, until its last rectangle
    bool drawingSeen_ = false;
    uint32_t passMs_ = 0;
    std::vector<PixelRect> pass_;  // the drawings of the latest pass
    int64_t lastDamageNs_ = -1;
    int64_t lastPtsNs_ = -1;
    // The grabbing thread's priority before it was raised to kGrabNice; empty when it
    // was not raised.
    std::optional<int> normalNice_;
    bool windowClosed_ = false;
    std::atomic<bool> running_{false};
    std::thread thread_;
    std::vector<std::shared_ptr<ScreenFrame>> pool_;  // grab thread only
};

Error x11Error(std::string text) {
    return Error::make(x11::kX11ErrorCode, std::move(text));
}

Result<void> X11ScreenGrabber::start(const GrabTarget& target, SerialQueue& queue,
                                     FrameHandler handler, StopHandler onStopped) {
    stop();
    xcb_connection_t* c = connection_->get();
    if (!connection_->hasExtension(&xcb_shm_id) || !connection_->hasExtension(&xcb_damage_id) ||
        !connection_->hasExtension(&xcb_composite_id)) {
        return x11Error("The X server lacks MIT-SHM, DAMAGE or Composite.");
    }
    target_ = target;
    xcb_drawable_t watched = connection_->root();
    if (target.window) {
        auto top = x11::topLevelOf(*connection_, target.window);
        if (!top)
            return x11Error("The window to record is gone.");
        topLevel_ = *top;
        watched = top->window;
        // Told when the window is closed: destroyed, or withdrawn (unmapped, not iconified).
        uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(c, target.window, XCB_CW_EVENT_MASK, &mask);
    } else {
        Rect px = x11::screenSpaceOf(*connection_).toX11(target.region);
        regionPx_ = {int(std::lround(px.x)), int(std::lround(px.y)), target.size.width,
                     target.size.height};
    }
    const auto& screen = connection_->screen();
    size_t bytes = size_t(screen.width_in_pixels) * screen.height_in_pixels * 4;
    if (!shm_.create(c,
                     std::max<size_t>(bytes, size_t(target.size.width) * target.size.height * 4))) {
        return x11Error("Could not share memory with the X server.");
    }
    // So that what lies under one of our windows can be read back.
    x11::keepTopLevelPictures(*connection_);
    redirected_ = true;
    Reply<xcb_damage_query_version_reply_t> version(
        xcb_damage_query_version_reply(c, xcb_damage_query_version(c, 1, 1), nullptr));
    damageEvent_ = xcb_get_extension_data(c, &xcb_damage_id)->first_event;
    damage_ = xcb_generate_id(c);
    // Every drawing is reported, with the server's time, so changes are counted.
    xcb_damage_create(c, damage_, watched, XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
    xcb_flush(c);
    queue_ = &queue;
    windowClosed_ = false;
    changed_ = false;
    burstsSinceGrab_ = 0;
    lastDamageNs_ = lastPtsNs_ = -1;
    handler_ = std::move(handler);
    onStopped_ = std::move(onStopped);
    running_ = true;
    thread_ = std::thread([this] { run(); });
    return {};
}

void X11ScreenGrabber::stop() {
    if (!thread_.joinable())
        return;
    running_ = false;
    thread_.join();
    xcb_connection_t* c = connection_->get();
    std::free(std::exchange(held_, nullptr));
    xcb_damage_destroy(c, damage_);
    if (redirected_)
        x11::releaseTopLevelPictures(*connection_);
    redirected_ = false;
    xcb_flush(c);
}

// A drawing is reported as rectangles, all but the last marked "more". The screen changes
// in passes (with Composite, the server puts what the windows drew on the screen once per
// round of requests), all of a pass stamped with the same millisecond; a pass is one
// change of the picture, however many requests and windows it took. A new millisecond
// starts a new change, and so does the same area drawn again within one (two passes in
// one millisecond).
void X11ScreenGrabber::noteDamage(const xcb_damage_notify_event_t& notify) {
    PixelRect area{notify.area.x + notify.geometry.x, notify.area.y + notify.geometry.y,
                   notify.area.width, notify.area.height};
    drawing_ = drawing_.empty() ? area : drawing_.unite(area);
    drawingSeen_ = drawingSeen_ || target_.window || !area.intersect(regionPx_).empty();
    if (notify.level & kDamageNotifyMore)
        return;
    PixelRect drawn = drawing_;
    bool seen = drawingSeen_;
    drawing_ = {};
    drawingSeen_ = false;
    if (!seen)
        return;
    bool again = std::find(pass_.begin(), pass_.end(), drawn) != pass_.end();
    if (notify.timestamp != passMs_ || again || burstsSinceGrab_ == 0) {
        ++burstsSinceGrab_;
        passMs_ = notify.timestamp;
        pass_.clear();
    }
    pass_.push_back(drawn);
    lastDamageNs_ = x11::serverTimeNs(notify.timestamp);
    changed_ = true;
}

// An event carries the number of the last of our requests the server had begun when it
// sent it, so whether drawing came before a picture or after is known without holding the
// server.
void X11ScreenGrabber::readEvents(std::optional<uint32_t> before) {
    xcb_connection_t* c = connection_->get();
    for (;;) {
        xcb_generic_event_t* event = held_ ? std::exchange(held_, nullptr) : xcb_poll_for_event(c);
        if (!event)
            return;
        if (before && int32_t(event->full_sequence - *before) >= 0) {
            held_ = event;
            return;
        }
        noteEvent(*event);
        std::free(event);
    }
}

void X11ScreenGrabber::noteEvent(const xcb_generic_event_t& event) {
    if ((event.response_type & 0x7F) == damageEvent_ + XCB_DAMAGE_NOTIFY) {
        noteDamage(reinterpret_cast<const xcb_damage_notify_event_t&>(event));
        return;
    }
    exclusion_.noteEvent(event);
    if (target_.window)
        noteWindowEvent(event);
}

void X11ScreenGrabber::noteWindowEvent(const xcb_generic_event_t& event) {
    switch (event.response_type & 0x7F) {
        case XCB_DESTROY_NOTIFY: {
            auto window = reinterpret_cast<const xcb_destroy_notify_event_t&>(event).window;
            windowClosed_ = windowClosed_ || window == target_.window || window == topLevel_.window;
            break;
        }
        case XCB_UNMAP_NOTIFY: {
            auto window = reinterpret_cast<const xcb_unmap_notify_event_t&>(event).window;
            if (window != target_.window)
                break;
            // An iconified window comes back; a withdrawn one (WM_STATE gone or withdrawn)
            // was closed.
            auto state = connection_->cardinals(target_.window, "WM_STATE");
            constexpr uint32_t kIconicState = 3;
            windowClosed_ = state.empty() || state[0] != kIconicState;
            break;
        }
        default:
            break;
    }
}

// Waits for damage and grabs as soon as it comes, keeping to kMaxFramesPerSecond on
// average: a bucket of kBurstFrames grabs refills at that rate, so a change that comes
// early (applications do not draw on an exact beat) is still taken at once.
void X11ScreenGrabber::run() {
    nameCurrentThread("vellomark-grab");
    // A change not grabbed before the next one is lost for good, so this thread asks to
    // come first when it wakes; where the system refuses (no right to raise priority), it
    // runs at the normal one. The work on a picture once taken runs at the normal one
    // either way (NormalPriority).
    const int normal = getpriority(PRIO_PROCESS, id_t(gettid()));
    normalNice_.reset();
    if (normal != kGrabNice && setpriority(PRIO_PROCESS, id_t(gettid()), kGrabNice) == 0)
        normalNice_ = normal;
    const int64_t interval = 1'000'000'000 / kMaxFramesPerSecond;
    int64_t credit = kBurstFrames * interval;  // nanoseconds of grabbing allowed now
    int64_t creditAt = monotonicNanoseconds();
    bool first = true;
    while (running_) {
        readEvents();
        if (int error = xcb_connection_has_error(connection_->get())) {
            ended(x11Error("The connection to the X server was lost (xcb error " +
                           std::to_string(error) + ")."));
            return;
        }
        if (windowClosed_) {
            ended(x11Error("The recorded window was closed."));
            return;
        }
        int64_t now = monotonicNanoseconds();
        credit = std::min(credit + (now - creditAt), int64_t(kBurstFrames) * interval);
        creditAt = now;
        int waitMs = 100;
        if (first || changed_) {
            if (credit >= interval) {
                credit -= interval;
                first = !grabAndDeliver() && first;
                continue;
            }
            waitMs = int((interval - credit) / 1'000'000) + 1;
        }
        pollfd fd{connection_->fd(), POLLIN, 0};
        poll(&fd, 1, waitMs);
    }
    // A change the server drew before the stop but not yet grabbed is still taken (after a
    // round trip, so all its damage is in), and so is the first frame when a stop came
    // before it: the picture shown when the recording ended, or started, is not lost for
    // the grab's stopping first. A frame carries the time of its latest drawing, which
    // tells whoever records whether it came before the end.
    xcb_connection_t* c = connection_->get();
    Reply<xcb_get_input_focus_reply_t> synced(
        xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    readEvents();
    if ((first || changed_) && !xcb_connection_has_error(c))
        grabAndDeliver();
}

// The server is not held: the damage sent before the picture is what the frame shows, and
// our windows' places are asked for around the picture (WindowExclusion).
bool X11ScreenGrabber::grabAndDeliver() {
    auto frame = reusableFrame();
    frame->width = target_.size.width;
    frame->height = target_.size.height;
    bool grabbed = target_.window ? grabWindow(*frame) : grabRegion(*frame);
    if (!grabbed)
        return false;
    // The picture as it was after its latest drawing; the first frame is the screen as it
    // is at the start, whatever was drawn before.
    bool grabbedBefore = lastPtsNs_ >= 0;
    int64_t pts =
        grabbedBefore && changed_ && lastDamageNs_ >= 0 ? lastDamageNs_ : monotonicNanoseconds();
    if (grabbedBefore) {
        pts = std::max(pts, lastPtsNs_ + 1'000'000);
        if (burstsSinceGrab_ > 1)
            missed_ += uint64_t(burstsSinceGrab_ - 1);
    }
    frame->ptsNs = lastPtsNs_ = pts;
    burstsSinceGrab_ = 0;
    changed_ = false;
    deliver(std::move(frame));
    return true;
}

// No frame will ever come again (the X server went away, the recorded window was closed):
// whoever records is told, after the frames already on their way.
void X11ScreenGrabber::ended(Error error) {
    if (!onStopped_)
        return;
    queue_->async([onStopped = onStopped_, error] { onStopped(error); });
}

// Frames are reused once nobody holds them any more: a fresh 8 MB picture a frame costs
// thousands of page faults. The pool covers the queue and a short backlog of the encoder;
// a longer one allocates.
std::shared_ptr<ScreenFrame> X11ScreenGrabber::reusableFrame() {
    for (auto& frame : pool_) {
        if (frame.use_count() == 1) {
            std::atomic_thread_fence(std::memory_order_acquire);
            return frame;
        }
    }
    auto frame = std::make_shared<ScreenFrame>();
    if (pool_.size() < kQueueDepth + 16)
        pool_.push_back(frame);
    return frame;
}

void X11ScreenGrabber::deliver(std::shared_ptr<ScreenFrame> frame) {
    if (inFlight_->load() >= kQueueDepth) {
        ++dropped_;
        return;
    }
    ++*inFlight_;
    ++delivered_;
    queue_->async([handler = handler_, inFlight = inFlight_, frame = std::move(frame)] {
        handler(frame);
        --*inFlight;
    });
}

xcb_shm_get_image_cookie_t X11ScreenGrabber::askPicture(xcb_drawable_t drawable,
                                                        const PixelRect& source) {
    xcb_connection_t* c = connection_->get();
    // Damage so far is known from the events; the server's own record of it would only
    // grow.
    xcb_damage_subtract(c, damage_, XCB_NONE, XCB_NONE);
    return xcb_shm_get_image(c, drawable, int16_t(source.x), int16_t(source.y),
                             uint16_t(source.width), uint16_t(source.height), ~0u,
                             XCB_IMAGE_FORMAT_Z_PIXMAP, shm_.id(), 0);
}

bool X11ScreenGrabber::pictureTaken(xcb_shm_get_image_cookie_t asked, const PixelRect& source) {
    Reply<xcb_shm_get_image_reply_t> reply(
        xcb_shm_get_image_reply(connection_->get(), asked, nullptr));
    readEvents(asked.sequence);
    return reply && reply->size >= uint32_t(source.width) * source.height * 4;
}

bool X11ScreenGrabber::grabRegion(ScreenFrame& frame) {
    const auto& screen = connection_->screen();
    PixelRect rootRect{0, 0, screen.width_in_pixels, screen.height_in_pixels};
    PixelRect visible = regionPx_.intersect(rootRect);
    size_t bytes = size_t(frame.width) * frame.height * 4;
    // A region wholly on the screen is overwritten row by row; only one that reaches
    // past the screen's edge needs its outside cleared.
    if (frame.bgra.size() != bytes || visible.width != regionPx_.width ||
        visible.height != regionPx_.height) {
        frame.bgra.assign(bytes, 0);
    }
    if (visible.empty())
        return true;
    for (int take = 0; take < kTakes; ++take) {
        auto places = exclusion_.askBefore();
        auto asked = askPicture(connection_->root(), visible);
        exclusion_.askAfter(places);
        bool taken = pictureTaken(asked, visible);
        bool still = exclusion_.settle(places, regionPx_);
        if (!taken)
            return false;
        if (!still)
            continue;
        NormalPriority normal(normalNice_);
        const uint8_t* src = shm_.data();
        for (int row = 0; row < visible.height; ++row) {
            uint8_t* dst =
                frame.bgra.data() +
                (size_t(visible.y - regionPx_.y + row) * frame.width + (visible.x - regionPx_.x)) *
                    4;
            std::memcpy(dst, src + size_t(row) * visible.width * 4, size_t(visible.width) * 4);
        }
        exclusion_.apply(frame.bgra.data(), regionPx_, places);
        return true;
    }
    return false;
}

std::optional<PixelRect> X11ScreenGrabber::windowSource(xcb_pixmap_t& pixmap) {
    xcb_connection_t* c = connection_->get();
    auto windowAsked = xcb_get_geometry(c, target_.window);
    auto topAsked = xcb_get_geometry(c, topLevel_.window);
    Reply<xcb_get_geometry_reply_t> window(xcb_get_geometry_reply(c, windowAsked, nullptr));
    Reply<xcb_get_geometry_reply_t> top(xcb_get_geometry_reply(c, topAsked, nullptr));
    if (!window || !top)
        return std::nullopt;
    pixmap = xcb_generate_id(c);
    xcb_composite_name_window_pixmap(c, topLevel_.window, pixmap);
    // The top-level's picture starts at the outer edge of its border.
    int x = topLevel_.offsetX + top->border_width;
    int y = topLevel_.offsetY + top->border_width;
    if (topLevel_.window == target_.window)
        x = y = top->border_width;
    return PixelRect{x, y, window->width, window->height};
}

bool X11ScreenGrabber::grabWindow(ScreenFrame& frame) {
    xcb_pixmap_t pixmap = 0;
    auto source = windowSource(pixmap);
    if (!source)
        return false;
    // A window that changed size since its size was asked is taken at the next chance.
    auto asked = askPicture(pixmap, *source);
    xcb_free_pixmap(connection_->get(), pixmap);
    bool ok = pictureTaken(asked, *source);
    if (!ok)
        return false;

    NormalPriority normal(normalNice_);
    scaleToFit(shm_.data(), source->width, source->height, source->width * 4, frame);
    return true;
}

}  // namespace

Result<std::unique_ptr<ScreenGrabber>> makeX11ScreenGrabber() {
    auto connection = x11::Connection::open();
    if (!connection)
        return connection.error();
    return std::unique_ptr<ScreenGrabber>(new X11ScreenGrabber(std::move(connection.value())));
}

void scaleToFit(const uint8_t* src, int srcWidth, int srcHeight, int srcStride, ScreenFrame& into) {
    into.bgra.assign(size_t(into.width) * into.height * 4, 0);
    if (srcWidth <= 0 || srcHeight <= 0 || into.width <= 0 || into.height <= 0)
        return;
    double s = std::min(double(into.width) / srcWidth, double(into.height) / srcHeight);
    int fittedW = std::max(1, int(std::lround(srcWidth * s)));
    int fittedH = std::max(1, int(std::lround(srcHeight * s)));
    int offX = (into.width - fittedW) / 2, offY = (into.height - fittedH) / 2;
    for (int y = 0; y < fittedH; ++y) {
        double sy = std::clamp((y + 0.5) / s - 0.5, 0.0, double(srcHeight - 1));
        int y0 = int(sy), y1 = std::min(y0 + 1, srcHeight - 1);
        double fy = sy - y0;
        uint8_t* dst = into.bgra.data() + (size_t(offY + y) * into.width + offX) * 4;
        for (int x = 0; x < fittedW; ++x) {
            double sx = std::clamp((x + 0.5) / s - 0.5, 0.0, double(srcWidth - 1));
            int x0 = int(sx), x1 = std::min(x0 + 1, srcWidth - 1);
            double fx = sx - x0;
            const uint8_t* p00 = src + size_t(y0) * srcStride + x0 * 4;
            const uint8_t* p01 = src + size_t(y0) * srcStride + x1 * 4;
            const uint8_t* p10 = src + size_t(y1) * srcStride + x0 * 4;
            const uint8_t* p11 = src + size_t(y1) * srcStride + x1 * 4;
            for (int k = 0; k < 4; ++k) {
                double top = p00[k] + (p01[k] - p00[k]) * fx;
                double bottom = p10[k] + (p11[k] - p10[k]) * fx;
                dst[x * 4 + k] = uint8_t(std::lround(top + (bottom - top) * fy));
            }
        }
    }
}

}  // namespace vm
