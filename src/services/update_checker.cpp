#include "services/update_checker.h"

#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include "base/app_version.h"
#include "models/update_manifest.h"
#include "platform/desktop/preferences.h"

namespace vm {

namespace {

bool isLoopback(const QUrl& url) {
    const QString host = url.host();
    return host == "localhost" || QHostAddress(host).isLoopback();
}

// Only an https address is ever offered for download: the offer becomes a link the user
// follows, and a plain http one could be changed on the way.
std::optional<QUrl> downloadURL(const std::string& text) {
    const QUrl url(QString::fromStdString(text), QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != "https" || url.host().isEmpty())
        return std::nullopt;
    return url;
}

}  // namespace

UpdateChecker::UpdateChecker(Options options, Preferences& preferences, QObject* parent)
    : QObject(parent),
      options_(std::move(options)),
      preferences_(preferences),
      network_(new QNetworkAccessManager(this)) {
    if (options_.manifestURL.isEmpty())
        options_.manifestURL = manifestURLFromSettings(preferences_);
    if (options_.currentVersion.isEmpty())
        options_.currentVersion = currentVersion();
}

QString UpdateChecker::currentVersion() {
    return kAppVersion[0] == '\0' ? QStringLiteral("0.0.0") : QString::fromUtf8(kAppVersion);
}

bool UpdateChecker::isNewer(const QString& a, const QString& than) {
    return isNewerVersion(a.toStdString(), than.toStdString());
}

QUrl UpdateChecker::manifestURLFromSettings(const Preferences& preferences) {
    const QVariant setting = preferences.value(kServerKey);
    QUrl server(setting.isValid() ? setting.toString() : QString(kDefaultServer), QUrl::StrictMode);
    const bool allowed =
        server.isValid() && !server.host().isEmpty() &&
        (server.scheme() == "https" || (server.scheme() == "http" && isLoopback(server)));
    if (!allowed)
        server = QUrl(kDefaultServer);
    server.setPath("/api/appcast");
    server.setQuery(QString());
    server.setFragment(QString());
    return server;
}

void UpdateChecker::check() {
    QNetworkRequest request(options_.manifestURL);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setTransferTimeout(static_cast<int>(options_.timeout.count()));
    QNetworkReply* reply = network_->get(request);
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        reply->deleteLater();
        if (reply->error() != QNetworkReply::NoError) {
            emit checkFinished();
            return;
        }
        finish(reply->readAll(),
               reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt());
    });
}

void UpdateChecker::finish(QByteArray body, int status) {
    const std::optional<UpdateManifest> manifest =
        status == 200 ? parseUpdateManifest(std::string_view(body.constData(), body.size()))
                      : std::nullopt;
    const std::optional<QUrl> url = manifest ? downloadURL(manifest->url) : std::nullopt;
    if (url) {
        const QString version = QString::fromStdString(manifest->version);
        if (!isNewer(version, options_.currentVersion)) {
            setAvailable(std::nullopt);
        } else if (const QVariant skipped = preferences_.value(kSkipKey);
                   !skipped.isValid() || skipped.toString() != version) {
            AppUpdate update{
                version, QString::fromStdString(manifest->date.value_or("")), {}, *url};
            for (const std::string& note : manifest->notes.value_or(std::vector<std::string>{}))
                update.notes << QString::fromStdString(note);
            setAvailable(update);
        }
    }
    emit checkFinished();
}

void UpdateChecker::skip(const QString& version) {
    preferences_.setValue(kSkipKey, version);
    setAvailable(std::nullopt);
}

void UpdateChecker::setAvailable(std::optional<AppUpdate> update) {
    if (update == available_)
        return;
    available_ = std::move(update);
    emit availableChanged();
}

}  // namespace vm
