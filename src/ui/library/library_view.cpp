#include "ui/library/library_view.h"

#include <QApplication>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <filesystem>

#include "platform/desktop/preferences.h"
#include "platform/desktop/trash.h"
#include "platform/desktop/workspace.h"
#include "services/thumbnail_store.h"
#include "ui/kit/app_theme.h"
#include "ui/kit/editor_colors.h"
#include "ui/kit/shared_badges.h"
#include "ui/kit/spinner.h"
#include "ui/kit/symbols.h"
#include "ui/library/library_text.h"
#include "ui/library/preview_sheet.h"
#include "ui/library/recording_card.h"
#include "ui/settings/update_sheet.h"

namespace vm {

namespace {

// Puts a hidden spinner in the middle of `button`, shown by showBusy.
void addBusySpinner(QPushButton* button) {
    auto* centre = new QHBoxLayout(button);
    centre->setContentsMargins(0, 0, 0, 0);
    auto* spinner = new Spinner(button);
    spinner->hide();
    centre->addWidget(spinner, 0, Qt::AlignCenter);
}

// While an import runs, the button shows its spinner in place of its label (text and
// symbol), keeps the size it had with the label and cannot be pressed.
void showBusy(QPushButton* button, const QString& label, const QIcon& icon, bool busy) {
    button->setEnabled(!busy);
    button->setText(label);
    button->setIcon(icon);
    if (busy) {
        button->setMinimumWidth(button->sizeHint().width());
        button->setText(QString());
        button->setIcon(QIcon());
    } else {
        button->setMinimumWidth(0);
    }
    button->findChild<Spinner*>()->setVisible(busy);
}

const QColor kPink(0xff, 0x2e, 0x92);

constexpr int kInset = 28;
constexpr int kColumnMin = 260;
constexpr int kColumnMax = 320;
constexpr int kColumnGap = 20;
constexpr int kRowGap = 22;
constexpr int kMaxGridWidth = 1400;

QFont scaledFont(const QFont& base, double factor, QFont::Weight weight) {
    QFont font = base;
    font.setPointSizeF(base.pointSizeF() * factor);
    font.setWeight(weight);
    return font;
}

QString secondaryStyle(const QWidget* widget) {
    QColor secondary = widget->palette().color(QPalette::WindowText);
    secondary.setAlphaF(0.55);
    return QStringLiteral("color: %1;").arg(secondary.name(QColor::HexArgb));
}

// Marks `label` as secondary text: styled now, and again at each palette change.
constexpr const char* kSecondaryText = "secondaryText";
void makeSecondary(QLabel* label, const QWidget* styleFrom) {
    label->setProperty(kSecondaryText, true);
    label->setStyleSheet(secondaryStyle(styleFrom));
}

// The accent fill of a "New Recording" button, in `from`'s palette.
void styleNewRecordingButton(QPushButton* button, const QWidget* from) {
    QColor accent = from->palette().color(QPalette::Highlight);
    button->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: white; border: none; "
                       "border-radius: 6px; padding: 0 14px; }"
                       "QPushButton:pressed { background: %2; }")
            .arg(accent.name(), accent.darker(115).name()));
}

QPushButton* newRecordingButton(QWidget* parent) {
    auto* button = new QPushButton(QStringLiteral("New Recording"), parent);
    button->setObjectName(QStringLiteral("newRecording"));
    button->setIcon(symbolIcon("record.circle.fill", Qt::white, 16, parent->devicePixelRatioF()));
    button->setMinimumHeight(32);
    button->setFont(scaledFont(button->font(), 1.0, QFont::DemiBold));
    styleNewRecordingButton(button, parent);
    return button;
}

// The grid's content: cards placed in adaptive columns (260 to 320 wide, 20 apart), rows
// 22 apart, inset 28, at most 1400 wide and centred.
class CardGrid : public QWidget {
  public:
    explicit CardGrid(std::vector<RecordingCard*>& cards) : cards_(cards) {}

    void place(int width) {
        const int usable = std::min(width, kMaxGridWidth) - 2 * kInset;
        const int columns = std::max(1, (usable + kColumnGap) / (kColumnMin + kColumnGap));
        const int cell = std::min(kColumnMax, (usable - (columns - 1) * kColumnGap) / columns);
        const int used = columns * cell + (columns - 1) * kColumnGap;
        const int left = (width - used) / 2;
        const int cellHeight = RecordingCard::heightForCardWidth(cell) - 2 * RecordingCard::kMargin;
        const int m = RecordingCard::kMargin;
        for (std::size_t i = 0; i < cards_.size(); ++i) {
            const int column = static_cast<int>(i) % columns;
            const int row = static_cast<int>(i) / columns;
            cards_[i]->setGeometry(left + column * (cell + kColumnGap) - m,
                                   kInset + row * (cellHeight + kRowGap) - m, cell + 2 * m,
                                   cellHeight + 2 * m);
        }
        const int rows = (static_cast<int>(cards_.size()) + columns - 1) / columns;
        setFixedHeight(2 * kInset + rows * cellHeight + std::max(0, rows - 1) * kRowGap);
    }

  private:
    std::vector<RecordingCard*>& cards_;
};

}  // namespace

LibraryView::LibraryView(LibraryHost& host, ThumbnailStore& thumbnails, QWidget* parent)
    : QWidget(parent), host_(host), thumbnails_(thumbnails) {
    setAutoFillBackground(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* top = new QVBoxLayout;
    top->setContentsMargins(kInset, 20, kInset, 14);
    top->setSpacing(6);
    top->addWidget(makeHeader());
    hint_ = new RecordShortcutHint(this);
    top->addWidget(hint_, 0, Qt::AlignRight);
    column->addLayout(top);

    contents_ = new QStackedLayout;
    firstRun_ = makeFirstRun();
    noFavorites_ = makeNoFavorites();
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setWidgetResizable(false);
    grid_ = new CardGrid(cards_);
    scroll_->setWidget(grid_);
    scroll_->viewport()->setAutoFillBackground(false);
    grid_->setAutoFillBackground(false);
    contents_->addWidget(firstRun_);
    contents_->addWidget(noFavorites_);
    contents_->addWidget(scroll_);
    column->addLayout(contents_, 1);

    connect(&thumbnails_, &ThumbnailStore::itemChanged, this, [this](const QByteArray& key) {
        for (RecordingCard* card : cards_) {
            if (ThumbnailStore::keyOf(card->session()) == key) {
                card->update();
            }
        }
    });
    connect(&host_.updateChecker(), &UpdateChecker::availableChanged, this, &LibraryView::refresh);
    connect(&host_.preferences(), &Preferences::changed, this, [this](const QString& key) {
        if (key == QLatin1String(kFavoritesOnlyKey)) {
            refresh();
        }
    });
    applyBackground();
    refresh();
}

QWidget* LibraryView::makeHeader() {
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    addOverhangingBadge(row, this, 48, 4);
    auto* names = new QVBoxLayout;
    names->setSpacing(1);
    auto* product = new QLabel(QStringLiteral("Vellomark"), header);
    product->setFont(scaledFont(font(), 1.55, QFont::Bold));
    names->addWidget(product);
    count_ = new QLabel(header);
    makeSecondary(count_, this);
    names->addWidget(count_);
    row->addLayout(names);
    row->addStretch(1);

    updatePill_ = new QPushButton(header);
    updatePill_->setToolTip(QStringLiteral("A newer version of Vellomark is available"));
    updatePill_->setFont(scaledFont(font(), 0.85, QFont::DemiBold));
    updatePill_->setIcon(symbolIcon("arrow.up.circle.fill", Qt::white, 12, devicePixelRatioF()));
    updatePill_->setIconSize(QSize(12, 12));
    updatePill_->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: white; border: none; "
                       "border-radius: 10px; padding: 3px 10px; }")
            .arg(palette().color(QPalette::Highlight).name()));
    connect(updatePill_, &QPushButton::clicked, this, &LibraryView::showUpdate);
    updatePill_->hide();
    pillOpacity_ = new QGraphicsOpacityEffect(updatePill_);
    pillOpacity_->setEnabled(false);
    updatePill_->setGraphicsEffect(pillOpacity_);
    pillFade_ = new QVariantAnimation(this);
    pillFade_->setDuration(250);
    pillFade_->setEasingCurve(QEasingCurve::InOutQuad);
    connect(pillFade_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { pillOpacity_->setOpacity(value.toDouble()); });
    connect(pillFade_, &QVariantAnimation::finished, this, [this] { settleUpdatePill(); });
    row->addWidget(updatePill_);

    favorites_ = new QPushButton(header);
    favorites_->setObjectName(QStringLiteral("favoritesOnly"));
    favorites_->setFlat(true);
    favorites_->setCursor(Qt::PointingHandCursor);
    favorites_->setIconSize(QSize(18, 18));
    connect(favorites_, &QPushButton::clicked, this,
            [this] { setFavoritesOnly(!favoritesOnly()); });
    row->addWidget(favorites_);

    openVideo_ = new QPushButton(QStringLiteral("Open Video…"), header);
    openVideo_->setObjectName(QStringLiteral("openVideo"));
    openVideo_->setMinimumHeight(32);
    openVideo_->setFont(scaledFont(font(), 1.0, QFont::Medium));
    openVideo_->setToolTip(
        QStringLiteral("Edit an existing video file — add backgrounds, zoom, captions and export"));
    connect(openVideo_, &QPushButton::clicked, this, [this] { host_.importVideo(); });
    addBusySpinner(openVideo_);
    row->addWidget(openVideo_);

    auto* record = newRecordingButton(header);
    connect(record, &QPushButton::clicked, this, [this] { host_.startRecording(); });
    row->addWidget(record);
    return header;
}

QWidget* LibraryView::makeFirstRun() {
    auto* page = new QWidget(this);
    auto* column = new QVBoxLayout(page);
    column->setSpacing(18);
    column->addStretch(1);
    auto* disc = new QLabel(page);
    disc->setObjectName(QStringLiteral("firstRunDisc"));
    disc->setFixedSize(110, 110);
    QColor accent = palette().color(QPalette::Highlight);
    QColor tinted = accent;
    tinted.setAlphaF(0.12);
    disc->setStyleSheet(
        QStringLiteral("QLabel#firstRunDisc { background: %1; border-radius: 55px; }")
            .arg(tinted.name(QColor::HexArgb)));
    auto* discCentre = new QHBoxLayout(disc);
    discCentre->setContentsMargins(0, 0, 0, 0);
    auto* record = new SymbolView("record.circle", 46, disc);
    record->setColor(accent);
    discCentre->addWidget(record, 0, Qt::AlignCenter);
    column->addWidget(disc, 0, Qt::AlignHCenter);
    auto* title = new QLabel(QStringLiteral("Capture your first recording"), page);
    title->setFont(scaledFont(font(), 1.55, QFont::DemiBold));
    column->addWidget(title, 0, Qt::AlignHCenter);
    auto* text = new QLabel(
        QStringLiteral("Record your screen — your recordings appear\nhere to edit and export."),
        page);
    text->setAlignment(Qt::AlignCenter);
    makeSecondary(text, this);
    column->addWidget(text, 0, Qt::AlignHCenter);
    auto* actions = new QVBoxLayout;
    actions->setSpacing(7);
    actions->setContentsMargins(0, 4, 0, 0);
    auto* start = newRecordingButton(page);
    connect(start, &QPushButton::clicked, this, [this] { host_.startRecording(); });
    actions->addWidget(start, 0, Qt::AlignHCenter);
    actions->addWidget(new RecordShortcutHint(page), 0, Qt::AlignHCenter);
    column->addLayout(actions);
    openVideoLink_ = new QPushButton(QStringLiteral("or open an existing video…"), page);
    openVideoLink_->setFlat(true);
    openVideoLink_->setCursor(Qt::PointingHandCursor);
    openVideoLink_->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; border: none; }").arg(accent.name()));
    connect(openVideoLink_, &QPushButton::clicked, this, [this] { host_.importVideo(); });
    addBusySpinner(openVideoLink_);
    column->addWidget(openVideoLink_, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return page;
}

QWidget* LibraryView::makeNoFavorites() {
    auto* page = new QWidget(this);
    auto* column = new QVBoxLayout(page);
    column->setSpacing(14);
    column->addStretch(1);
    noFavoritesHeart_ = new SymbolView("heart", 40, page);
    noFavoritesHeart_->setColor(secondaryLabel(palette()));
    column->addWidget(noFavoritesHeart_, 0, Qt::AlignHCenter);
    auto* title = new QLabel(QStringLiteral("No favorites yet"), page);
    title->setFont(scaledFont(font(), 1.3, QFont::DemiBold));
    column->addWidget(title, 0, Qt::AlignHCenter);
    auto* text =
        new QLabel(QStringLiteral("Hover a recording and click the heart to keep it here."), page);
    makeSecondary(text, this);
    column->addWidget(text, 0, Qt::AlignHCenter);
    auto* showAll = new QPushButton(QStringLiteral("Show All Recordings"), page);
    connect(showAll, &QPushButton::clicked, this, [this] { setFavoritesOnly(false); });
    column->addSpacing(4);
    column->addWidget(showAll, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return page;
}

bool LibraryView::favoritesOnly() const {
    return host_.preferences().value(QLatin1String(kFavoritesOnlyKey)).toBool();
}

void LibraryView::setFavoritesOnly(bool on) {
    host_.preferences().setValue(QLatin1String(kFavoritesOnlyKey), on);
    refresh();
}

std::vector<RecordingSession> LibraryView::visibleSessions() const {
    const auto& all = host_.sessions();
    if (!favoritesOnly()) {
        return all;
    }
    std::vector<RecordingSession> favorites;
    std::copy_if(all.begin(), all.end(), std::back_inserter(favorites),
                 [](const RecordingSession& session) { return session.isFavorite(); });
    return favorites;
}

LibraryView::Content LibraryView::content() const {
    if (host_.sessions().empty()) {
        return Content::firstRun;
    }
    return visibleSessions().empty() ? Content::noFavorites : Content::grid;
}

QString LibraryView::countText() const {
    return libraryCountText(host_.sessions().size());
}

void LibraryView::refresh() {
    count_->setText(countText());
    hint_->setVisible(!host_.sessions().empty());
    const auto& offer = host_.updateChecker().available();
    if (offer) {
        updatePill_->setText(QStringLiteral("Update to ") + offer->version);
    }
    if (offer.has_value() != pillOffered_) {
        pillOffered_ = offer.has_value();
        fadeUpdatePill();
    }
    const bool on = favoritesOnly();
    const double ratio = devicePixelRatioF();
    favorites_->setIcon(on ? symbolIcon("heart.fill", kPink, 18, ratio)
                           : symbolIcon("heart", secondaryLabel(palette()), 18, ratio));
    favorites_->setStyleSheet(QStringLiteral("border: none;"));
    favorites_->setToolTip(on ? QStringLiteral("Show all recordings")
                              : QStringLiteral("Show favorites only"));
    const bool importing = host_.isImportingVideo();
    showBusy(
        openVideo_, QStringLiteral("Open Video…"),
        themedSymbolIcon("square.and.arrow.down", palette().color(QPalette::ButtonText), 16, ratio),
        importing);
    showBusy(openVideoLink_, QStringLiteral("or open an existing video…"), QIcon(), importing);
    rebuildCards();
    switch (content()) {
        case Content::firstRun:
            contents_->setCurrentWidget(firstRun_);
            break;
        case Content::noFavorites:
            contents_->setCurrentWidget(noFavorites_);
            break;
        case Content::grid:
            contents_->setCurrentWidget(scroll_);
            break;
    }
}

void LibraryView::rebuildCards() {
    for (RecordingCard* card : cards_) {
        card->deleteLater();
        card->hide();
    }
    cards_.clear();
    for (const RecordingSession& session : visibleSessions()) {
        auto* card = new RecordingCard(session, thumbnails_, grid_);
        connect(card, &RecordingCard::playRequested, this, [this, session] { play(session); });
        connect(card, &RecordingCard::openRequested, this, [this, session] { open(session); });
        connect(card, &RecordingCard::revealRequested, this, [this, session] { reveal(session); });
        connect(card, &RecordingCard::renameRequested, this, [this, session] { rename(session); });
        connect(card, &RecordingCard::deleteRequested, this,
                [this, session] { moveToTrash(session); });
        connect(card, &RecordingCard::toggleFavoriteRequested, this,
                [this, session] { toggleFavorite(session); });
        cards_.push_back(card);
        card->show();
    }
    layoutCards();
    for (RecordingCard* card : cards_)
        card->followPointer();
}

// The pill fades in and out over 0.25 s as an offer comes and goes; a library not on
// screen shows or hides it at once. While fading out it takes no clicks.
void LibraryView::fadeUpdatePill() {
    pillFade_->stop();
    if (!isVisible()) {
        settleUpdatePill();
        return;
    }
    const double from = updatePillOpacity();
    pillOpacity_->setOpacity(from);
    pillOpacity_->setEnabled(true);
    updatePill_->setAttribute(Qt::WA_TransparentForMouseEvents, !pillOffered_);
    updatePill_->show();
    pillFade_->setStartValue(from);
    pillFade_->setEndValue(pillOffered_ ? 1.0 : 0.0);
    pillFade_->start();
}

void LibraryView::settleUpdatePill() {
    pillOpacity_->setEnabled(false);
    pillOpacity_->setOpacity(1);
    updatePill_->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    updatePill_->setVisible(pillOffered_);
}

bool LibraryView::updatePillFading() const {
    return pillFade_->state() == QAbstractAnimation::Running;
}

double LibraryView::updatePillOpacity() const {
    if (updatePill_->isHidden())
        return 0;
    return pillOpacity_->isEnabled() ? pillOpacity_->opacity() : 1.0;
}

void LibraryView::layoutCards() {
    const int width = scroll_->viewport()->width();
    grid_->setFixedWidth(width);
    static_cast<CardGrid*>(grid_)->place(width);
}

void LibraryView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutCards();
}

void LibraryView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    reload();
}

void LibraryView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        applyBackground();
        // A style sheet's colour is fixed text: the secondary labels take the new one.
        for (QLabel* label : findChildren<QLabel*>()) {
            if (label->property(kSecondaryText).toBool())
                label->setStyleSheet(secondaryStyle(this));
        }
        for (QPushButton* button : findChildren<QPushButton*>(QStringLiteral("newRecording")))
            styleNewRecordingButton(button, this);
        refresh();  // the icons drawn in the palette's colours
        if (noFavoritesHeart_)
            noFavoritesHeart_->setColor(secondaryLabel(palette()));
    }
}

void LibraryView::applyBackground() {
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, isDarkAppearance() ? QColor::fromRgbF(0.086, 0.086, 0.098)
                                                          : QColor::fromRgbF(0.925, 0.927, 0.937));
    if (palette != this->palette()) {
        setPalette(palette);
    }
}

void LibraryView::reload() {
    host_.reloadSessions();
    refresh();
}

void LibraryView::open(const RecordingSession& session) {
    host_.setEditingSession(session);
}

void LibraryView::play(const RecordingSession& session) {
    PreviewSheet sheet(session, this);
    connect(
        &sheet, &PreviewSheet::editChosen, this, [this, session] { open(session); },
        Qt::QueuedConnection);
    sheet.exec();
}

void LibraryView::reveal(const RecordingSession& session) {
    workspace::revealFile(session.folderURL);
}

void LibraryView::rename(const RecordingSession& session) {
    const QString date = recordingDateText(session.createdAt());
    QMessageBox alert(QMessageBox::NoIcon, QString(), QStringLiteral("Rename Recording"),
                      QMessageBox::NoButton, this);
    QPushButton* confirm = alert.addButton(QStringLiteral("Rename"), QMessageBox::AcceptRole);
    alert.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    auto* field = new QLineEdit(&alert);
    field->setObjectName(QStringLiteral("renameField"));
    field->setFixedSize(260, 24);
    auto name = session.customName();
    field->setText(name ? QString::fromStdString(*name) : date);
    field->setPlaceholderText(date);
    field->selectAll();
    if (auto* grid = qobject_cast<QGridLayout*>(alert.layout())) {
        grid->addWidget(field, 1, grid->columnCount() - 1);
    }
    alert.setDefaultButton(confirm);
    // The name is typed over at once: the field has the keys once the alert is up (the
    // alert gives them to its default button as it shows).
    QTimer::singleShot(0, field, [field] { field->setFocus(Qt::OtherFocusReason); });
    activateWindow();
    alert.exec();
    if (alert.clickedButton() == confirm) {
        renameTo(session, field->text());
    }
    // The pointer may have gone to another card while the alert had it.
    for (RecordingCard* card : cards_)
        card->followPointer();
}

void LibraryView::renameTo(const RecordingSession& session, const QString& text) {
    session.setCustomName(text.toStdString());
    reload();
}

void LibraryView::moveToTrash(const RecordingSession& session) {
    if (auto open = host_.editingSession(); open && *open == session) {
        host_.setEditingSession(std::nullopt);
    }
    if (auto moved = vm::moveToTrash(session.folderURL); !moved) {
        QMessageBox alert(QMessageBox::Warning, QString(),
                          QStringLiteral("Couldn’t move the recording to the Trash"),
                          QMessageBox::Ok, this);
        alert.setInformativeText(QString::fromStdString(moved.error().message));
        alert.exec();
    }
    reload();
}

void LibraryView::toggleFavorite(const RecordingSession& session) {
    session.setFavorite(!session.isFavorite());
    reload();
}

void LibraryView::showUpdate() {
    const auto offer = host_.updateChecker().available();
    if (!offer) {
        return;
    }
    UpdateSheet sheet(*offer, UpdateChecker::currentVersion(), this);
    connect(&sheet, &UpdateSheet::downloadChosen, this,
            [offer] { openUpdateDownload(offer->url); });
    connect(&sheet, &UpdateSheet::skipChosen, this,
            [this, offer] { host_.updateChecker().skip(offer->version); });
    sheet.exec();
}

}  // namespace vm
