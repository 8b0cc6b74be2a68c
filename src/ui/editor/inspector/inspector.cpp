#include "ui/editor/inspector/inspector.h"

#include <QFileDialog>

#include "platform/desktop/mail_composer.h"

namespace vm {

InspectorHooks desktopInspectorHooks(QWidget* window, EditorModel& model,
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
    hooks.share = [window, &model](const std::filesystem::path& file) {
        MailDraft draft;
        draft.subject = QString::fromStdString(file.filename().string());
        draft.attachment = QString::fromStdString(file.string());
        composeInMailProgram(draft, window, [&model](bool accepted) {
            if (!accepted) {
                model.flash(QStringLiteral("No mail program could take the file."));
            }
        });
    };
    return hooks;
}

std::array<InspectorPanel*, 8> makeInspectorPanels(EditorModel& model,
                                                   const InspectorHooks& hooks) {
    return {
        new StylePanel(model),        new BackgroundPanel(model, hooks),
        new LayoutPanel(model),       new ZoomPanel(model),
        new CursorPanel(model),       new CameraPanel(model),
        new MusicPanel(model, hooks), new ExportPanel(model, hooks),
    };
}

}  // namespace vm
