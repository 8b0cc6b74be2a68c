#pragma once

// Once per launch the application asks its update server whether a newer version exists
// and, unless the user skipped that version, offers it. It only looks: the download is the
// user's, through the offer's link, which is always https.

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <chrono>
#include <optional>

class QNetworkAccessManager;

namespace vm {
class Preferences;
}

namespace vm {

struct AppUpdate {
    QString version;
    QString date;       // as the manifest gives it; empty when it gives none
    QStringList notes;  // empty when the manifest gives none
    QUrl url;           // where the user downloads it; https
    bool operator==(const AppUpdate&) const = default;
};

// Main thread only.
class UpdateChecker : public QObject {
    Q_OBJECT

  public:
    // Preference: the version the user chose to skip.
    static constexpr const char* kSkipKey = "skippedUpdateVersion";
    // Preference: the update server ("https://host[:port]"); its "/api/appcast" is the
    // manifest.
    static constexpr const char* kServerKey = "updateServer";
    static constexpr const char* kDefaultServer = "https://vellomark.app";

    struct Options {
        QUrl manifestURL;  // empty: manifestURLFromSettings(preferences)
        std::chrono::milliseconds timeout{12000};
        QString currentVersion;  // empty: currentVersion()
    };

    // Reads and writes its preferences through `preferences`, which must outlive it.
    UpdateChecker(Options options, Preferences& preferences, QObject* parent = nullptr);

    // The offer; none at start and whenever there is none.
    const std::optional<AppUpdate>& available() const { return available_; }
    const QUrl& manifestURL() const { return options_.manifestURL; }

    // Starts one GET of the manifest (no cache, the time-out of the options) and returns;
    // the outcome is published in `available` and checkFinished follows. A transport error,
    // a time-out, a status other than 200, a manifest that does not decode or whose url is
    // not an https address ends the check silently, leaving `available` as it was. A newer
    // version that is not the skipped one is offered; an equal or older one clears the
    // offer.
    void check();

    // Remembers the version under "skippedUpdateVersion" and clears the offer.
    void skip(const QString& version);

    // The running application's version; "0.0.0" when the build gave none.
    static QString currentVersion();
    static bool isNewer(const QString& a, const QString& than);
    // "/api/appcast" on the server named by the preference "updateServer". The server must
    // be https, or plain http on this machine's loopback address (a local mirror or a
    // test); anything else falls back to the default server.
    static QUrl manifestURLFromSettings(const Preferences& preferences);

  signals:
    void availableChanged();
    void checkFinished();

  private:
    void finish(QByteArray body, int status);
    void setAvailable(std::optional<AppUpdate> update);

    Options options_;
    Preferences& preferences_;
    QNetworkAccessManager* network_;
    std::optional<AppUpdate> available_;
};

}  // namespace vm
