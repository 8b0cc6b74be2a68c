#include <poll.h>

#include <atomic>
#include <thread>

#include <xcb/randr.h>

#include "base/thread_name.h"
#include "platform/x11/display_watcher.h"
#include "platform/x11/x11_connection.h"

namespace vm {

namespace {

class X11DisplayWatcher final : public DisplayWatcher {
  public:
    X11DisplayWatcher(std::unique_ptr<x11::Connection> connection, std::function<void()> onChange,
                      uint8_t firstEvent)
        : connection_(std::move(connection)),
          onChange_(std::move(onChange)),
          firstEvent_(firstEvent),
          thread_([this] { run(); }) {}
    ~X11DisplayWatcher() override {
        running_ = false;
        thread_.join();
    }

  private:
    void run() {
        nameCurrentThread("vellomark-randr");
        xcb_connection_t* c = connection_->get();
        while (running_ && !xcb_connection_has_error(c)) {
            pollfd fd{connection_->fd(), POLLIN, 0};
            poll(&fd, 1, 50);
            bool changed = false;
            while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
                uint8_t type = event->response_type & 0x7F;
                changed = changed || type == firstEvent_ + XCB_RANDR_SCREEN_CHANGE_NOTIFY ||
                          type == firstEvent_ + XCB_RANDR_NOTIFY || type == XCB_CONFIGURE_NOTIFY;
                std::free(event);
            }
            if (changed && running_)
                onChange_();
        }
    }

    std::unique_ptr<x11::Connection> connection_;
    std::function<void()> onChange_;
    uint8_t firstEvent_;
    std::atomic<bool> running_{true};
    std::thread thread_;
};

}  // namespace

Result<std::unique_ptr<DisplayWatcher>> DisplayWatcher::start(std::function<void()> onChange) {
    auto connection = x11::Connection::open();
    if (!connection)
        return connection.error();
    xcb_connection_t* c = (*connection)->get();
    const xcb_query_extension_reply_t* randr = xcb_get_extension_data(c, &xcb_randr_id);
    if (!randr || !randr->present) {
        return Error::make(x11::kX11ErrorCode, "The X server lacks RandR.");
    }
    x11::Reply<xcb_randr_query_version_reply_t> version(
        xcb_randr_query_version_reply(c, xcb_randr_query_version(c, 1, 5), nullptr));
    xcb_randr_select_input(c, (*connection)->root(),
                           XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE | XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE |
                               XCB_RANDR_NOTIFY_MASK_OUTPUT_CHANGE);
    // Monitors set or removed without an output change announce themselves only as the
    // root window being configured.
    uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, (*connection)->root(), XCB_CW_EVENT_MASK, &mask);
    xcb_flush(c);
    return std::unique_ptr<DisplayWatcher>(new X11DisplayWatcher(
        std::move(connection.value()), std::move(onChange), randr->first_event));
}

}  // namespace vm
