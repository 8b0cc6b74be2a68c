#include "ui/tray/recorder_menu_view.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "base/paths.h"
#include "capture/capture_controller.h"
#include "models/duration_text.h"
#include "platform/desktop/preferences.h"
#include "platform/desktop/trash.h"
#include "platform/desktop/workspace.h"
#include "services/thumbnail_store.h"
#include "ui/kit/brand_mark.h"
#include "ui/kit/pickers.h"
#include "ui/kit/preference_controls.h"
#include "ui/kit/recording_title.h"
#include "ui/kit/shared_badges.h"
#include "ui/kit/symbols.h"

namespace vm {
namespace {

constexpr int kWidth = 300;
constexpr int kRecentRows = 4;

QColor secondaryColor(const QPalette& palette) {
    QColor color = palette.color(QPalette::WindowText);
    color.setAlphaF(0.55);
    return color;
}

QFrame* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    return line;
}

QLabel* secondaryText(const QString& text, QWidget* parent, double scale = 0.85) {
    auto* label = new QLabel(text, parent);
    label->setForegroundRole(QPalette::PlaceholderText);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * scale);
    label->setFont(font);
    return label;
}

QToolButton* borderless(const QString& text, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setText(text);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// The still of a recording in a 52 × 32 rounded frame, or the film symbol without one.
QPixmap thumbnail(const std::optional<QImage>& image, const QPalette& palette, qreal ratio) {
    QPixmap pixmap(QSize(52, 32) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, 52, 32), 4, 4);
    painter.setClipPath(clip);
    QColor fill = palette.color(QPalette::WindowText);
    fill.setAlphaF(0.08);
    painter.fillPath(clip, fill);
    if (image && !image->isNull()) {
        QImage scaled = image->scaled(QSize(52, 32) * ratio, Qt::KeepAspectRatioByExpanding,
                                      Qt::SmoothTransformation);
        scaled.setDevicePixelRatio(ratio);
        const QSizeF logical = QSizeF(scaled.size()) / ratio;
        painter.drawImage(QPointF((52 - logical.width()) / 2, (32 - logical.height()) / 2), scaled);
    } else {
        drawSymbol(painter, "film", QRectF(18, 8, 16, 16), secondaryColor(palette));
    }
    return pixmap;
}

}  // namespace

QRect menuWindowGeometry(const QRect& icon, const QSize& size, const QRect& screen) {
    constexpr int kGap = 4;
    QRect frame(QPoint(), size);
    if (icon.isEmpty()) {
        frame.moveTopRight(screen.topRight() + QPoint(-kGap * 2, kGap * 2));
    } else {
        frame.moveLeft(icon.center().x() - size.width() / 2);
        if (icon.center().y() < screen.center().y())
            frame.moveTop(icon.bottom() + 1 + kGap);
        else
            frame.moveBottom(icon.top() - 1 - kGap);
    }
    frame.moveLeft(std::clamp(frame.left(), screen.left(),
                              std::max(screen.left(), screen.right() + 1 - size.width())));
    frame.moveTop(std::clamp(frame.top(), screen.top(),
                             std::max(screen.top(), screen.bottom() + 1 - size.height())));
    return frame;
}

RecorderMenuView::RecorderMenuView(RecorderMenuHost host, std::function<void()> openSettings,
                                   std::function<void()> quit, QWidget* parent)
    : QWidget(parent, Qt::Popup),
      host_(std::move(host)),
      openSettings_(std::move(openSettings)),
      quit_(std::move(quit)) {
    setWindowTitle("Vellomark");
    setAttribute(Qt::WA_StyledBackground);
    setAutoFillBackground(true);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSizeConstraint(QLayout::SetFixedSize);
    ticker_.setInterval(1000);
    connect(&ticker_, &QTimer::timeout, this, &RecorderMenuView::updateElapsed);

    connect(&host_.capture, &CaptureController::changed, this, &RecorderMenuView::scheduleRebuild);
    connect(&host_.preferences, &Preferences::changed, this, [this](const QString& key) {
        // Only these change which controls show; the switches follow their keys themselves.
        if (key == "askCaptureTarget" || key == "captureMode")
            scheduleRebuild();
    });
    connect(&host_.thumbnails, &ThumbnailStore::itemChanged, this,
            &RecorderMenuView::scheduleRebuild);
    rebuild();
}

void RecorderMenuView::popUp(const QRect& trayIcon) {
    rebuild();
    adjustSize();
    const QScreen* screen = trayIcon.isEmpty() ? QGuiApplication::primaryScreen()
                                               : QGuiApplication::screenAt(trayIcon.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    setGeometry(menuWindowGeometry(trayIcon, sizeHint(), screen->availableGeometry()));
    show();
    raise();
    activateWindow();
}

void RecorderMenuView::keepEscapeOf(QComboBox* dropDown) {
    dropDown->view()->window()->installEventFilter(this);
}

bool RecorderMenuView::eventFilter(QObject* watched, QEvent* event) {
    // A drop-down's list closes on the first pass of an Escape press; Qt then hands the press
    // itself to the popup below, which is this window. That press was the list's: it is
    // dropped if it comes in the same turn of the event loop as the list's closing.
    if (event->type() == QEvent::Hide) {
        dropDownJustClosed_ = true;
        QTimer::singleShot(0, this, [this] {
            dropDownJustClosed_ = false;
            // What changed while the list was open shows now.
            rebuildIfPending();
        });
    }
    return QWidget::eventFilter(watched, event);
}

void RecorderMenuView::keyPressEvent(QKeyEvent* event) {
    if (dropDownJustClosed_ && event->matches(QKeySequence::Cancel)) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void RecorderMenuView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        scheduleRebuild();
}

void RecorderMenuView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    host_.capture.refreshDisplays();
    host_.reloadSessions();
}

void RecorderMenuView::scheduleRebuild() {
    // Deferred: a control's own signal may have caused the change, and it must not be
    // deleted while it is still emitting.
    if (rebuildPending_)
        return;
    rebuildPending_ = true;
    QTimer::singleShot(0, this, &RecorderMenuView::rebuildIfPending);
}

void RecorderMenuView::rebuildIfPending() {
    // An open drop-down's list belongs to the content: built anew now, the list would vanish
    // from under the pointer (a still loaded late is enough). Its closing asks again.
    if (!rebuildPending_ || dropDownOpen())
        return;
    rebuildPending_ = false;
    rebuild();
}

bool RecorderMenuView::dropDownOpen() const {
    const QList<QComboBox*> dropDowns = content_->findChildren<QComboBox*>();
    return std::any_of(dropDowns.begin(), dropDowns.end(),
                       [](const QComboBox* dropDown) { return dropDown->view()->isVisible(); });
}

void RecorderMenuView::rebuild() {
    ticker_.stop();
    if (content_) {
        content_->hide();
        layout()->removeWidget(content_);
        content_->deleteLater();
    }
    content_ = new QWidget(this);
    content_->setFixedWidth(kWidth);
    layout()->addWidget(content_);
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(10);

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    auto* icon = new QLabel(content_);
    const qreal ratio = devicePixelRatioF();
    QPixmap badge = QPixmap::fromImage(BrandMark::appIcon(qRound(20 * ratio)));
    badge.setDevicePixelRatio(ratio);
    icon->setPixmap(badge);
    header->addWidget(icon);
    auto* name = new QLabel("Vellomark", content_);
    QFont headline = name->font();
    headline.setBold(true);
    name->setFont(headline);
    header->addWidget(name);
    header->addStretch();
    column->addLayout(header);
    column->addWidget(divider(content_));

    const CaptureEngine::CaptureState captureState = host_.capture.state();
    switch (captureState.kind) {
        case CaptureEngine::StateKind::idle:
            addIdleControls(column);
            break;
        case CaptureEngine::StateKind::preparing:
        case CaptureEngine::StateKind::stopping: {
            auto* row = new QHBoxLayout;
            auto* spinner = new QProgressBar(content_);
            spinner->setRange(0, 0);
            spinner->setFixedSize(16, 16);
            spinner->setTextVisible(false);
            row->addWidget(spinner);
            row->addWidget(secondaryText(captureState.kind == CaptureEngine::StateKind::preparing
                                             ? "Preparing\u2026"
                                             : "Finishing recording\u2026",
                                         content_, 1.0));
            row->addStretch();
            column->addLayout(row);
            break;
        }
        case CaptureEngine::StateKind::recording:
            addRecordingControls(column);
            break;
    }

    if (const auto error = host_.capture.engine().lastError()) {
        auto* message = new QLabel(QString::fromStdString(*error), content_);
        message->setObjectName("captureError");
        message->setWordWrap(true);
        QPalette palette = message->palette();
        palette.setColor(QPalette::WindowText, QColor(0xFF, 0x95, 0x00));
        message->setPalette(palette);
        column->addWidget(message);
        if (host_.capture.engine().permissionDenied()) {
            auto* buttons = new QHBoxLayout;
            auto* settings = new QPushButton("Open Settings", content_);
            connect(settings, &QPushButton::clicked, this,
                    [] { workspace::openDesktopSettings(); });
            auto* retry = new QPushButton("Retry", content_);
            connect(retry, &QPushButton::clicked, this,
                    [this] { host_.capture.refreshDisplays(); });
            buttons->addWidget(settings);
            buttons->addWidget(retry);
            buttons->addStretch();
            column->addLayout(buttons);
        }
    }

    if (!host_.sessions().empty() && captureState.kind != CaptureEngine::StateKind::recording)
        addRecentSection(column);

    column->addWidget(divider(content_));
    column->addWidget(teleprompterRow());
    column->addWidget(divider(content_));
    auto* footer = new QHBoxLayout;
    auto* settings = borderless("Settings\u2026", content_);
    settings->setObjectName("openSettings");
    settings->setIcon(symbolIcon("gearshape", secondaryColor(palette()), 14, devicePixelRatioF()));
    settings->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    connect(settings, &QToolButton::clicked, this, [this] {
        close();
        if (openSettings_)
            openSettings_();
    });
    auto* quit = borderless("Quit", content_);
    quit->setObjectName("quit");
    connect(quit, &QToolButton::clicked, this, [this] {
        close();
        if (quit_)
            quit_();
    });
    footer->addWidget(settings);
    footer->addStretch();
    footer->addWidget(quit);
    column->addLayout(footer);
    content_->show();
    adjustSize();
}

void RecorderMenuView::addIdleControls(QVBoxLayout* column) {
    Preferences& preferences = host_.preferences;
    const bool ask = preferences.value("askCaptureTarget").toBool();
    const QString mode = preferences.value("captureMode").toString();
    if (ask) {
        static const QStringList values = {"fullScreen", "window", "area"};
        auto* segments = new SegmentedPicker(QString(), {"Screen", "Window", "Area"}, content_);
        segments->setObjectName("captureMode");
        segments->setAccessibleName("Recording area");
        segments->setToolTip("Choose the recording area when you press record");
        // No segment shows for a stored mode that is none of the three.
        segments->setCurrent(int(values.indexOf(mode)));
        connect(segments, &SegmentedPicker::chosen, this, [&preferences, segments](int index) {
            segments->setCurrent(index);
            preferences.setValue("captureMode", values[index]);
        });
        column->addWidget(segments);
    } else {
        const auto displays = host_.capture.engine().availableDisplays();
        if (displays.size() >= 2) {
            auto* row = new QHBoxLayout;
            row->addWidget(new QLabel("Display", content_));
            auto* picker = new QComboBox(content_);
            picker->setObjectName("display");
            keepEscapeOf(picker);
            for (const DisplayInfo& display : displays)
                picker->addItem(QString::fromStdString(display.name), display.id);
            if (const auto selected = host_.capture.engine().selectedDisplayID())
                picker->setCurrentIndex(picker->findData(*selected));
            connect(picker, &QComboBox::activated, this, [this, picker](int index) {
                if (index >= 0)
                    host_.capture.engine().selectDisplay(picker->itemData(index).toUInt());
            });
            row->addWidget(picker, 1);
            column->addLayout(row);
        }
    }

    column->addWidget(boundCheckBox("System audio", preferences, "recordSystemAudio", content_));
    column->addWidget(boundCheckBox("Microphone", preferences, "recordMicrophone", content_));
    column->addWidget(boundCheckBox("Show keystrokes", preferences, "recordKeystrokes", content_));
    column->addWidget(boundCheckBox("Camera (webcam)", preferences, "recordCamera", content_));
    QCheckBox* notifications = boundCheckBox("Hide notifications", preferences,
                                             "hideNotificationsWhileRecording", content_);
    notifications->setToolTip(
        "Keeps notification banners (and desktop widgets) out of the recording");
    column->addWidget(notifications);
    QCheckBox* panel =
        boundCheckBox("Hide panel", preferences, "hideMenuBarWhileRecording", content_);
    panel->setToolTip(
        "Full-screen recordings start below the top panel, leaving its icons and clock out");
    column->addWidget(panel);
    auto* countdownRow = new QHBoxLayout;
    countdownRow->addWidget(new QLabel("Countdown", content_));
    QComboBox* countdown = boundIntChoice({{"Off", 0}, {"3 s", 3}, {"5 s", 5}, {"10 s", 10}},
                                          preferences, "countdownSeconds", content_);
    keepEscapeOf(countdown);
    countdownRow->addWidget(countdown, 1);
    column->addLayout(countdownRow);

    auto* start = new QPushButton(symbolIcon("record.circle", Qt::white, 16, devicePixelRatioF()),
                                  "Start Recording", content_);
    start->setObjectName("startRecording");
    start->setCursor(Qt::PointingHandCursor);
    start->setStyleSheet(
        "QPushButton { background: rgba(255, 59, 48, 230); color: white; border: none; "
        "border-radius: 8px; padding: 6px 10px; text-align: left; font-weight: 600; }");
    new HoverBrighten(start);
    connect(start, &QPushButton::clicked, this, [this, mode] {
        close();
        std::optional<CaptureMode> chosen;
        if (mode == "fullScreen")
            chosen = CaptureMode::fullScreen;
        else if (mode == "window")
            chosen = CaptureMode::window;
        else if (mode == "area")
            chosen = CaptureMode::area;
        QTimer::singleShot(0, this, [this, chosen] { host_.startRecording(chosen); });
    });
    column->addWidget(start);

    column->addWidget(new RecordShortcutHint(content_), 0, Qt::AlignHCenter);

    if (ask) {
        QString text;
        if (mode == "fullScreen")
            text = "Click a screen to lock it in, then click it again or press Return to record.";
        else if (mode == "window")
            text = "Click a window to lock it in, then click it again or press Return to record.";
        else if (mode == "area")
            text = "Drag to draw the area, adjust it, then press Return or Start.";
        QLabel* modeHint = secondaryText(text, content_, 0.8);
        modeHint->setObjectName("modeHint");
        modeHint->setWordWrap(true);
        column->addWidget(modeHint);
    }
}

void RecorderMenuView::addRecordingControls(QVBoxLayout* column) {
    auto* row = new QHBoxLayout;
    auto* dot = new QLabel(content_);
    dot->setFixedSize(8, 8);
    dot->setStyleSheet("background: #FF3B30; border-radius: 4px;");
    row->addWidget(dot);
    elapsed_ = new QLabel(content_);
    elapsed_->setObjectName("elapsed");
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSizeF(font().pointSizeF() * 1.3);
    elapsed_->setFont(mono);
    row->addWidget(elapsed_);
    row->addStretch();
    column->addLayout(row);
    updateElapsed();
    ticker_.start();

    auto* stop = new QPushButton(
        symbolIcon("stop.fill", palette().color(QPalette::WindowText), 16, devicePixelRatioF()),
        "Stop Recording", content_);
    stop->setObjectName("stopRecording");
    stop->setStyleSheet(
        "QPushButton { background: rgba(128, 128, 128, 40); border: none; border-radius: 8px; "
        "padding: 6px 10px; text-align: left; font-weight: 600; }");
    new HoverBrighten(stop);
    connect(stop, &QPushButton::clicked, this, [this] {
        close();
        QTimer::singleShot(0, this, [this] { host_.stopRecordingAndEdit(); });
    });
    column->addWidget(stop);
}

void RecorderMenuView::updateElapsed() {
    const CaptureEngine::CaptureState captureState = host_.capture.state();
    if (!elapsed_ || captureState.kind != CaptureEngine::StateKind::recording)
        return;
    const double seconds =
        Date::now().sinceReferenceDate - captureState.startedAt.sinceReferenceDate;
    elapsed_->setText(QString::fromStdString(timeString(seconds)));
}

void RecorderMenuView::addRecentSection(QVBoxLayout* column) {
    column->addWidget(divider(content_));
    auto* header = new QHBoxLayout;
    header->addWidget(secondaryText("Recent Recordings", content_));
    header->addStretch();
    auto* folder = borderless(QString(), content_);
    folder->setIcon(symbolIcon("folder", secondaryColor(palette()), 16, devicePixelRatioF()));
    folder->setToolTip("Open recordings folder");
    connect(folder, &QToolButton::clicked, this,
            [] { workspace::openFolder(paths::recordingsRoot()); });
    header->addWidget(folder);
    column->addLayout(header);
    const auto& sessions = host_.sessions();
    const size_t count = std::min<size_t>(sessions.size(), kRecentRows);
    for (size_t i = 0; i < count; ++i)
        column->addWidget(recentRow(sessions[i]));
}

QWidget* RecorderMenuView::recentRow(const RecordingSession& session) {
    const ThumbnailStore::Item item = host_.thumbnails.item(session);
    auto* row = new QWidget(content_);
    row->setObjectName("recentRow");
    new HoverHighlight(row, 7);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(4, 3, 4, 3);
    layout->setSpacing(8);

    auto* open = new QPushButton(row);
    open->setObjectName("openRecording");
    open->setFlat(true);
    open->setCursor(Qt::PointingHandCursor);
    auto* openLayout = new QHBoxLayout(open);
    openLayout->setContentsMargins(0, 0, 0, 0);
    openLayout->setSpacing(8);
    auto* still = new QLabel(open);
    still->setPixmap(thumbnail(item.image, palette(), devicePixelRatioF()));
    openLayout->addWidget(still);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    auto* title = new QLabel(open);
    const QString fullTitle = recordingTitle(session);
    title->setText(title->fontMetrics().elidedText(fullTitle, Qt::ElideRight, 170));
    texts->addWidget(title);
    if (item.duration)
        texts->addWidget(
            secondaryText(QString::fromStdString(durationString(*item.duration)), open, 0.8));
    openLayout->addLayout(texts);
    openLayout->addStretch();
    open->setMinimumHeight(38);
    connect(open, &QPushButton::clicked, this, [this, session] { openRecording(session); });
    layout->addWidget(open, 1);

    auto* trash = borderless(QString(), row);
    trash->setObjectName("trashRecording");
    trash->setIcon(symbolIcon("trash", secondaryColor(palette()), 16, devicePixelRatioF()));
    trash->setToolTip("Move recording to Trash");
    connect(trash, &QToolButton::clicked, this, [this, session] { trashRecording(session); });
    layout->addWidget(trash);
    return row;
}

QWidget* RecorderMenuView::teleprompterRow() {
    auto* row = new QPushButton(content_);
    row->setObjectName("teleprompterRow");
    row->setFlat(true);
    row->setCursor(Qt::PointingHandCursor);
    row->setToolTip("Show a faint, scrollable script overlay that stays out of your recording");
    new HoverHighlight(row, 7);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(4, 3, 4, 3);
    layout->setSpacing(8);
    const QColor secondary = secondaryColor(palette());
    const qreal ratio = devicePixelRatioF();
    auto* symbol = new QLabel(row);
    symbol->setPixmap(symbolIcon("text.alignleft", secondary, 14, ratio).pixmap(14, 14));
    symbol->setFixedWidth(16);
    layout->addWidget(symbol);
    layout->addWidget(new QLabel("Teleprompter", row));
    layout->addStretch();
    if (host_.teleprompterVisible()) {
        auto* check = new QLabel(row);
        check->setObjectName("teleprompterShown");
        check->setPixmap(symbolIcon("checkmark", secondary, 11, ratio).pixmap(11, 11));
        layout->addWidget(check);
    }
    layout->addWidget(secondaryText("Ctrl+Alt+P", row));
    row->setMinimumHeight(layout->sizeHint().height());
    connect(row, &QPushButton::clicked, this, [this] { host_.toggleTeleprompter(); });
    return row;
}

void RecorderMenuView::openRecording(const RecordingSession& session) {
    host_.setEditingSession(session);
    close();
    host_.openEditor();
}

void RecorderMenuView::trashRecording(const RecordingSession& session) {
    // The editor lets go of the recording before its folder goes.
    if (const auto editing = host_.editingSession();
        editing && editing->folderURL == session.folderURL)
        host_.setEditingSession(std::nullopt);
    if (auto moved = moveToTrash(session.folderURL); !moved) {
        QMessageBox alert(QMessageBox::Warning, "Couldn\u2019t move the recording to the Trash",
                          "Couldn\u2019t move the recording to the Trash", QMessageBox::Ok);
        alert.setInformativeText(QString::fromStdString(moved.error().message));
        alert.exec();
    }
    host_.reloadSessions();
}

}  // namespace vm
