#include "ui/settings/update_sheet.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "platform/desktop/workspace.h"
#include "ui/kit/shared_badges.h"
#include "ui/kit/symbols.h"

namespace vm {

namespace {

QFrame* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setStyleSheet(QStringLiteral("color: rgba(128, 128, 128, 0.3);"));
    return line;
}

QFont scaled(const QFont& base, double factor, QFont::Weight weight) {
    QFont font = base;
    font.setPointSizeF(base.pointSizeF() * factor);
    font.setWeight(weight);
    return font;
}

}  // namespace

UpdateSheet::UpdateSheet(const AppUpdate& update, const QString& currentVersion, QWidget* parent)
    : QDialog(parent) {
    setWindowModality(Qt::WindowModal);
    setWindowTitle(QStringLiteral("Update"));
    setFixedWidth(460);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(20, 20, 20, 20);
    header->setSpacing(14);
    addOverhangingBadge(header, this, 52, 4);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* title = new QLabel(QStringLiteral("Vellomark %1 is available").arg(update.version), this);
    title->setObjectName(QStringLiteral("title"));
    title->setFont(scaled(font(), 1.35, QFont::Bold));
    texts->addWidget(title);
    QString versionLine = QStringLiteral("You have ") + currentVersion;
    if (!update.date.isEmpty()) {
        versionLine += QStringLiteral(" · released ") + update.date;
    }
    auto* version = new QLabel(versionLine, this);
    version->setObjectName(QStringLiteral("versionLine"));
    version_ = version;
    texts->addWidget(version);
    header->addLayout(texts);
    header->addStretch();
    column->addLayout(header);
    column->addWidget(divider(this));

    auto* notes = new QWidget;
    auto* notesColumn = new QVBoxLayout(notes);
    notesColumn->setContentsMargins(20, 20, 20, 20);
    notesColumn->setSpacing(12);
    auto* heading = new QLabel(QStringLiteral("What's New"), notes);
    heading->setFont(scaled(font(), 1.0, QFont::DemiBold));
    notesColumn->addWidget(heading);
    for (const QString& note : update.notes) {
        auto* row = new QHBoxLayout;
        row->setSpacing(10);
        auto* spark = new SymbolView("sparkles", 12, notes);
        spark->setColorRole(QPalette::Highlight);
        // Centred in 18 points, the symbol sits 3 points below the note's top.
        spark->setFixedSize(12, 18);
        row->addWidget(spark, 0, Qt::AlignTop);
        auto* text = new QLabel(note, notes);
        text->setObjectName(QStringLiteral("note"));
        text->setWordWrap(true);
        row->addWidget(text, 1);
        notesColumn->addLayout(row);
    }
    if (update.notes.empty()) {
        auto* none = new QLabel(QStringLiteral("Bug fixes and improvements."), notes);
        none->setObjectName(QStringLiteral("note"));
        noNotes_ = none;
        notesColumn->addWidget(none);
    }
    notesColumn->addStretch();
    auto* scroll = new QScrollArea(this);
    scroll->setWidget(notes);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    notes->adjustSize();
    scroll->setFixedHeight(std::min(260, notes->sizeHint().height()));
    column->addWidget(scroll);
    column->addWidget(divider(this));

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(20, 20, 20, 20);
    buttons->setSpacing(12);
    auto* skip = new QPushButton(QStringLiteral("Skip This Version"), this);
    skip->setFlat(true);
    skip_ = skip;
    skip->setAutoDefault(false);
    buttons->addWidget(skip);
    buttons->addStretch();
    auto* later = new QPushButton(QStringLiteral("Later"), this);
    later->setAutoDefault(false);
    buttons->addWidget(later);
    auto* download = new QPushButton(QStringLiteral("Download Update"), this);
    download->setObjectName(QStringLiteral("download"));
    setThemedSymbolIcon(download, "arrow.down.circle.fill", [](const QPalette& palette) {
        return palette.color(QPalette::ButtonText);
    });
    download->setDefault(true);
    QFont semibold = download->font();
    semibold.setWeight(QFont::DemiBold);
    download->setFont(semibold);
    buttons->addWidget(download);
    column->addLayout(buttons);

    connect(skip, &QPushButton::clicked, this, [this] {
        emit skipChosen();
        accept();
    });
    connect(later, &QPushButton::clicked, this, &QDialog::reject);
    connect(download, &QPushButton::clicked, this, [this] {
        emit downloadChosen();
        accept();
    });
    // Escape, the window's close button and "Later" all end here.
    connect(this, &QDialog::rejected, this, &UpdateSheet::laterChosen);
    applyColours();
}

void UpdateSheet::applyColours() {
    if (!skip_)  // a change while the sheet is still being made
        return;
    QColor secondary = palette().color(QPalette::WindowText);
    secondary.setAlphaF(0.55);
    const QString secondaryStyle =
        QStringLiteral("color: %1;").arg(secondary.name(QColor::HexArgb));
    version_->setStyleSheet(secondaryStyle);
    if (noNotes_)
        noNotes_->setStyleSheet(secondaryStyle);
    skip_->setStyleSheet(QStringLiteral("color: %1; border: none;")
                             .arg(palette().color(QPalette::Highlight).name()));
}

void UpdateSheet::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        applyColours();
}

bool openUpdateDownload(const QUrl& url) {
    if (url.scheme() != QStringLiteral("https") || url.host().isEmpty()) {
        return false;
    }
    return workspace::openUrl(url);
}

}  // namespace vm
