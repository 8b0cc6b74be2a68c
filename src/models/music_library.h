#pragma once

// The background-music tracks that come with the application: MP3 files in its "Music"
// resource folder, described only by their file names ("Artist - Title (note).mp3").

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace vm {

struct MusicTrack {
    std::filesystem::path url;  // the MP3 file
    std::string title;
    std::string artist;  // empty when the name holds none

    // The title, then " · " and the artist when there is one.
    std::string display() const;
    // The file name with its extension; the music menu identifies its rows by it.
    std::string id() const { return url.filename().string(); }
    bool operator==(const MusicTrack&) const = default;

    // Title and artist from a file name: a last " (…)" note is cut off, blanks and tabs
    // trimmed, then the text before the first " - " is the artist and the rest (joined
    // again by " - ", not trimmed again) the title; without " - " it is all title.
    static MusicTrack fromFile(std::filesystem::path file);
};

struct MusicLibrary {
    // The tracks of bundledFolder(), built once on first use (safe from any thread) and
    // never refreshed. Empty when the folder is missing or holds no MP3 file.
    static const std::vector<MusicTrack>& tracks();

    // The "*.mp3" files directly in `folder`, sorted by title case-insensitively under
    // the user's locale; equal titles keep file-name order. Empty when unreadable.
    static std::vector<MusicTrack> scan(const std::filesystem::path& folder);

    // Where the music of an installed copy lives, "share/vellomark/Music" beside the
    // folder holding the executable, when that folder exists; otherwise `buildFolder`,
    // where the build generates the tracks for a copy run from the build tree.
    static std::filesystem::path findFolder(const std::filesystem::path& executableFolder,
                                            const std::filesystem::path& buildFolder);
    // findFolder for this process's executable and this build's generated tracks.
    static std::filesystem::path bundledFolder();
};

}  // namespace vm

template <>
struct std::hash<vm::MusicTrack> {
    std::size_t operator()(const vm::MusicTrack& track) const noexcept {
        std::size_t seed = std::filesystem::hash_value(track.url);
        for (const auto& text : {track.title, track.artist}) {
            seed ^=
                std::hash<std::string>{}(text) + 0x9E3779B97F4A7C15ull + (seed << 6) + (seed >> 2);
        }
        return seed;
    }
};
