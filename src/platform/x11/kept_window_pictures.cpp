#include "platform/x11/kept_window_pictures.h"

#include <xcb/composite.h>

#include "platform/x11/x11_connection.h"

namespace vm::x11 {

void keepTopLevelPictures(Connection& connection) {
    xcb_connection_t* c = connection.get();
    Reply<xcb_composite_query_version_reply_t> version(
        xcb_composite_query_version_reply(c, xcb_composite_query_version(c, 0, 4), nullptr));
    xcb_composite_redirect_subwindows(c, connection.root(), XCB_COMPOSITE_REDIRECT_AUTOMATIC);
}

void releaseTopLevelPictures(Connection& connection) {
    xcb_composite_unredirect_subwindows(connection.get(), connection.root(),
                                        XCB_COMPOSITE_REDIRECT_AUTOMATIC);
}

Result<std::unique_ptr<KeptWindowPictures>> KeptWindowPictures::hold() {
    auto connection = Connection::open();
    if (!connection)
        return connection.error();
    xcb_connection_t* c = connection.value()->get();
    if (!connection.value()->hasExtension(&xcb_composite_id))
        return Error::make(kX11ErrorCode, "The X server lacks Composite.");
    keepTopLevelPictures(*connection.value());
    // Done before the caller goes on to cover anything.
    Reply<xcb_get_input_focus_reply_t> done(
        xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    return std::unique_ptr<KeptWindowPictures>(
        new KeptWindowPictures(std::move(connection.value())));
}

KeptWindowPictures::KeptWindowPictures(std::unique_ptr<Connection> connection)
    : connection_(std::move(connection)) {}

KeptWindowPictures::~KeptWindowPictures() {
    releaseTopLevelPictures(*connection_);
    xcb_flush(connection_->get());
}

}  // namespace vm::x11
