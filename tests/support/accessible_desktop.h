#pragma once

// What assistive technology reads of an application's windows: the desktop's accessibility
// bus (the AT-SPI bus launcher on a private session bus of the test's own) and the elements
// a user sees, with their names, roles and places on the screen. Road tests find the
// buttons they click this way, as a screen reader would, and click them through XTest.

#include <QDBusConnection>
#include <QPoint>
#include <QRect>
#include <QString>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/private_bus.h"

namespace vm::testing {

struct AccessibleElement {
    QString name;
    QString role;  // the role's name, as "push button" or "label"
    QString description;
    QRect extents;  // in screen pixels
    bool focused = false;
    int depth = 0;  // 0 for a top-level window

    QPoint centre() const { return extents.center(); }
};

class AccessibilityBus {
  public:
    // Starts the session bus with its runtime folder in `runtimeFolder`, without a display
    // (so the launcher leaves the X server's root window alone), and the accessibility bus
    // on it.
    explicit AccessibilityBus(const std::filesystem::path& runtimeFolder);
    ~AccessibilityBus();
    AccessibilityBus(const AccessibilityBus&) = delete;
    AccessibilityBus& operator=(const AccessibilityBus&) = delete;

    // Why the bus is not there; empty when it is.
    const QString& error() const { return error_; }
    // The session bus address to give the application.
    std::string sessionAddress() const { return session_.address(); }

    // The elements showing in the windows of the application with process id `pid`, in
    // tree order (each window, then what it holds); empty while the application has not
    // joined the bus.
    std::vector<AccessibleElement> showing(qint64 pid);

  private:
    PrivateBus session_;
    QString connectionName_;
    std::optional<QDBusConnection> bus_;
    QString error_;
};

// The elements as indented text, one a line: what a failing step shows of the windows.
QString describe(const std::vector<AccessibleElement>& elements);

}  // namespace vm::testing
