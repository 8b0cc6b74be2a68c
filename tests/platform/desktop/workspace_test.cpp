// Reveal through a private session bus: a dbus-daemon of the test's own, with a file
// manager service (on a thread of its own, as a separate program would be) that records
// what it was asked to show.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QProcess>
#include <QThread>
#include <QUrl>

#include <mutex>

#include "platform/desktop/workspace.h"

namespace vm {
namespace {

class FileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

  public:
    QStringList shown() {
        std::lock_guard guard(lock_);
        return shown_;
    }

  public slots:
    void ShowItems(const QStringList& uris, const QString&) {
        std::lock_guard guard(lock_);
        shown_ << uris;
    }

  private:
    std::mutex lock_;
    QStringList shown_;
};

// Takes the folder-opening fallback in place of the desktop's file manager.
class FolderOpener : public QObject {
    Q_OBJECT

  public:
    QList<QUrl> opened;

  public slots:
    void open(const QUrl& url) { opened << url; }
};

class WorkspaceTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        daemon_ = new QProcess;
        daemon_->start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
        ASSERT_TRUE(daemon_->waitForReadyRead(10000));
        const QByteArray address = daemon_->readLine().trimmed();
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
        static int argc = 1;
        static char name[] = "desktop_tests";
        static char* argv[] = {name, nullptr};
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        if (!QCoreApplication::instance())
            new QGuiApplication(argc, argv);
        QDesktopServices::setUrlHandler("file", &opener_, "open");
    }
    static void TearDownTestSuite() {
        QDesktopServices::unsetUrlHandler("file");
        daemon_->kill();
        daemon_->waitForFinished();
        delete daemon_;
    }

    static QProcess* daemon_;
    static FolderOpener opener_;
};

QProcess* WorkspaceTest::daemon_ = nullptr;
FolderOpener WorkspaceTest::opener_;

TEST_F(WorkspaceTest, RevealOpensTheFolderWhenNoFileManagerAnswers) {
    opener_.opened.clear();
    EXPECT_TRUE(workspace::revealFile("/tmp/some folder/movie.mp4"));
    ASSERT_EQ(opener_.opened.size(), 1);
    EXPECT_EQ(opener_.opened.front(), QUrl::fromLocalFile("/tmp/some folder"));
}

TEST_F(WorkspaceTest, RevealAsksTheFileManagerToShowTheFile) {
    QThread serviceThread;
    serviceThread.start();
    FileManager manager;
    manager.moveToThread(&serviceThread);
    QDBusConnection service = QDBusConnection::connectToBus(
        qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"), "file-manager");
    ASSERT_TRUE(service.registerObject("/org/freedesktop/FileManager1", &manager,
                                       QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(service.registerService("org.freedesktop.FileManager1"));
    opener_.opened.clear();

    EXPECT_TRUE(workspace::revealFile("/tmp/some folder/movie.mp4"));
    EXPECT_EQ(manager.shown(), QStringList{"file:///tmp/some%20folder/movie.mp4"});
    EXPECT_TRUE(opener_.opened.empty());

    service.unregisterService("org.freedesktop.FileManager1");
    service.unregisterObject("/org/freedesktop/FileManager1");
    QDBusConnection::disconnectFromBus("file-manager");
    serviceThread.quit();
    serviceThread.wait();
}

}  // namespace
}  // namespace vm

#include "workspace_test.moc"
