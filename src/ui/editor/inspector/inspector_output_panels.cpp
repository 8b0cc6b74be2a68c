#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "editor/status_notice.h"
#include "models/music_library.h"
#include "render/export_preset.h"
#include "ui/editor/inspector/inspector_panels.h"
#include "ui/editor/inspector/inspector_text.h"
#include "ui/editor/inspector/slider_row.h"
#include "ui/kit/editor_colors.h"
#include "ui/kit/elided_label.h"
#include "ui/kit/inspector_button.h"
#include "ui/kit/pickers.h"
#include "ui/kit/settings_group.h"
#include "ui/kit/symbols.h"

namespace vm {

namespace {

QString text(std::string_view view) {
    return QString::fromUtf8(view.data(), static_cast<qsizetype>(view.size()));
}

QPushButton* smallButton(const QString& label, std::string_view symbol, QWidget* parent) {
    auto* button = new QPushButton(label, parent);
    if (!symbol.empty())
        setThemedSymbolIcon(button, symbol,
                            [](const QPalette& p) { return p.color(QPalette::ButtonText); });
    QFont font = button->font();
    font.setPointSizeF(font.pointSizeF() * 0.9);
    button->setFont(font);
    return button;
}

// The resolution items: label and the cap they stand for (0: native).
constexpr std::pair<const char*, int> kResolutions[] = {
    {"Native", 0}, {"4K", 3840}, {"1440p", 2560}, {"1080p", 1920}, {"720p", 1280}};

// The credits of the bundled tracks, shown as a popup under the credits button.
class MusicCredits : public QFrame {
  public:
    explicit MusicCredits(QWidget* parent) : QFrame(parent, Qt::Popup) {
        setAttribute(Qt::WA_DeleteOnClose);
        setFrameShape(QFrame::StyledPanel);
        setFixedWidth(280);
        auto* rows = new QVBoxLayout(this);
        rows->setContentsMargins(14, 14, 14, 14);
        rows->setSpacing(8);
        auto* title = new QLabel(QStringLiteral("Music credits"), this);
        QFont headline = title->font();
        headline.setWeight(QFont::DemiBold);
        title->setFont(headline);
        rows->addWidget(title);
        rows->addWidget(captionLabel(
            QStringLiteral("Royalty-free tracks provided by the Vellomark project. Credit the "
                           "artists when you publish videos that use them."),
            false, this));
        rows->addWidget(divider());
        for (const MusicTrack& track : MusicLibrary::tracks()) {
            auto* row = new QHBoxLayout;
            row->setSpacing(6);
            auto* name = captionLabel(QString::fromStdString(track.title), false, this);
            name->setForegroundRole(QPalette::WindowText);
            QFont medium = name->font();
            medium.setWeight(QFont::Medium);
            name->setFont(medium);
            row->addWidget(name);
            if (!track.artist.empty()) {
                row->addWidget(captionLabel(
                    QStringLiteral("· ") + QString::fromStdString(track.artist), false, this));
            }
            row->addStretch();
            rows->addLayout(row);
        }
        rows->addWidget(divider());
        rows->addWidget(captionLabel(
            QStringLiteral("Vellomark — the tracks are synthesised with the application and free "
                           "to use in your videos."),
            true, this));
    }

  private:
    QFrame* divider() {
        auto* line = new QFrame(this);
        line->setFrameShape(QFrame::HLine);
        line->setFrameShadow(QFrame::Plain);
        line->setStyleSheet(QStringLiteral("color: rgba(128, 128, 128, 70);"));
        return line;
    }
};

}  // namespace

MusicPanel::MusicPanel(EditSession& edits, const InspectorHooks& hooks, QWidget* parent)
    : InspectorPanel(edits, parent), hooks_(hooks) {
    rows()->addWidget(new SectionHeader("Background Music", "music.note", this));
    current_ = new QWidget(this);
    auto* currentRow = new QHBoxLayout(current_);
    currentRow->setContentsMargins(0, 0, 0, 0);
    currentRow->addWidget(new SymbolView("music.note", 12, current_));
    title_ = new ElidedLabel(Qt::ElideMiddle, current_);
    currentRow->addWidget(title_, 1);
    auto* remove = smallButton(QStringLiteral("Remove"), {}, current_);
    connect(remove, &QPushButton::clicked, this, [this] { edits_.removeMusic(); });
    currentRow->addWidget(remove);
    rows()->addWidget(current_);
    volume_ = new SliderRow(
        edits_, "Volume", 0, 1, [](double v) { return pct(v, 0, 1); },
        [this] { return edits_.musicVolume(); }, [this](double v) { edits_.setMusicVolume(v); },
        this);
    rows()->addWidget(volume_);

    tracks_ = new QToolButton(this);
    tracks_->setPopupMode(QToolButton::InstantPopup);
    tracks_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setThemedSymbolIcon(tracks_, "music.note.list",
                        [](const QPalette& p) { return p.color(QPalette::ButtonText); });
    tracks_->setToolTip(QStringLiteral("Royalty-free tracks bundled with Vellomark"));
    auto* menu = new QMenu(tracks_);
    connect(menu, &QMenu::aboutToShow, this, [this, menu] {
        menu->clear();
        for (const MusicTrack& track : MusicLibrary::tracks()) {
            QAction* item = menu->addAction(QString::fromStdString(track.display()));
            item->setCheckable(true);
            item->setChecked(edits_.musicURL() == track.url);
            std::filesystem::path url = track.url;
            connect(item, &QAction::triggered, this, [this, url] { edits_.setMusic(url); });
        }
    });
    tracks_->setMenu(menu);
    rows()->addWidget(tracks_);
    auto* own = smallButton(QStringLiteral("Add your own…"), "folder.badge.plus", this);
    own->setObjectName(QStringLiteral("addOwnMusic"));
    connect(own, &QPushButton::clicked, this, [this] {
        QString file = hooks_.chooseMusic ? hooks_.chooseMusic() : QString();
        if (!file.isEmpty()) {
            edits_.setMusic(file.toStdString());
        }
    });
    auto* ownRow = new QHBoxLayout;
    ownRow->addWidget(own);
    ownRow->addStretch();
    rows()->addLayout(ownRow);
    credits_ = new QPushButton(QStringLiteral("Music credits"), this);
    setThemedSymbolIcon(credits_, "info.circle",
                        [](const QPalette& p) { return secondaryLabel(p); });
    credits_->setFlat(true);
    credits_->setToolTip(QStringLiteral("Attribution for the bundled royalty-free tracks"));
    credits_->setFont(captionLabel({}, true, this)->font());
    connect(credits_, &QPushButton::clicked, this, &MusicPanel::showCredits);
    auto* creditsRow = new QHBoxLayout;
    creditsRow->addWidget(credits_);
    creditsRow->addStretch();
    rows()->addLayout(creditsRow);
    connect(&edits_, &EditSession::changed, this, &MusicPanel::refresh);
    refresh();
}

void MusicPanel::showCredits() {
    auto* popup = new MusicCredits(this);
    popup->adjustSize();
    popup->move(credits_->mapToGlobal(QPoint(0, credits_->height())));
    popup->show();
}

void MusicPanel::refresh() {
    bool hasMusic = edits_.musicURL().has_value();
    bool bundled = !MusicLibrary::tracks().empty();
    current_->setVisible(hasMusic);
    volume_->setVisible(hasMusic);
    if (hasMusic) {
        title_->setText(edits_.musicTitle());
        volume_->refresh();
    }
    tracks_->setVisible(bundled);
    tracks_->setText(hasMusic ? QStringLiteral("Change track…")
                              : QStringLiteral("Choose a track…"));
    credits_->setVisible(bundled);
}

ExportPanel::ExportPanel(EditSession& edits, EditorExport& exporter, const InspectorHooks& hooks,
                         QWidget* parent)
    : InspectorPanel(edits, parent), exporter_(exporter) {
    rows()->addWidget(new SectionHeader("Export", "square.and.arrow.up", this));
    format_ = new SegmentedPicker("Format", {"MP4", "GIF"}, this);
    connect(format_, &SegmentedPicker::chosen, this, [this](int index) {
        exporter_.setExportFormat(index == 0 ? EditorExport::Format::mp4
                                             : EditorExport::Format::gif);
    });
    rows()->addWidget(format_);
    std::vector<QWidget*> pills;
    for (const ExportPreset& preset : ExportPreset::presets()) {
        auto* pill = new PillButton(text(preset.name), text(preset.subtitle));
        connect(pill, &QAbstractButton::clicked, this,
                [this, &preset] { exporter_.applyExportPreset(preset); });
        presets_.push_back(pill);
        pills.push_back(pill);
    }
    rows()->addWidget(adaptiveGrid(pills, 92, 6, 6));
    QStringList resolutions;
    for (const auto& [label, cap] : kResolutions) {
        resolutions << label;
    }
    resolution_ = new MenuPicker("Resolution", resolutions, this);
    connect(resolution_, &MenuPicker::chosen, this, [this](int index) {
        int cap = kResolutions[index].second;
        edits_.setSetting(&ComposeSettings::resolutionCap,
                          cap == 0 ? std::optional<int>() : std::optional<int>(cap));
    });
    rows()->addWidget(resolution_);
    fps_ = new MenuPicker("Frame rate", {"60 fps", "30 fps"}, this);
    connect(fps_, &MenuPicker::chosen, this,
            [this](int index) { exporter_.setExportFPS(index == 0 ? 60 : 30); });
    rows()->addWidget(fps_);
    codec_ = new MenuPicker("Codec", {"H.264 (compatible)", "HEVC (smaller)"}, this);
    connect(codec_, &MenuPicker::chosen, this,
            [this](int index) { exporter_.setExportHEVC(index == 1); });
    rows()->addWidget(codec_);
    auto* estimateRow = new QHBoxLayout;
    estimateRow->addWidget(captionLabel(QStringLiteral("Estimated size"), false, this));
    estimateRow->addStretch();
    estimate_ = captionLabel({}, false, this);
    estimate_->setWordWrap(false);
    estimateRow->addWidget(estimate_);
    rows()->addLayout(estimateRow);

    progressRow_ = new QWidget(this);
    auto* progressRows = new QVBoxLayout(progressRow_);
    progressRows->setContentsMargins(0, 0, 0, 0);
    progress_ = new QProgressBar(progressRow_);
    progress_->setRange(0, 1000);
    progress_->setTextVisible(false);
    progressRows->addWidget(progress_);
    auto* progressLabel = captionLabel({}, false, progressRow_);
    progressLabel->setObjectName("progressLabel");
    progressRows->addWidget(progressLabel);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), progressRow_);
    connect(cancel, &QPushButton::clicked, this, [this] { exporter_.cancelExport(); });
    auto* cancelRow = new QHBoxLayout;
    cancelRow->addWidget(cancel);
    cancelRow->addStretch();
    progressRows->addLayout(cancelRow);
    rows()->addWidget(progressRow_);

    exportButton_ = new ProminentButton({}, this);
    // Ctrl+E belongs to the window (the top bar's Export runs the same export); a second
    // binding of the key here would make Qt treat both as ambiguous and run neither.
    exportButton_->setToolTip(QStringLiteral("Export (Ctrl+E)"));
    connect(exportButton_, &QPushButton::clicked, this, [&hooks] {
        if (hooks.startExport) {
            hooks.startExport();
        }
    });
    rows()->addWidget(exportButton_);
    status_ = captionLabel({}, false, this);
    rows()->addWidget(status_);

    fileRow_ = new QWidget(this);
    auto* fileLayout = new QHBoxLayout(fileRow_);
    fileLayout->setContentsMargins(0, 0, 0, 0);
    auto* reveal = smallButton(QStringLiteral("Reveal"), "folder", fileRow_);
    connect(reveal, &QPushButton::clicked, this, [this] { exporter_.revealLastExport(); });
    auto* shareButton = smallButton(QStringLiteral("Share"), "square.and.arrow.up", fileRow_);
    connect(shareButton, &QPushButton::clicked, this, [this, &hooks] {
        if (const auto& file = exporter_.lastExportURL(); file && hooks.share) {
            hooks.share(*file);
        }
    });
    fileLayout->addWidget(reveal);
    fileLayout->addWidget(shareButton);
    fileLayout->addStretch();
    rows()->addWidget(fileRow_);
    connect(&exporter_, &EditorExport::changed, this, &ExportPanel::refresh);
    connect(&edits_, &EditSession::changed, this, &ExportPanel::refresh);
    connect(&edits_.notice(), &StatusNotice::changed, this, &ExportPanel::refresh);
    refresh();
}

void ExportPanel::refresh() {
    const ComposeSettings& settings = edits_.settings();
    bool gif = exporter_.exportFormat() == EditorExport::Format::gif;
    format_->setCurrent(gif ? 1 : 0);
    const ExportPreset* active = exporter_.activeExportPreset();
    std::size_t i = 0;
    for (const ExportPreset& preset : ExportPreset::presets()) {
        presets_[i++]->setSelected(active && active->id == preset.id);
    }
    int cap = settings.resolutionCap.value_or(0);
    int chosen = -1;
    for (int r = 0; r < static_cast<int>(std::size(kResolutions)); ++r) {
        if (kResolutions[r].second == cap) {
            chosen = r;
        }
    }
    resolution_->setCurrent(chosen);
    fps_->setCurrent(exporter_.exportFPS() == 60 ? 0 : exporter_.exportFPS() == 30 ? 1 : -1);
    codec_->setVisible(!gif);
    codec_->setCurrent(exporter_.exportHEVC() ? 1 : 0);
    estimate_->setText(exporter_.estimatedSizeString());
    bool exporting = exporter_.isExporting();
    progressRow_->setVisible(exporting);
    progress_->setValue(static_cast<int>(exporter_.exportProgress() * 1000));
    progressRow_->findChild<QLabel*>("progressLabel")
        ->setText(QString::fromStdString(exportProgressText(exporter_.exportProgress())));
    exportButton_->setVisible(!exporting);
    exportButton_->setText(QStringLiteral("Export ") +
                           EditorExport::formatText(exporter_.exportFormat()));
    status_->setVisible(edits_.notice().statusMessage().has_value());
    status_->setText(edits_.notice().statusMessage().value_or(QString()));
    fileRow_->setVisible(exporter_.lastExportURL().has_value() && !exporting);
}

}  // namespace vm
