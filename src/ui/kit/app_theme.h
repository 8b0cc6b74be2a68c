#pragma once

#include <QString>

namespace vm {

// Sets the application's appearance from an "appTheme" value: "light" and "dark" force
// that palette (on the Fusion style, which follows palettes on every desktop, with check
// boxes and radio buttons drawn to read on either palette); any other
// text ("system") goes back to the desktop's own palette. The first call remembers the
// desktop's palette. Main thread, after the QApplication exists.
void applyAppTheme(const QString& theme);

// Whether the application's palette is dark (window colour lightness below 50 %).
bool isDarkAppearance();

}  // namespace vm
