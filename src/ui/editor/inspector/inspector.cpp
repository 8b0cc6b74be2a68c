#include "ui/editor/inspector/inspector.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QStandardPaths>

#include <memory>

#include "platform/desktop/mail_composer.h"

namespace vm {

namespace {

// An open panel that starts in the folder last chosen from, else in the user's `start`
// folder (never the folder the application was started from), and remembers the folder.
QString chooseFile(QWidget* window, const QString& title, const QString& filter,
                   QStandardPaths::StandardLocation start, QString& lastFolder) {
    window->activateWindow();
    const QString folder =
        lastFolder.isEmpty() ? QStandardPaths::writableLocation(start) : lastFolder;
    const QString file = QFileDialog::getOpenFileName(window, title, folder, filter);
    if (!file.isEmpty())
        lastFolder = QFileInfo(file).absolutePath();
    return file;
}

}  // namespace

InspectorHooks desktopInspectorHooks(QWidget* window, StatusNotice& notice,
                                     std::function<void()> startExport) {
    InspectorHooks hooks;
    hooks.startExport = std::move(startExport);
    hooks.chooseImage = [window, folder = std::make_shared<QString>()] {
        return chooseFile(window, QStringLiteral("Choose an Image"),
                          QStringLiteral("Images (*.png *.jpg *.jpeg *.webp *.bmp *.gif *.tif "
                                         "*.tiff *.heic)"),
                          QStandardPaths::PicturesLocation, *folder);
    };
    hooks.chooseMusic = [window, folder = std::make_shared<QString>()] {
        return chooseFile(
            window, QStringLiteral("Choose Music"),
            QStringLiteral("Audio (*.mp3 *.wav *.aif *.aiff *.m4a *.aac *.flac *.ogg *.opus)"),
            QStandardPaths::MusicLocation, *folder);
    };
    hooks.share = [window, &notice](const std::filesystem::path& file) {
        MailDraft draft;
        draft.subject = QString::fromStdString(file.filename().string());
        draft.attachment = QString::fromStdString(file.string());
        // The mail program may take seconds to answer: say at once that it is under way.
        notice.post(QStringLiteral("Opening your mail program…"));
        composeInMailProgram(draft, window, [window, &notice](bool accepted) {
            notice.post(std::nullopt);
            if (accepted)
                return;
            // A failure stays until the user has read it.
            auto* alert = new QMessageBox(QMessageBox::Warning, QStringLiteral("Share"),
                                          QStringLiteral("No mail program could take the file."),
                                          QMessageBox::Ok, window);
            alert->setAttribute(Qt::WA_DeleteOnClose);
            alert->open();
        });
    };
    return hooks;
}

std::array<InspectorPanel*, 8> makeInspectorPanels(EditorModel& model,
                                                   const InspectorHooks& hooks) {
    return {
        new StylePanel(model.edits()),
        new BackgroundPanel(model.edits(), hooks),
        new LayoutPanel(model.edits()),
        new ZoomPanel(model.edits()),
        new CursorPanel(model.edits()),
        new CameraPanel(model.edits()),
        new MusicPanel(model.edits(), hooks),
        new ExportPanel(model.edits(), model.exporter(), hooks),
    };
}

}  // namespace vm
