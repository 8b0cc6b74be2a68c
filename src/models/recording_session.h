#pragma once

// One recording is one folder under the recordings root, named by its local start time
// ("2025-03-09 14.05.07"). A folder counts as a recording once it holds both
// "capture.mov" and "events.json". Nothing about a recording is cached: the creation
// date, custom name, favourite marker and title are read from the folder each time, so
// a change made through one handle is seen by every other handle of the same folder.
//
// All operations are synchronous and run on the caller's thread (main thread for the
// windows and the capture engine, a background task for the movie import); there is no
// state of its own and no lock.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/date.h"
#include "base/error.h"

namespace vm {

// The date of a folder whose creation date cannot be read; it sorts after every real
// date in the newest-first listing. (Midnight UTC, 1 January of the year 1.)
inline constexpr Date kDistantPast{-63114076800.0};

struct RecordingSession {
    // The inventory of a recording folder.
    static constexpr const char* kCaptureMovie =
        "capture.mov";  // screen movie, or an imported movie's bytes
    static constexpr const char* kEventsFile = "events.json";      // the event log (EventsFile)
    static constexpr const char* kCameraMovie = "camera.mov";      // webcam movie, when recorded
    static constexpr const char* kCursorsFolder = "cursors";       // "<index>.png" per cursor image
    static constexpr const char* kEditFile = "edit.json";          // the edit document
    static constexpr const char* kWaveformFile = "waveform.json";  // cached audio envelope
    static constexpr const char* kVoiceoverFolder = "voiceover";   // narration takes and imports
    static constexpr const char* kNameFile = "name.txt";           // the custom name, UTF-8
    static constexpr const char* kFavoriteFile = "favorite";       // empty marker file

    std::filesystem::path folderURL;

    // The identity lists and caches key by: the folder's path as text.
    std::string id() const { return folderURL.string(); }
    // The folder's own name, shown while recording and in the proposed export file name.
    std::string folderName() const { return folderURL.filename().string(); }
    bool operator==(const RecordingSession&) const = default;

    // Every recording under `root` (default: paths::recordingsRoot()), newest first by
    // createdAt; equal dates keep the directory's listing order. Never creates the root
    // and never fails: a missing or unreadable root gives an empty list.
    static std::vector<RecordingSession> loadAll();
    static std::vector<RecordingSession> loadAll(const std::filesystem::path& root);

    // Makes a new, empty recording folder under `root` (default: paths::recordingsRoot()),
    // creating missing parents, and returns its path. The name is `folderName(now)`; when
    // a folder of that name exists already (a second recording within the same second)
    // the name gets " (2)", " (3)", … so an existing folder is never handed out twice.
    // Fails with the file system's reason when no folder can be made.
    static Result<std::filesystem::path> newSessionFolder();
    static Result<std::filesystem::path> newSessionFolder(const std::filesystem::path& root,
                                                          Date now);

    // "yyyy-MM-dd HH.mm.ss" in the local time zone.
    static std::string folderName(Date at);
    // The local time a folder name states, ignoring a " (n)" suffix; nothing for other names.
    static std::optional<Date> dateFromFolderName(std::string_view name);

    // When the folder was made: the file system's birth time where it keeps one, else the
    // time the folder's name states, else its modification time, else kDistantPast.
    Date createdAt() const;

    // "name.txt" trimmed of white space and line breaks; nothing when the file cannot be
    // read (also when it is no regular file or longer than 64 KB) or holds only white space.
    std::optional<std::string> customName() const;
    // Trims the name; a non-empty result replaces "name.txt" whole, an empty one (or
    // nothing) deletes it. Write and delete errors are ignored: the previous state stays.
    void setCustomName(const std::optional<std::string>& name) const;

    // A recording is a favourite while the file "favorite" exists in its folder.
    bool isFavorite() const;
    // Creates the empty marker (replacing an existing one) or deletes it; errors ignored.
    void setFavorite(bool favorite) const;

    // The import's own failures; each error carries kImportErrorDomain, the case as its
    // code and the case's description as its message.
    enum class ImportError { noVideoTrack = 1, unreadable = 2, cutShort = 3 };
    static constexpr const char* kImportErrorDomain = "Vellomark.ImportError";
    static Error importError(ImportError error);
    // A movie that ends before the length its header states: `plays` seconds of `stated`
    // can be played. One that plays less than kShortestCutMovie is refused (cutShort);
    // a longer one becomes a recording of what plays.
    struct CutShort {
        double plays = 0;
        double stated = 0;
        // "only 0.2 s of its 4.0 s can be played" (lengths as the silence panel writes them).
        std::string text() const;
    };
    static constexpr double kShortestCutMovie = 1;
    static Error cutShortError(const CutShort& cut);

    // Makes a new recording of a movie file (any container; read by its content): makes a
    // new folder under `root` (default: paths::recordingsRoot()), copies the file byte for
    // byte to "capture.mov", checks that the copy has a video track with a picture of at
    // least 1×1, a positive duration and a first frame that decodes, writes a minimal
    // "events.json" from the copy (the picture's shown size, scale 1, the duration, `now`
    // as its date) and names the recording after the file. The file itself is never
    // changed; one that changes meanwhile gives a recording of what was copied. A movie
    // cut short (its packets end more than a second before its stated length) is as long as
    // what plays, and `cut` (when given) says so; one of which less than kShortestCutMovie
    // plays is refused. Fails with ImportError, the movie layer's error for a file that is
    // no movie, or the file system's error (at once for anything but a regular file); when
    // it fails, no folder is left behind. Blocking: call it on a background thread.
    static Result<RecordingSession> importVideo(const std::filesystem::path& file);
    static Result<RecordingSession> importVideo(const std::filesystem::path& file,
                                                const std::filesystem::path& root, Date now,
                                                std::optional<CutShort>* cut = nullptr);

    // What the interface calls the recording (the custom name, else createdAt as a medium
    // date and a short time in the user's locale) is recordingTitle in the windows' kit,
    // the one formatter every window uses.
};

}  // namespace vm

template <>
struct std::hash<vm::RecordingSession> {
    std::size_t operator()(const vm::RecordingSession& session) const noexcept {
        return std::filesystem::hash_value(session.folderURL);
    }
};
