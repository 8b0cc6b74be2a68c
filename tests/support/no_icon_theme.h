#pragma once

#include <QIcon>
#include <QStringList>

namespace vm::testing {

// The test display has no icon theme: no folder to look for one in, so every symbol a
// window shows is the one our code draws, as on a desktop that installed no theme.
inline void useNoIconTheme() {
    QIcon::setThemeSearchPaths({});
    QIcon::setFallbackSearchPaths({});
    QIcon::setThemeName(QStringLiteral("none"));
    QIcon::setFallbackThemeName(QStringLiteral("none"));
}

}  // namespace vm::testing
