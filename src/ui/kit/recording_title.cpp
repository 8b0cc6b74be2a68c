#include "ui/kit/recording_title.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>

#include <cmath>

namespace vm {

namespace {

// The locale's medium date pattern: its long pattern without the weekday and with the
// month's short name ("MMMM d, yyyy" → "MMM d, yyyy", "d. MMMM yyyy" → "d. MMM yyyy").
QString mediumDateFormat(const QLocale& locale) {
    QString format = locale.dateFormat(QLocale::LongFormat);
    static const QRegularExpression weekday(QStringLiteral("d{4}[,.]?\\s*"));
    format.remove(weekday);
    format.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    return format.trimmed();
}

// The locale's short time pattern without its seconds: some locales' short pattern has
// them ("HH:mm:ss"), a title never does.
QString shortTimeFormat(const QLocale& locale) {
    QString format = locale.timeFormat(QLocale::ShortFormat);
    static const QRegularExpression seconds(QStringLiteral("[:.]ss?"));
    format.remove(seconds);
    return format;
}

}  // namespace

QString recordingDateText(Date date) {
    QLocale locale;
    QDateTime local =
        QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::llround(date.unixTime() * 1000.0)));
    return locale.toString(local.date(), mediumDateFormat(locale)) + QStringLiteral(", ") +
           locale.toString(local.time(), shortTimeFormat(locale));
}

QString recordingTitle(const RecordingSession& session) {
    if (auto name = session.customName())
        return QString::fromStdString(*name);
    return recordingDateText(session.createdAt());
}

}  // namespace vm
