#pragma once

// Composing an e-mail in the user's mail program: the desktop's stand-in for a mail
// sharing service. Nothing is sent: the user sends the message from the mail program.

#include <QObject>
#include <QString>
#include <functional>

namespace vm {

// Empty members are left out of the message (no recipient: the user picks one).
struct MailDraft {
    QString recipient;
    QString subject;
    QString body;
    QString attachment;  // path of a file to attach; empty for none
};

// Opens a new message in the desktop's mail program with `xdg-email` (its arguments passed
// as a list, never through a shell). `done` runs once on the main thread, while `context`
// lives: true when xdg-email finished successfully, false when it is not installed, cannot
// start or reports a failure (no mail program set up). xdg-email may wait for the mail
// program; it is never stopped, not even when the application quits. Main thread.
void composeInMailProgram(const MailDraft& draft, QObject* context,
                          std::function<void(bool accepted)> done);

// Opens a "mailto:" link (recipient as the path, subject and body as query items,
// percent-encoded) with the desktop's handler for mail links; no attachment. False when
// no handler took it. Main thread.
bool openMailLink(const QString& recipient, const QString& subject, const QString& body);

}  // namespace vm
