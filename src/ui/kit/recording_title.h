#pragma once

#include <QString>

#include "base/date.h"
#include "models/recording_session.h"

namespace vm {

// How every window names a recording, so the editor, the tray, the library's cards and
// sheets and the rename field agree. Main thread (QLocale).

// `date` in the user's locale and time zone: the medium date and the short time, without
// seconds ("Mar 9, 2025, 2:05 PM"; "9. März 2025, 14:05").
QString recordingDateText(Date date);
// The recording's custom name, else its creation date as recordingDateText says. Reads the
// folder on every call.
QString recordingTitle(const RecordingSession& session);

}  // namespace vm
