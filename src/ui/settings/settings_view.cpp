#include "ui/settings/settings_view.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QEvent>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QUrl>
#include <QVBoxLayout>

#include <utility>
#include <vector>

#include "base/app_version.h"
#include "base/paths.h"
#include "models/bug_report.h"
#include "models/release_notes.h"
#include "platform/desktop/login_item.h"
#include "platform/desktop/preferences.h"
#include "platform/desktop/workspace.h"
#include "ui/kit/app_theme.h"
#include "ui/kit/brand_mark.h"
#include "ui/kit/pickers.h"
#include "ui/kit/preference_controls.h"
#include "ui/kit/symbols.h"

namespace vm {
namespace {

QLabel* secondaryLabel(const QString& text, QWidget* parent, bool caption) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setForegroundRole(QPalette::PlaceholderText);
    if (caption) {
        QFont font = label->font();
        font.setPointSizeF(font.pointSizeF() * 0.85);
        label->setFont(font);
    }
    return label;
}

}  // namespace

QString aboutVersionLine(const QString& version, const QString& build) {
    return QStringLiteral("Version %1 (%2)")
        .arg(version.isEmpty() ? QStringLiteral("0") : version,
             build.isEmpty() ? QStringLiteral("0") : build);
}

GeneralSettings::GeneralSettings(Preferences& preferences, const LoginItem& loginItem,
                                 QWidget* parent)
    : QWidget(parent), preferences_(preferences), loginItem_(loginItem) {
    auto* form = new QFormLayout(this);
    form->setContentsMargins(20, 20, 20, 20);
    form->setVerticalSpacing(12);
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);

    // Appearance: three joined segments.
    static const QStringList themes = {"system", "light", "dark"};
    auto* segments = new SegmentedPicker(QString(), {"System", "Light", "Dark"}, this);
    segments->setObjectName("appTheme");
    segments->setAccessibleName("Appearance");
    segments->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto loadTheme = [segments, &preferences] {
        segments->setCurrent(int(themes.indexOf(preferences.value("appTheme").toString())));
    };
    loadTheme();
    connect(segments, &SegmentedPicker::chosen, this,
            [&preferences](int index) { preferences.setValue("appTheme", themes[index]); });
    form->addRow("Appearance", segments);

    auto* launch = boundCheckBox(QString(), preferences, "launchAtLogin", this);
    connect(launch, &QCheckBox::clicked, this, &GeneralSettings::setLaunchAtLogin);
    form->addRow("Launch at login", launch);

    form->addRow(
        "Countdown before recording",
        boundIntChoice({{"Off", 0}, {"3 seconds", 3}, {"5 seconds", 5}, {"10 seconds", 10}},
                       preferences, "countdownSeconds", this));

    form->addRow("Record shortcut", secondaryLabel("Ctrl+Alt+R", this, false));

    auto* reveal = new QPushButton("Show in Files", this);
    reveal->setObjectName("showRecordingsFolder");
    connect(reveal, &QPushButton::clicked, this, [] {
        const auto folder = paths::recordingsRoot();
        std::error_code error;
        if (std::filesystem::is_directory(folder, error))
            workspace::openFolder(folder);
    });
    auto* revealRow = new QHBoxLayout;
    revealRow->addWidget(reveal);
    revealRow->addStretch();
    form->addRow("Recordings folder", revealRow);

    connect(&preferences, &Preferences::changed, this,
            [loadTheme, &preferences](const QString& key) {
                if (key != "appTheme")
                    return;
                loadTheme();
                applyAppTheme(preferences.value("appTheme").toString());
            });
}

void GeneralSettings::setLaunchAtLogin(bool enabled) {
    if (enabled)
        loginItem_.enable();
    else
        loginItem_.disable();
    preferences_.setValue("launchAtLogin", loginItem_.isEnabled());
}

void GeneralSettings::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    preferences_.setValue("launchAtLogin", loginItem_.isEnabled());
}

RecordingSettings::RecordingSettings(Preferences& preferences, QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(4);
    auto add = [&](const QString& text, const char* key, const QString& help) {
        column->addWidget(boundCheckBox(text, preferences, key, this));
        if (!help.isEmpty()) {
            QLabel* label = secondaryLabel(help, this, true);
            label->setContentsMargins(24, 0, 0, 0);
            column->addWidget(label);
        }
        column->addSpacing(8);
    };
    add("Choose what to record before each recording", "askCaptureTarget",
        "The record buttons open the area picker \u2014 full screen, a single window, or an area "
        "you drag out. Ctrl+Alt+R skips it and starts right away on the screen or window under "
        "the pointer (or your last area). Turn this off to have the buttons skip the picker "
        "too.");
    add("Record system audio by default", "recordSystemAudio", QString());
    add("Record microphone by default", "recordMicrophone", QString());
    add("Hide notifications while recording", "hideNotificationsWhileRecording",
        "Notification banners (and desktop widgets) are kept out of your recordings.");
    add("Hide the panel in full-screen recordings", "hideMenuBarWhileRecording",
        "Full-screen recordings start just below the top panel, so its icons and clock stay "
        "out of the video. Menus you open still show, and a panel set to hide automatically "
        "isn\u2019t cut. Recording an app in full screen on an external display? Turn this off "
        "to keep the app\u2019s top edge. Area and window recordings are unaffected.");
    column->addStretch();
}

AboutSettings::AboutSettings(std::function<void()> reportBug, QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(12);

    auto* header = new QHBoxLayout;
    header->setSpacing(14);
    auto* badge = new QLabel(this);
    const qreal ratio = devicePixelRatioF();
    QPixmap icon = QPixmap::fromImage(BrandMark::appIcon(qRound(56 * ratio)));
    icon.setDevicePixelRatio(ratio);
    badge->setPixmap(icon);
    header->addWidget(badge, 0, Qt::AlignVCenter);

    auto* identity = new QVBoxLayout;
    identity->setSpacing(2);
    auto* name = new QLabel("Vellomark", this);
    QFont title = name->font();
    title.setPointSizeF(title.pointSizeF() * 1.4);
    title.setBold(true);
    name->setFont(title);
    identity->addWidget(name);
    QLabel* version = secondaryLabel(aboutVersionLine(kAppVersion, kAppBuild), this, false);
    version->setObjectName("versionLine");
    identity->addWidget(version);
    identity->addWidget(
        secondaryLabel("Premium screen recording \u2014 a Quillaby product.", this, true));
    header->addLayout(identity);
    header->addStretch();

    auto* actions = new QVBoxLayout;
    actions->setSpacing(6);
    auto* report = new QPushButton("Report a Bug\u2026", this);
    setThemedSymbolIcon(report, "ladybug", [](const QPalette& palette) {
        return palette.color(QPalette::ButtonText);
    });
    report->setObjectName("reportBug");
    connect(report, &QPushButton::clicked, this, [reportBug] {
        if (reportBug)
            reportBug();
    });
    actions->addWidget(report);
    // A link in the palette's link colour (refreshed on a change of appearance).
    const QString mail = QStringLiteral("mailto:") + QString::fromLatin1(kSupportAddress);
    support_ = new QLabel(QStringLiteral("<a href=\"%1\">Contact Support</a>").arg(mail), this);
    support_->setObjectName("contactSupport");
    support_->setTextFormat(Qt::RichText);
    support_->setCursor(Qt::PointingHandCursor);
    QFont link = support_->font();
    link.setPointSizeF(link.pointSizeF() * 0.85);
    support_->setFont(link);
    connect(support_, &QLabel::linkActivated, this,
            [](const QString& url) { QDesktopServices::openUrl(QUrl(url)); });
    actions->addWidget(support_, 0, Qt::AlignHCenter);
    header->addLayout(actions);
    column->addLayout(header);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    column->addWidget(divider);

    auto* whatsNew = new QLabel("What\u2019s New", this);
    QFont headline = whatsNew->font();
    headline.setBold(true);
    whatsNew->setFont(headline);
    column->addWidget(whatsNew);

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* notes = new QWidget(scroll);
    notes->setBackgroundRole(QPalette::Window);
    auto* list = new QVBoxLayout(notes);
    list->setContentsMargins(0, 0, 6, 0);
    list->setSpacing(14);
    for (const ReleaseNote& note : ReleaseNotes::all()) {
        auto* block = new QVBoxLayout;
        block->setSpacing(5);
        auto* heading = new QHBoxLayout;
        heading->setSpacing(8);
        auto* versionLabel = new QLabel("Version " + QString::fromStdString(note.version), notes);
        QFont semibold = versionLabel->font();
        semibold.setWeight(QFont::DemiBold);
        versionLabel->setFont(semibold);
        heading->addWidget(versionLabel);
        heading->addWidget(secondaryLabel(QString::fromStdString(note.date), notes, true));
        heading->addStretch();
        block->addLayout(heading);
        for (const std::string& highlight : note.highlights) {
            auto* row = new QHBoxLayout;
            row->setSpacing(6);
            row->addWidget(secondaryLabel("\u2022", notes, true), 0, Qt::AlignTop);
            auto* text = new QLabel(QString::fromStdString(highlight), notes);
            text->setWordWrap(true);
            QFont caption = text->font();
            caption.setPointSizeF(caption.pointSizeF() * 0.85);
            text->setFont(caption);
            row->addWidget(text, 1, Qt::AlignTop);
            block->addLayout(row);
        }
        list->addLayout(block);
    }
    list->addStretch();
    scroll->setWidget(notes);
    column->addWidget(scroll, 1);
}

void AboutSettings::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Rich text keeps the link colour it was laid out with.
    if (event->type() == QEvent::PaletteChange && support_) {
        const QString text = support_->text();
        support_->clear();
        support_->setText(text);
    }
}

SettingsView::SettingsView(Preferences& preferences, const LoginItem& loginItem,
                           std::function<void()> reportBug, QWidget* parent)
    : QTabWidget(parent) {
    setWindowTitle("Vellomark Settings");
    setFixedSize(460, 380);
    setDocumentMode(true);
    addTab(new GeneralSettings(preferences, loginItem, this), "General");
    addTab(new RecordingSettings(preferences, this), "Recording");
    addTab(new AboutSettings(std::move(reportBug), this), "About");
    setTabSymbols();
}

void SettingsView::setTabSymbols() {
    const QColor color = palette().color(QPalette::WindowText);
    const char* symbols[] = {"gearshape", "record.circle", "info.circle"};
    for (int tab = 0; tab < count(); ++tab)
        setTabIcon(tab, themedSymbolIcon(symbols[tab], color));
}

void SettingsView::changeEvent(QEvent* event) {
    QTabWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        setTabSymbols();
}

}  // namespace vm
