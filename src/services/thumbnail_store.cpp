#include "services/thumbnail_store.h"

#include <QPointer>
#include <QThreadPool>
#include <cmath>

#include "media/movie_info.h"
#include "media/still_image.h"
#include "models/events_file.h"
#include "runtime/background_pool.h"
#include "runtime/main_thread.h"

namespace vm {

namespace {

constexpr int kMaxWidth = 720;
constexpr int kMaxHeight = 480;
constexpr int kUtilityPriority = -1;  // below the pool's default of 0

// Half the duration but at most 1 s, so short recordings are pictured in their middle.
double stillTime(const Result<SessionMeta>& meta) {
    if (!meta) {
        return 1.0;
    }
    double half = meta->duration / 2;
    return std::isnan(half) ? 1.0 : std::min(half, 1.0);
}

ThumbnailStore::Item compute(const std::filesystem::path& folder) {
    // Only the meta: the card shows nothing of the pointer lists, which are most of a log.
    auto meta = EventsFile::loadMeta(folder / RecordingSession::kEventsFile);
    // The movie is opened once, for its length and its still. A log claiming more than its
    // movie holds shows the length the editor opens the recording with, not the claim.
    const std::filesystem::path movie = folder / RecordingSession::kCaptureMovie;
    const auto info = media::probeMovie(movie);
    if (meta && info) {
        meta->duration = EventsFile::durationWithin(meta->duration, info->duration);
    }
    // Times are taken at 1/600 s, the grid the movie layer keeps stills on.
    double at = std::round(stillTime(meta) * 600) / 600;
    ThumbnailStore::Item item;
    if (info) {
        if (auto still = media::stillImage(movie, *info, at, kMaxWidth, kMaxHeight)) {
            QImage image(still->pixels.data(), still->width, still->height, still->width * 4,
                         QImage::Format_ARGB32);
            item.image = image.copy();
        }
    }
    if (meta) {
        item.duration = meta->duration;
        item.pixelSize =
            QSizeF(static_cast<double>(meta->pixelWidth), static_cast<double>(meta->pixelHeight));
    }
    return item;
}

}  // namespace

ThumbnailStore::ThumbnailStore(QObject* parent) : QObject(parent) {}

QByteArray ThumbnailStore::keyOf(const RecordingSession& session) {
    return QByteArray::fromStdString(session.folderURL.native());
}

ThumbnailStore::Item ThumbnailStore::item(const RecordingSession& session) {
    const QByteArray key = keyOf(session);
    if (auto found = items_.find(key); found != items_.end()) {
        return *found;
    }
    load(session);
    return {};
}

void ThumbnailStore::load(const RecordingSession& session) {
    const QByteArray key = keyOf(session);
    if (inFlight_.contains(key)) {
        return;
    }
    inFlight_.insert(key);
    QPointer<ThumbnailStore> self(this);
    std::filesystem::path folder = session.folderURL;
    backgroundPool().start(
        [self, key, folder] {
            nameBackgroundThread();
            Item item = compute(folder);
            postToMain([self, key, item] {
                if (self) {
                    self->store(key, item);
                }
            });
        },
        kUtilityPriority);
}

void ThumbnailStore::store(const QByteArray& key, Item item) {
    items_.insert(key, std::move(item));
    inFlight_.remove(key);
    emit itemChanged(key);
}

}  // namespace vm
