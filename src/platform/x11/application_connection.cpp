#include "platform/x11/application_connection.h"

#include <qguiapplication_platform.h>
#include <QGuiApplication>

namespace vm::x11 {

xcb_connection_t* applicationConnection() {
    auto* app = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return app ? app->connection() : nullptr;
}

}  // namespace vm::x11
