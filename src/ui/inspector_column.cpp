#include "ui/inspector_column.h"

#include <QFileDialog>
#include <QVBoxLayout>

#include "platform/desktop/mail_composer.h"
#include "ui/inspector_blocks.h"
#include "ui/inspector_panels.h"

namespace vm {

namespace {

bool hasCameraMovie(const std::optional<RecordingSession>& session) {
    std::error_code error;
    return session && std::filesystem::is_regular_file(session->folderURL / "camera.mov", error);
}

}  // namespace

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

InspectorColumn::InspectorColumn(EditorModel& model, InspectorHooks hooks, QWidget* parent)
    : QScrollArea(parent), model_(model) {
    setFixedWidth(kWidth);
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(16, 16, 16, 16);
    stack->setSpacing(14);
    panels_ = {
        new StylePanel(model),
        new BackgroundPanel(model, hooks.chooseImage),
        new LayoutPanel(model),
        new ZoomPanel(model),
        new CursorPanel(model),
        new CameraPanel(model),
        new MusicPanel(model, hooks.chooseMusic),
        new ExportPanel(model, hooks.startExport, hooks.share),
    };
    for (std::size_t i = 0; i < panels_.size(); ++i) {
        cards_[i] = new SettingsGroup(content);
        cards_[i]->rows()->addWidget(panels_[i]);
        stack->addWidget(cards_[i]);
    }
    stack->addStretch();
    setWidget(content);
    connect(&model_, &EditorModel::changed, this, &InspectorColumn::refresh);
    if (VoiceoverController* voice = model_.voice()) {
        connect(voice, &VoiceoverController::phaseChanged, this, &InspectorColumn::refresh);
    }
    refresh();
}

void InspectorColumn::refresh() {
    const std::optional<EventsFile>& events = model_.events();
    card(Panel::cursor)
        ->setVisible(events && (!events->samples.empty() || !events->clicks.empty()));
    card(Panel::camera)->setVisible(hasCameraMovie(model_.session()));
    VoiceoverController* voice = model_.voice();
    widget()->setEnabled(!voice || voice->phase().isIdle());
}

}  // namespace vm
