#pragma once

#include <QString>

#include <filesystem>
#include <optional>
#include <string>

namespace vm {

// The expected size in bytes of an export: the pixel count of a 16:9 frame whose long
// side is `longSide`, times the duration (at least 0.1 s) and a per-format rate: GIF
// P × min(fps, 18) × 0.08 bytes a second; MP4 P × fps × 0.05 (HEVC) or 0.09 (H.264) bits a
// second, kept within 8 … 60 Mbit/s.
double estimatedExportBytes(double longSide, double outputDuration, bool gif, int fps, bool hevc);

// "~42 MB" in decimal megabytes, from 1000 MB on "~1.0 GB"; exact halves round to even.
QString byteString(double bytes);

// The proposed name of an export: the custom name and a space when there is one (a "/"
// in it made "-", so it cannot name a folder), the folder name, "." and "mp4" or "gif".
// Control characters and the characters that turn the text's direction are left out, and
// the name stays within 255 bytes of UTF-8: the custom name is cut at a whole character
// (left out when no room is left), then the folder name.
QString exportFileName(const std::optional<std::string>& customName, const std::string& folderName,
                       bool gif);

// The file an export writes for the name chosen in the save panel: the name as it is when
// it ends in the format's extension (any case), else with ".mp4" or ".gif" added.
std::filesystem::path exportTargetWithExtension(std::filesystem::path chosen, bool gif);

}  // namespace vm
