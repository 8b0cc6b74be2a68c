#pragma once

#include <QSizeF>
#include <QString>

#include <cstddef>
#include <optional>

#include "base/date.h"
#include "models/recording_session.h"
#include "ui/kit/recording_title.h"

class QScreen;

namespace vm {

// The texts of the library screen, its cards and its sheets. Main thread (QLocale).

// "1 recording", "3 recordings"; "Screen recorder" with none.
QString libraryCountText(std::size_t count);
// A card's second line: the date (only under a custom name) and the picture's size in
// pixels ("640×480"), joined by " · "; nothing when neither is known.
std::optional<QString> recordingSubtitle(const RecordingSession& session,
                                         const std::optional<QSizeF>& pixelSize);

// How large the preview sheet shows a movie.
struct PreviewLayout {
    // The video's size fitted into a box at most 760 wide (never under 160) and as high as
    // `available` allows (never under 120), enlarged when smaller; whole points. A
    // degenerate video gets a 16:9 box.
    static QSizeF videoSize(QSizeF video, QSizeF available);
    // The room the sheet may take on `screen`'s free area: 90 % of its width and 85 % of
    // its height less 76 (at least 200); 1296 × 689 without a screen.
    static QSizeF available(const QScreen* screen);
    // The sheet's width for a fitted video: between 460 and the available width, never
    // narrower than 460.
    static double sheetWidth(QSizeF fitted, QSizeF available);
};

}  // namespace vm
