#pragma once

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

namespace vm {

// The alert that asks what happened before a bug report is composed: a title, an
// explanation, a text box of 360 × 96 that has the focus, and the buttons
// "Compose Email…" (default) and "Cancel". Accepted means "Compose Email…". Main thread.
class BugReportDialog : public QDialog {
    Q_OBJECT

  public:
    // `afterCrash` picks the texts for a crash report offered at start.
    explicit BugReportDialog(bool afterCrash, QWidget* parent = nullptr);

    QString userText() const;
    QPlainTextEdit* textBox() const { return text_; }
    QPushButton* composeButton() const { return compose_; }

  private:
    QPlainTextEdit* text_;
    QPushButton* compose_;
};

}  // namespace vm
