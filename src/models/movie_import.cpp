#include <algorithm>
#include <cmath>
#include <system_error>

#include "base/file_io.h"
#include "base/paths.h"
#include "media/movie_info.h"
#include "media/video_decoder.h"
#include "models/duration_text.h"
#include "models/events_file.h"
#include "models/recording_session.h"

namespace vm {

namespace fs = std::filesystem;

namespace {

struct MovieFacts {
    int64_t width = 0;
    int64_t height = 0;
    double duration = 0;
    std::optional<RecordingSession::CutShort> cut;
};

// A stated length this far past where the readable packets end is a file cut short, not a
// last frame's rounding or a codec's priming.
constexpr double kCutSlack = 1;

// Whether the movie's first video track hands out a picture: a movie whose frames cannot
// be read (its index lost with the end of the file) may still state a size and a length.
bool hasReadableFrame(const fs::path& movie, int track) {
    auto decoder = media::VideoDecoder::open(movie, {.threads = 1, .trackIndex = track});
    if (!decoder) {
        return false;
    }
    auto frame = decoder->next();
    return frame && frame.value();
}

Result<MovieFacts> measure(const fs::path& movie) {
    auto info = media::probeMovie(movie);
    if (!info) {
        return info.error();
    }
    const media::TrackInfo* video = info->firstTrack(media::TrackKind::video);
    if (!video) {
        return RecordingSession::importError(RecordingSession::ImportError::noVideoTrack);
    }
    // The picture as shown: a track stored sideways and turned for display counts with
    // its displayed width and height. std::round rounds halves away from zero.
    media::SizeD shown = media::transformedSize(video->naturalSize, video->preferredTransform);
    MovieFacts facts{static_cast<int64_t>(std::round(shown.width)),
                     static_cast<int64_t>(std::round(shown.height)),
                     info->duration.value_or(std::nan("")), std::nullopt};
    if (facts.width < 1 || facts.height < 1 || !std::isfinite(facts.duration) ||
        facts.duration <= 0 || !hasReadableFrame(movie, video->index)) {
        return RecordingSession::importError(RecordingSession::ImportError::unreadable);
    }
    // The recording is as long as what plays: a packet stamped days past the rest (a damaged
    // file) stretches the movie's stated length, and the editor, the export and the library
    // would all follow it. A file cut short (its header first, its data ending early) states
    // the whole length and plays only its start.
    const media::PacketReach reach = media::readPacketReach(movie);
    if (reach.beforeFarOff && *reach.beforeFarOff > 0) {
        facts.duration = std::min(facts.duration, *reach.beforeFarOff);
    }
    if (reach.readableEnd && *reach.readableEnd + kCutSlack < facts.duration) {
        facts.cut = RecordingSession::CutShort{std::max(*reach.readableEnd, 0.0), facts.duration};
        if (facts.cut->plays < RecordingSession::kShortestCutMovie) {
            return RecordingSession::cutShortError(*facts.cut);
        }
        facts.duration = facts.cut->plays;
    }
    return facts;
}

// Copies the movie into the folder and writes the event log from what the copy holds: the
// file chosen may change while it is imported, and the recording is what was copied.
Result<void> fillFolder(const fs::path& file, const fs::path& folder, Date now,
                        std::optional<RecordingSession::CutShort>* cut) {
    const fs::path movie = folder / RecordingSession::kCaptureMovie;
    if (auto copied = copyFile(file, movie); !copied) {
        return copied.error();
    }
    auto facts = measure(movie);
    if (!facts) {
        return facts.error();
    }
    if (cut) {
        *cut = facts->cut;
    }
    EventsFile events;
    events.meta.pixelWidth = facts->width;
    events.meta.pixelHeight = facts->height;
    events.meta.scale = 1;
    events.meta.duration = facts->duration;
    events.meta.createdAt = now;
    return events.save(folder / RecordingSession::kEventsFile);
}

}  // namespace

Error RecordingSession::importError(ImportError error) {
    const char* text =
        error == ImportError::noVideoTrack
            ? "That file doesn’t contain a video track."
            : "That video couldn’t be read — its dimensions or duration are unavailable.";
    return {kImportErrorDomain, static_cast<int>(error), text, {}};
}

std::string RecordingSession::CutShort::text() const {
    return "only " + silenceDurationString(plays) + " of its " + silenceDurationString(stated) +
           " can be played";
}

Error RecordingSession::cutShortError(const CutShort& cut) {
    return {kImportErrorDomain,
            static_cast<int>(ImportError::cutShort),
            "That video is cut short: " + cut.text() + ".",
            {}};
}

Result<RecordingSession> RecordingSession::importVideo(const fs::path& file) {
    return importVideo(file, paths::recordingsRoot(), Date::now());
}

Result<RecordingSession> RecordingSession::importVideo(const fs::path& file, const fs::path& root,
                                                       Date now, std::optional<CutShort>* cut) {
    // Anything but a regular file is refused before a folder is made for it.
    if (auto regular = requireRegularFile(file); !regular) {
        return regular.error();
    }
    auto folder = newSessionFolder(root, now);
    if (!folder) {
        return folder.error();
    }
    if (auto filled = fillFolder(file, *folder, now, cut); !filled) {
        std::error_code ignored;
        fs::remove_all(*folder, ignored);
        return filled.error();
    }
    RecordingSession session{*folder};
    session.setCustomName(file.filename().replace_extension().string());
    return session;
}

}  // namespace vm
