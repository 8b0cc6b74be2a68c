#pragma once

#include <QDialog>

#include "services/update_checker.h"

namespace vm {

// The offer of a newer version as a window-modal sheet: what is new, and "Download
// Update" (Return), "Later" (Escape) or "Skip This Version". It only reports the choice;
// the library acts on it. Main thread.
class UpdateSheet : public QDialog {
    Q_OBJECT

  public:
    UpdateSheet(const AppUpdate& update, const QString& currentVersion, QWidget* parent = nullptr);

  signals:
    void downloadChosen();
    void skipChosen();
    void laterChosen();
};

// Opens an offer's download page with the desktop's handler; only https addresses are
// opened. Returns whether it was.
bool openUpdateDownload(const QUrl& url);

}  // namespace vm
