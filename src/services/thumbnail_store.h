#pragma once

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QSizeF>
#include <optional>

#include "models/recording_session.h"

namespace vm {

// One still, the duration and the pixel size of every recording a window pictures,
// computed once per recording folder in the background and kept for the life of the
// store. The application state owns the one store and hands it to every window that
// pictures recordings. Everything here belongs to the main thread; the file and movie work
// runs on the background pool at low priority and comes back through a queued call.
class ThumbnailStore : public QObject {
    Q_OBJECT

  public:
    struct Item {
        std::optional<QImage> image;  // at most 720 × 480, turned upright
        std::optional<double> duration;
        std::optional<QSizeF> pixelSize;
    };

    // What results are stored under: the folder's path as the bytes the system knows it
    // by, so two folders whose names differ only in bytes that are no valid UTF-8 never
    // share one result.
    static QByteArray keyOf(const RecordingSession& session);

    explicit ThumbnailStore(QObject* parent = nullptr);

    // The stored result for the recording's folder. Without one it starts the computation
    // (once per folder at a time) and returns an empty item; itemChanged tells when the
    // result is stored. Main thread only.
    Item item(const RecordingSession& session);

    const QHash<QByteArray, Item>& items() const { return items_; }
    const QSet<QByteArray>& inFlight() const { return inFlight_; }

  signals:
    // A result was stored under `key` (keyOf the recording); windows redraw.
    void itemChanged(const QByteArray& key);

  private:
    void load(const RecordingSession& session);
    void store(const QByteArray& key, Item item);

    QHash<QByteArray, Item> items_;
    QSet<QByteArray> inFlight_;
};

}  // namespace vm
