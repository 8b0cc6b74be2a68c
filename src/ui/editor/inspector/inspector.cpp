#include "ui/editor/inspector/inspector.h"

#include <QFileDialog>

#include "platform/desktop/mail_composer.h"

namespace vm {

InspectorHooks desktopInspectorHooks(QWidget* window, StatusNotice& notice,
                                     std::function<void()> startExport) {
    InspectorHooks hooks;
    hooks.startExport = std::move(startExport);
    hooks.chooseImage = [window] {
        window->activateWindow();
        return QFileDialog::getOpenFileName(
            window, QStringLiteral("Choose an Image"), {},
            QStringLiteral("Images (*.png *.jpg *.jpeg *.webp *.bmp *.gif *.tif *.tiff *.heic)"));
    };
    hooks.chooseMusic = [window] {
        window->activateWindow();
        return QFileDialog::getOpenFileName(
            window, QStringLiteral("Choose Music"), {},
            QStringLiteral("Audio (*.mp3 *.wav *.aif *.aiff *.m4a *.aac *.flac *.ogg *.opus)"));
    };
    hooks.share = [window, &notice](const std::filesystem::path& file) {
        MailDraft draft;
        draft.subject = QString::fromStdString(file.filename().string());
        draft.attachment = QString::fromStdString(file.string());
        composeInMailProgram(draft, window, [&notice](bool accepted) {
            if (!accepted) {
                notice.flash(QStringLiteral("No mail program could take the file."));
            }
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
