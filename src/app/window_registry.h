#pragma once

// The application's windows by identifier ("menubar", "welcome", "editor", "settings"):
// each is made by its factory on first opening and kept afterwards, so opening a window
// that is open brings it forward, and they go with the registry. This is the
// window-opening action the application state receives. Main thread.

#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

namespace vm {

class WindowRegistry {
  public:
    using Factory = std::function<QWidget*()>;
    // Where a window goes when it is first made: where the window places itself, or
    // centred on the screen under the pointer, at the size the window gave itself (within
    // the screen) or else at its content's. Later opens leave it where the user put it.
    enum class Placement { asMade, centred };

    WindowRegistry() = default;
    // Deletes the windows it made that still exist.
    ~WindowRegistry();
    WindowRegistry(const WindowRegistry&) = delete;
    WindowRegistry& operator=(const WindowRegistry&) = delete;

    // Registers how the window `identifier` is made (replacing an earlier factory).
    void add(const QString& identifier, Factory factory, Placement placement = Placement::asMade);
    bool has(const QString& identifier) const { return factories_.contains(identifier); }

    // Makes the window if needed, shows it, raises it and gives it the focus. Nothing for
    // an identifier without a factory. Returns the window.
    QWidget* open(const QString& identifier);
    // The window if it has been made and still exists.
    QWidget* window(const QString& identifier) const;
    // Whether any of the application's top-level windows is visible and not minimised.
    static bool hasVisibleWindows();

  private:
    struct Maker {
        Factory factory;
        Placement placement = Placement::asMade;
    };
    QHash<QString, Maker> factories_;
    QHash<QString, QPointer<QWidget>> windows_;
};

}  // namespace vm
