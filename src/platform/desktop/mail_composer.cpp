#include "platform/desktop/mail_composer.h"

#include <spawn.h>
#include <sys/wait.h>

#include <QByteArray>
#include <QDesktopServices>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <cerrno>
#include <vector>

extern char** environ;

namespace vm {

namespace {

constexpr int kPollMs = 100;

// xdg-email is started with posix_spawnp and watched with waitpid rather than run by a
// QProcess, because a QProcess kills its child when it is destroyed: quitting the
// application would then close a mail program that xdg-email is still waiting on.
pid_t spawn(const QStringList& arguments) {
    std::vector<QByteArray> storage;
    storage.reserve(arguments.size() + 1);
    storage.push_back(QByteArrayLiteral("xdg-email"));
    for (const QString& argument : arguments)
        storage.push_back(argument.toUtf8());
    std::vector<char*> argv;
    for (QByteArray& item : storage)
        argv.push_back(item.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawnp(&pid, "xdg-email", nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    return pid;
}

void watch(pid_t pid, QPointer<QObject> context, std::function<void(bool)> done) {
    QTimer::singleShot(kPollMs, context, [pid, context, done = std::move(done)]() mutable {
        int status = 0;
        const pid_t result = ::waitpid(pid, &status, WNOHANG);
        if (result == 0) {
            watch(pid, context, std::move(done));
            return;
        }
        if (result < 0 && errno == EINTR) {
            watch(pid, context, std::move(done));
            return;
        }
        done(result == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0);
    });
}

}  // namespace

void composeInMailProgram(const MailDraft& draft, QObject* context,
                          std::function<void(bool accepted)> done) {
    // xdg-email refuses an option with an empty value and an empty address as a syntax
    // error, so only what the draft has goes on the command line.
    QStringList arguments{"--utf8"};
    if (!draft.subject.isEmpty())
        arguments << "--subject" << draft.subject;
    if (!draft.body.isEmpty())
        arguments << "--body" << draft.body;
    if (!draft.attachment.isEmpty())
        arguments << "--attach" << draft.attachment;
    if (!draft.recipient.isEmpty())
        arguments << draft.recipient;
    const pid_t pid = spawn(arguments);
    if (pid < 0) {
        QTimer::singleShot(0, context, [done = std::move(done)] { done(false); });
        return;
    }
    watch(pid, context, std::move(done));
}

bool openMailLink(const QString& recipient, const QString& subject, const QString& body) {
    QUrl url;
    url.setScheme("mailto");
    url.setPath(recipient);
    // Every character but the unreserved ones is encoded, so "&", "=", "+" and "#" in the
    // report reach the mail program as typed.
    url.setQuery("subject=" + QString::fromLatin1(QUrl::toPercentEncoding(subject)) +
                     "&body=" + QString::fromLatin1(QUrl::toPercentEncoding(body)),
                 QUrl::StrictMode);
    return url.isValid() && QDesktopServices::openUrl(url);
}

}  // namespace vm
