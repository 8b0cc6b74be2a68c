#include "ui/settings/welcome_view.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>

#include "platform/desktop/preferences.h"
#include "ui/kit/brand_mark.h"
#include "ui/kit/symbols.h"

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

SymbolView* symbol(std::string_view name, double size, const QColor& color, QWidget* parent) {
    auto* view = new SymbolView(name, size, parent);
    view->setColor(color);
    return view;
}

// The symbol in the accent colour in a column 28 points wide, then the text.
QWidget* featureRow(std::string_view icon, const QString& text, QWidget* parent) {
    auto* row = new QWidget(parent);
    row->setMaximumWidth(360);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto* mark = new SymbolView(icon, 20, row);
    mark->setColorRole(QPalette::Highlight);
    mark->setObjectName(QStringLiteral("feature"));
    mark->setFixedSize(28, 24);
    layout->addWidget(mark);
    layout->addWidget(new QLabel(text, row));
    layout->addStretch();
    return row;
}

// A permission the session has. An X11 session is never asked for one, so the row says so
// in words where a request button would stand.
QWidget* permissionRow(const QString& title, QWidget* parent) {
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("permission"));
    row->setMaximumWidth(380);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->addWidget(symbol("checkmark.circle.fill", 16, kGreen, row));
    layout->addWidget(new QLabel(title, row));
    layout->addStretch();
    auto* state = new QLabel(QStringLiteral("No permission needed"), row);
    state->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(state);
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

// Drawn over the pages while they change: the page going out moves towards the leading
// edge while it fades out, the page coming in moves in from the trailing edge while it fades
// in. Pictures of both pages are taken when the change starts.
class PageSlide : public QWidget {
  public:
    explicit PageSlide(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        hide();
    }

    void start(QPixmap leaving, QPixmap entering) {
        leaving_ = std::move(leaving);
        entering_ = std::move(entering);
        progress_ = 0;
        setGeometry(parentWidget()->rect());
        raise();
        show();
    }

    void setProgress(double progress) {
        progress_ = progress;
        update();
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), palette().color(QPalette::Window));
        const double travel = width();
        painter.setOpacity(1 - progress_);
        painter.drawPixmap(QPointF(-travel * progress_, 0), leaving_);
        painter.setOpacity(progress_);
        painter.drawPixmap(QPointF(travel * (1 - progress_), 0), entering_);
    }

  private:
    QPixmap leaving_, entering_;
    double progress_ = 0;
};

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
    slide_ = new PageSlide(pages_);
    transition_ = new QVariantAnimation(this);
    transition_->setDuration(250);
    transition_->setEasingCurve(QEasingCurve::InOutQuad);
    transition_->setStartValue(0.0);
    transition_->setEndValue(1.0);
    connect(transition_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        static_cast<PageSlide*>(slide_)->setProgress(value.toDouble());
    });
    connect(transition_, &QVariantAnimation::finished, slide_, &QWidget::hide);

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(20, 20, 20, 20);
    back_ = new QPushButton("Back", this);
    back_->setObjectName("back");
    back_->setFlat(true);
    back_->setForegroundRole(QPalette::PlaceholderText);
    connect(back_, &QPushButton::clicked, this, [this] { changePage(step_ - 1); });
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
            changePage(step_ + 1);
    });
    bar->addWidget(main_);
    column->addLayout(bar);
    setFixedWidth(kWidth);
    setStep(0);
}

void WelcomeView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::PaletteChange)
        return;
    for (QWidget* child : findChildren<QWidget*>()) {
        if (!child->styleSheet().isEmpty())
            child->setStyleSheet(child->styleSheet());
    }
}

void WelcomeView::setStep(int step) {
    transition_->stop();
    slide_->hide();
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

void WelcomeView::changePage(int step) {
    QPixmap leaving = pages_->currentWidget()->grab();
    setStep(step);
    transition_->stop();
    static_cast<PageSlide*>(slide_)->start(std::move(leaving), pages_->currentWidget()->grab());
    transition_->start();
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
    static constexpr std::pair<std::string_view, const char*> kFeatures[] = {
        {"cursorarrow.motionlines", "Auto-zooms and follows your cursor"},
        {"paintpalette", "Gradient backgrounds, padding & shadow"},
        {"square.and.arrow.up", "Export to MP4 for web, YouTube, or Reels"}};
    for (const auto& [icon, text] : kFeatures)
        list->addWidget(featureRow(icon, text, features));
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
    addCentred(p, symbol("checkmark.circle.fill", 54, kGreen, p));
    addCentred(p, titleText("You\u2019re all set", p, 1.5));
    addCentred(p, centredText("Click the Vellomark icon in the panel to start recording.", p));
    auto* lookFor = new QWidget(p);
    auto* lookRow = new QHBoxLayout(lookFor);
    lookRow->setContentsMargins(0, 0, 0, 0);
    lookRow->setSpacing(4);
    for (QLabel* words : {new QLabel(QStringLiteral("Look for the"), lookFor),
                          new QLabel(QStringLiteral("record icon."), lookFor)}) {
        words->setForegroundRole(QPalette::PlaceholderText);
        lookRow->addWidget(words);
        if (lookRow->count() == 1) {
            auto* record = new SymbolView("record.circle", 14, lookFor);
            record->setColorRole(QPalette::PlaceholderText);
            lookRow->addWidget(record);
        }
    }
    addCentred(p, lookFor);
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
