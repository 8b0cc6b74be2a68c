#pragma once

#include <QList>
#include <QObject>
#include <QUrl>

namespace vm::testing {

// Records the links the desktop was asked to open (QDesktopServices::setUrlHandler).
class LinkRecorder : public QObject {
    Q_OBJECT
  public:
    QList<QUrl> opened;
  public slots:
    void open(const QUrl& url) { opened << url; }
};

}  // namespace vm::testing
