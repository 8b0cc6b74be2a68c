#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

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

  protected:
    // The secondary texts and the accent-coloured Skip follow a change of appearance.
    void changeEvent(QEvent* event) override;

  private:
    void applyColours();

    QLabel* version_ = nullptr;
    QLabel* noNotes_ = nullptr;
    QPushButton* skip_ = nullptr;
};

// Opens an offer's download page with the desktop's handler; only https addresses are
// opened. Returns whether it was.
bool openUpdateDownload(const QUrl& url);

}  // namespace vm
