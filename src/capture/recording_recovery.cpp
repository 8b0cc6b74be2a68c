#include "capture/recording_recovery.h"

#include "base/file_io.h"
#include "base/file_times.h"
#include "capture/cursor_images.h"
#include "capture/event_journal.h"
#include "media/movie_info.h"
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
    if (!journal->zero)
        return notRecovered("the recording ended before its first frame");
    auto movie = media::probeMovie(folder / RecordingSession::kCaptureMovie);
    if (!movie)
        return movie.error();
    if (!movie->firstTrack(media::TrackKind::video) || !movie->duration || *movie->duration <= 0)
        return notRecovered("the movie keeps no complete part");
    Date createdAt =
        fileModificationTime(folder / RecordingSession::kCaptureMovie).value_or(Date::now());
    EventsFile events = eventsFrom(folder, *journal, *movie->duration, createdAt);
    if (auto saved = events.save(folder / RecordingSession::kEventsFile); !saved)
        return saved.error();
    return *movie->duration;
}

}  // namespace

std::vector<RecordingSession> recoverInterruptedRecordings(
    const std::filesystem::path& root, const std::function<void(std::string_view)>& log) {
    std::vector<RecordingSession> recovered;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(root, error)) {
        const std::filesystem::path folder = entry.path();
        const std::filesystem::path journal = folder / EventJournal::kFileName;
        std::error_code ignored;
        if (!std::filesystem::is_regular_file(journal, ignored) || EventJournal::inUse(journal))
            continue;
        if (std::filesystem::exists(folder / RecordingSession::kEventsFile, ignored)) {
            std::filesystem::remove(journal, ignored);
            continue;
        }
        if (!std::filesystem::exists(folder / RecordingSession::kCaptureMovie, ignored))
            continue;
        std::string name = folder.filename().string();
        auto duration = recover(folder);
        if (!duration) {
            log("recording not recovered — " + name + ": " + duration.error().message);
            continue;
        }
        std::filesystem::remove(journal, ignored);
        log("recording recovered — " + name + " · " + durationString(*duration) +
            " kept after the program ended unexpectedly");
        recovered.push_back(RecordingSession{folder});
    }
    return recovered;
}

}  // namespace vm
