#include "capture/recording_recovery.h"

#include <optional>
#include <string>

#include "base/file_io.h"
#include "base/file_times.h"
#include "capture/cursor_images.h"
#include "capture/event_journal.h"
#include "media/movie_info.h"
#include "media/video_decoder.h"
#include "models/duration_text.h"
#include "models/events_file.h"

namespace vm {

namespace {

EventsFile eventsFrom(const std::filesystem::path& folder, const EventJournal::Contents& journal,
                      double duration, Date createdAt) {
    EventsFile events;
    events.meta.pixelWidth = journal.meta.pixelWidth;
    events.meta.pixelHeight = journal.meta.pixelHeight;
    events.meta.scale = journal.meta.scale;
    events.meta.duration = duration;
    events.meta.createdAt = createdAt;
    // The tracks are timed from the first frame: without its time (the journal's writer
    // kept from the disk until the crash) the picture and sound are kept alone.
    if (!journal.zero)
        return events;
    double zero = *journal.zero;
    for (const auto& s : collectSamples(journal.samples, zero, duration))
        events.samples.push_back({s.t, s.x, s.y});
    for (const auto& c : collectClicks(journal.clicks, zero, duration))
        events.clicks.push_back({c.t, c.x, c.y});
    if (auto track =
            collectCursorTrack(journal.cursorTrack, journal.shapes.size(), zero, duration)) {
        if (auto saved = saveCursorImages(folder, {journal.shapes, std::move(*track)})) {
            events.cursorShapes = std::move(saved->shapes);
            events.cursorTrack = std::move(saved->track);
        }
    }
    if (auto keys = collectKeystrokes(journal.keys, zero, duration)) {
        events.keystrokes.emplace();
        for (const auto& k : *keys)
            events.keystrokes->push_back({k.t, k.text});
    }
    return events;
}

Error notRecovered(std::string why) {
    return Error::make(kFileReadErrorCode, std::move(why));
}

// Writes the folder's event log; its duration, or why it cannot be recovered.
Result<double> recover(const std::filesystem::path& folder) {
    auto journal = EventJournal::read(folder / EventJournal::kFileName);
    if (!journal)
        return journal.error();
    std::error_code error;
    if (!std::filesystem::exists(folder / RecordingSession::kCaptureMovie, error))
        return notRecovered("the recording ended before its movie was made");
    auto duration = playablePart(folder / RecordingSession::kCaptureMovie);
    if (!duration && !journal->zero)
        return notRecovered("the recording ended before its first frame");
    if (!duration)
        return duration.error();
    Date createdAt =
        fileModificationTime(folder / RecordingSession::kCaptureMovie).value_or(Date::now());
    EventsFile events = eventsFrom(folder, *journal, *duration, createdAt);
    if (auto saved = events.save(folder / RecordingSession::kEventsFile); !saved)
        return saved.error();
    return *duration;
}

constexpr std::string_view kSetAsideMark = " (not recovered";

// Renames the folder so that it is never tried again; its new path, or nothing when no name
// is free or the rename fails.
std::optional<std::filesystem::path> setAside(const std::filesystem::path& folder) {
    const std::string name = folder.filename().string();
    for (int attempt = 1; attempt <= 100; ++attempt) {
        std::string suffix =
            std::string(kSetAsideMark) + (attempt == 1 ? "" : " " + std::to_string(attempt)) + ")";
        std::filesystem::path target = folder.parent_path() / (name + suffix);
        std::error_code error;
        if (std::filesystem::exists(target, error) || error)
            continue;
        std::filesystem::rename(folder, target, error);
        if (error)
            return std::nullopt;
        return target;
    }
    return std::nullopt;
}

}  // namespace

Result<double> playablePart(const std::filesystem::path& movie) {
    auto info = media::probeMovie(movie);
    if (!info)
        return info.error();
    if (!info->firstTrack(media::TrackKind::video) || !info->duration || *info->duration <= 0)
        return notRecovered("the movie keeps no complete part");
    // A fragment's header reaches the disk before its pictures: a process that died between
    // the two leaves a header that promises pictures the file does not hold.
    auto video = media::VideoDecoder::open(movie, {1, std::nullopt, 0});
    if (!video)
        return video.error();
    auto picture = video->next();
    if (!picture || !*picture)
        return notRecovered("the movie keeps no complete picture");
    return *info->duration;
}

RecoveryReport recoverInterruptedRecordings(const std::filesystem::path& root,
                                            const std::function<void(std::string_view)>& log) {
    RecoveryReport report;
    std::vector<std::filesystem::path> folders;
    std::error_code error;
    // Stepped with increment(error): a folder that goes away or turns unreadable during the
    // listing ends it rather than throwing out of the application's start.
    for (std::filesystem::directory_iterator it(root, error), end; !error && it != end;
         it.increment(error))
        folders.push_back(it->path());
    for (const auto& folder : folders) {
        const std::filesystem::path journal = folder / EventJournal::kFileName;
        std::error_code ignored;
        if (folder.filename().string().find(kSetAsideMark) != std::string::npos ||
            !std::filesystem::is_regular_file(journal, ignored) || EventJournal::inUse(journal))
            continue;
        if (std::filesystem::exists(folder / RecordingSession::kEventsFile, ignored)) {
            std::filesystem::remove(journal, ignored);
            continue;
        }
        std::string name = folder.filename().string();
        auto duration = recover(folder);
        if (!duration) {
            const std::string& why = duration.error().message;
            auto moved = setAside(folder);
            if (!moved) {
                log("recording not recovered — " + name + ": " + why +
                    " · it could not be set aside and is tried again at the next start");
                continue;
            }
            log("recording not recovered — " + name + ": " + why + " · its files are kept in \"" +
                moved->filename().string() + "\"");
            report.setAside.push_back(*moved);
            continue;
        }
        std::filesystem::remove(journal, ignored);
        log("recording recovered — " + name + " · " + durationString(*duration) +
            " kept after the program ended unexpectedly");
        report.recovered.push_back(RecordingSession{folder});
    }
    return report;
}

}  // namespace vm
