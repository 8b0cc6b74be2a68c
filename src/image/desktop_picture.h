#pragma once

#include <QString>

#include <optional>

namespace vm::image {

// The file of the desktop picture, read from the desktop's own setting where one can be
// read: GNOME (the dark variant when the desktop prefers dark), Cinnamon and MATE through
// `gsettings`, Xfce through `xfconf-query`. Nothing when no desktop setting names an
// existing file. Runs short helper programs (each given at most a second); call it off the
// main thread where a pause matters. Any thread.
std::optional<QString> desktopPicturePath();

// The file a settings value names: a quoted text as `gsettings get` prints it, holding a
// file URI or a plain path; nothing for an empty value or another URI scheme.
std::optional<QString> pictureFromSettingValue(const QString& value);

}  // namespace vm::image
