#include "ui/settings/welcome_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>

#include "platform/desktop/preferences.h"
#include "ui/kit/brand_mark.h"

namespace vm {
namespace {

constexpr int kWidth = 540;
constexpr int kPageHeight = 380;
const QColor kGreen(0x34, 0xC7, 0x59);

QLabel* centredText(const QString& text, QWidget* parent, double scale = 1.0,
                    bool secondary = true) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignHCenter);
    label->setFixedWidth(400);
    if (secondary)
        label->setForegroundRole(QPalette::PlaceholderText);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * scale);
    label->setFont(font);
    return label;
}

QLabel* titleText(const QString& text, QWidget* parent, double scale) {
    auto* label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignHCenter);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * scale);
    font.setBold(true);
    label->setFont(font);
    return label;
}

// A green disc with a white tick, as the granted rows and the last page show it.
QPixmap checkmarkCircle(int size, qreal ratio) {
    QPixmap pixmap(QSize(size, size) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kGreen);
    painter.drawEllipse(QRectF(0, 0, size, size));
    QPainterPath tick;
    tick.moveTo(size * 0.28, size * 0.52);
    tick.lineTo(size * 0.44, size * 0.68);
    tick.lineTo(size * 0.72, size * 0.36);
    painter.strokePath(tick, QPen(Qt::white, std::max(2.0, size * 0.09), Qt::SolidLine,
                                  Qt::RoundCap, Qt::RoundJoin));
    return pixmap;
}

QPixmap accentDot(const QColor& accent, qreal ratio) {
    QPixmap pixmap(QSize(28, 20) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(accent);
    painter.drawEllipse(QPointF(10, 10), 5, 5);
    return pixmap;
}

QWidget* featureRow(const QString& text, QWidget* parent) {
    auto* row = new QWidget(parent);
    row->setMaximumWidth(360);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto* icon = new QLabel(row);
    icon->setPixmap(
        accentDot(parent->palette().color(QPalette::Highlight), parent->devicePixelRatioF()));
    layout->addWidget(icon);
    layout->addWidget(new QLabel(text, row));
    layout->addStretch();
    return row;
}

// A permission the session has: on X11 nothing is asked, so the row shows it granted.
QWidget* permissionRow(const QString& title, QWidget* parent) {
    auto* row = new QWidget(parent);
    row->setMaximumWidth(380);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 4, 0, 4);
    auto* mark = new QLabel(row);
    mark->setPixmap(checkmarkCircle(16, parent->devicePixelRatioF()));
    layout->addWidget(mark);
    layout->addWidget(new QLabel(title, row));
    layout->addStretch();
    auto* button = new QPushButton("Granted", row);
    button->setEnabled(false);
    layout->addWidget(button);
    return row;
}

QWidget* page(QWidget* parent) {
    auto* page = new QWidget(parent);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(30, 30, 30, 30);
    column->setSpacing(18);
    column->setAlignment(Qt::AlignCenter);
    return page;
}

void addCentred(QWidget* page, QWidget* child) {
    static_cast<QVBoxLayout*>(page->layout())->addWidget(child, 0, Qt::AlignHCenter);
}

}  // namespace

PageDots::PageDots(int count, QWidget* parent) : QWidget(parent), count_(count) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void PageDots::setIndex(int index) {
    index_ = index;
    update();
}

QSize PageDots::sizeHint() const {
    return QSize(count_ * 7 + std::max(0, count_ - 1) * 6, 7);
}

void PageDots::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QColor primary = palette().color(QPalette::WindowText);
    for (int i = 0; i < count_; ++i) {
        QColor color = primary;
        if (i != index_)
            color.setAlphaF(0.25);
        painter.setBrush(color);
        painter.drawEllipse(QRectF(i * 13, (height() - 7) / 2.0, 7, 7));
    }
}

WelcomeView::WelcomeView(Preferences& preferences, std::function<void()> refreshDisplays,
                         QWidget* parent)
    : QWidget(parent), preferences_(preferences), refreshDisplays_(std::move(refreshDisplays)) {
    setWindowTitle("Welcome to Vellomark");
    setObjectName("welcome");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    pages_ = new QStackedWidget(this);
    pages_->setFixedSize(kWidth, kPageHeight);
    pages_->addWidget(introStep());
    pages_->addWidget(permissionStep());
    pages_->addWidget(doneStep());
    column->addWidget(pages_);

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(20, 20, 20, 20);
    back_ = new QPushButton("Back", this);
    back_->setObjectName("back");
    back_->setFlat(true);
    back_->setForegroundRole(QPalette::PlaceholderText);
    connect(back_, &QPushButton::clicked, this, [this] { setStep(step_ - 1); });
    bar->addWidget(back_);
    bar->addStretch();
    dots_ = new PageDots(3, this);
    bar->addWidget(dots_);
    bar->addStretch();
    main_ = new QPushButton(this);
    main_->setObjectName("mainButton");
    main_->setDefault(true);
    main_->setAutoDefault(true);
    main_->setMinimumHeight(30);
    main_->setStyleSheet(
        "QPushButton { background: palette(highlight); color: palette(highlighted-text); "
        "border: none; border-radius: 6px; padding: 4px 18px; font-weight: 600; }");
    connect(main_, &QPushButton::clicked, this, [this] {
        if (step_ >= 2)
            finish();
        else
            setStep(step_ + 1);
    });
    bar->addWidget(main_);
    column->addLayout(bar);
    setFixedWidth(kWidth);
    setStep(0);
}

void WelcomeView::setStep(int step) {
    step_ = std::clamp(step, 0, 2);
    pages_->setCurrentIndex(step_);
    dots_->setIndex(step_);
    // The bar keeps its place: Back is hidden but still takes its room on the first page.
    QSizePolicy policy = back_->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    back_->setSizePolicy(policy);
    back_->setVisible(step_ >= 1);
    main_->setText(step_ == 2 ? "Get Started" : "Continue");
    main_->setFocus();
}

void WelcomeView::finish() {
    preferences_.setValue("didOnboard", true);
    if (refreshDisplays_)
        refreshDisplays_();
    close();
}

void WelcomeView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!event->spontaneous())
        setStep(0);
}

QWidget* WelcomeView::introStep() {
    QWidget* p = page(this);
    auto* badge = new QLabel(p);
    const qreal ratio = devicePixelRatioF();
    QPixmap icon = QPixmap::fromImage(BrandMark::appIcon(qRound(84 * ratio)));
    icon.setDevicePixelRatio(ratio);
    badge->setPixmap(icon);
    addCentred(p, badge);
    addCentred(p, titleText("Welcome to Vellomark", p, 1.9));
    addCentred(p, centredText("Beautiful screen recordings with automatic zoom, cursor smoothing, "
                              "and premium backgrounds \u2014 right from your panel.",
                              p));
    auto* features = new QWidget(p);
    auto* list = new QVBoxLayout(features);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(8);
    for (const char* text :
         {"Auto-zooms and follows your cursor", "Gradient backgrounds, padding & shadow",
          "Export to MP4 for web, YouTube, or Reels"})
        list->addWidget(featureRow(text, features));
    addCentred(p, features);
    return p;
}

QWidget* WelcomeView::permissionStep() {
    QWidget* p = page(this);
    addCentred(p, titleText("Permissions", p, 1.5));
    addCentred(p, centredText("On an X11 desktop, Linux asks for no permission to record the "
                              "screen, the keyboard or the microphone: Vellomark can record "
                              "right away.",
                              p));
    auto* rows = new QWidget(p);
    auto* list = new QVBoxLayout(rows);
    list->setContentsMargins(0, 0, 0, 0);
    list->addWidget(permissionRow("Screen Recording", rows));
    list->addWidget(permissionRow("Microphone (optional)", rows));
    rows->setFixedWidth(380);
    addCentred(p, rows);
    addCentred(p, centredText("Whether the microphone is recorded is a switch in the tray "
                              "window and in Settings.",
                              p, 0.85));
    return p;
}

QWidget* WelcomeView::doneStep() {
    QWidget* p = page(this);
    auto* mark = new QLabel(p);
    mark->setPixmap(checkmarkCircle(54, devicePixelRatioF()));
    addCentred(p, mark);
    addCentred(p, titleText("You\u2019re all set", p, 1.5));
    addCentred(p, centredText("Click the Vellomark icon in the panel to start recording. Look "
                              "for the \u25C9 record icon.",
                              p));
    addCentred(p, centredText("Every take starts by choosing what to record \u2014 a whole "
                              "screen, a single window, or an area you drag out.",
                              p, 0.95));
    auto* tip = new QLabel("Tip: press Ctrl+Alt+R anywhere to start or stop a recording.", p);
    tip->setObjectName("tip");
    tip->setContentsMargins(10, 10, 10, 10);
    tip->setStyleSheet("QLabel#tip { background: rgba(128, 128, 128, 26); border-radius: 8px; }");
    addCentred(p, tip);
    return p;
}

}  // namespace vm
