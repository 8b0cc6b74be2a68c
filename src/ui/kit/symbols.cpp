#include "ui/kit/symbols.h"

#include <QEvent>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <cmath>

#include "ui/kit/symbol_drawings.h"

namespace vm {

namespace {

namespace d = symbol_drawings;

// The theme names come from the freedesktop icon naming list where it has the meaning, and
// from names the common themes share otherwise.
constexpr Symbol kSymbols[] = {
    {"display", "video-display", d::display},
    {"macwindow", "", d::macwindow},
    {"rectangle.dashed", "", d::rectangleDashed},
    {"square.dashed", "", d::squareDashed},
    {"speaker.wave.2.fill", "audio-volume-high",
     [](QPainter& p, const QRectF& b, const QColor& c) { d::speaker(p, b, c, true, 2, true); }},
    {"speaker.wave.3", "audio-volume-high",
     [](QPainter& p, const QRectF& b, const QColor& c) { d::speaker(p, b, c, true, 3, false); }},
    {"speaker.wave.1", "audio-volume-low",
     [](QPainter& p, const QRectF& b, const QColor& c) { d::speaker(p, b, c, true, 1, false); }},
    {"speaker.wave.1.fill", "audio-volume-low",
     [](QPainter& p, const QRectF& b, const QColor& c) { d::speaker(p, b, c, true, 1, true); }},
    {"speaker.slash", "audio-volume-muted",
     [](QPainter& p, const QRectF& b, const QColor& c) { d::speaker(p, b, c, false, 0, false); }},
    {"speaker.slash.fill", "audio-volume-muted",
     [](QPainter& p, const QRectF& b, const QColor& c) { d::speaker(p, b, c, false, 0, true); }},
    {"mic", "audio-input-microphone",
     [](QPainter& p, const QRectF& b, const QColor& c) { d::microphone(p, b, c, true, false); }},
    {"mic.fill", "audio-input-microphone",
     [](QPainter& p, const QRectF& b, const QColor& c) { d::microphone(p, b, c, true, true); }},
    {"mic.slash.fill", "microphone-sensitivity-muted",
     [](QPainter& p, const QRectF& b, const QColor& c) { d::microphone(p, b, c, false, true); }},
    {"video.fill", "camera-video",
     [](QPainter& p, const QRectF& b, const QColor& c) { d::videoCamera(p, b, c, true); }},
    {"video.slash.fill", "",
     [](QPainter& p, const QRectF& b, const QColor& c) { d::videoCamera(p, b, c, false); }},
    {"timer", "", d::timer},
    {"record.circle", "media-record", d::recordCircle},
    {"record.circle.fill", "media-record", d::recordCircleFill},
    {"stop.fill", "media-playback-stop", d::stopFill},
    {"play.fill", "media-playback-start", d::playFill},
    {"pause.fill", "media-playback-pause", d::pauseFill},
    {"film", "video-x-generic", d::film},
    {"arrow.up.left.and.arrow.down.right", "view-fullscreen",
     [](QPainter& p, const QRectF& b, const QColor& c) { d::fullScreenArrows(p, b, c, true); }},
    {"arrow.down.right.and.arrow.up.left", "view-restore",
     [](QPainter& p, const QRectF& b, const QColor& c) { d::fullScreenArrows(p, b, c, false); }},
    {"music.note", "audio-x-generic", d::musicNote},
    {"music.note.list", "view-media-playlist", d::musicNoteList},
    {"person.crop.square.badge.video", "camera-web", d::personCropSquareBadgeVideo},
    {"photo.on.rectangle.angled", "image-x-generic", d::photoOnRectangleAngled},
    {"scissors", "edit-cut", d::scissors},
    {"waveform", "", d::waveform},
    {"waveform.badge.minus", "", d::waveformBadgeMinus},
    {"wand.and.sparkles", "", d::wandAndSparkles},
    {"wand.and.stars", "tools-wizard", d::wandAndStars},
    {"speedometer", "", d::speedometer},
    {"square.split.2x1", "", d::squareSplit2x1},
    {"trash", "user-trash", d::trash},
    {"checkmark", "object-select", d::checkmark},
    {"checkmark.circle", "", d::checkmarkCircle},
    {"checkmark.circle.fill", "", d::checkmarkCircleFill},
    {"circle", "", d::circle},
    {"hourglass", "", d::hourglass},
    {"exclamationmark.triangle", "dialog-warning", d::exclamationmarkTriangle},
    {"exclamationmark.triangle.fill", "dialog-warning", d::exclamationmarkTriangleFill},
    {"xmark", "window-close", d::xmark},
    {"plus", "list-add", d::plus},
    {"plus.magnifyingglass", "zoom-in", d::plusMagnifyingglass},
    {"arrow.counterclockwise", "", d::arrowCounterclockwise},
    {"arrow.uturn.backward", "edit-undo",
     [](QPainter& p, const QRectF& b, const QColor& c) { d::uTurn(p, b, c, true); }},
    {"arrow.uturn.forward", "edit-redo",
     [](QPainter& p, const QRectF& b, const QColor& c) { d::uTurn(p, b, c, false); }},
    {"chevron.left", "go-previous", d::chevronLeft},
    {"square.and.arrow.up", "document-send",
     [](QPainter& p, const QRectF& b, const QColor& c) { d::trayArrow(p, b, c, true); }},
    {"square.and.arrow.down", "document-open",
     [](QPainter& p, const QRectF& b, const QColor& c) { d::trayArrow(p, b, c, false); }},
    {"arrow.up.circle.fill", "software-update-available",
     [](QPainter& p, const QRectF& b, const QColor& c) { d::arrowCircleFill(p, b, c, true); }},
    {"arrow.down.circle.fill", "",
     [](QPainter& p, const QRectF& b, const QColor& c) { d::arrowCircleFill(p, b, c, false); }},
    {"arrow.down.forward", "", d::arrowDownForward},
    {"folder", "folder", d::folder},
    {"folder.badge.plus", "folder-new", d::folderBadgePlus},
    {"gearshape", "preferences-system", d::gearshape},
    {"info.circle", "help-about", d::infoCircle},
    {"ladybug", "tools-report-bug", d::ladybug},
    {"heart", "", d::heart},
    {"heart.fill", "", d::heartFill},
    {"pin", "", d::pin},
    {"pin.fill", "", d::pinFill},
    {"textformat", "", d::textformat},
    {"textformat.size", "", d::textformatSize},
    {"eye.slash", "", d::eyeSlash},
    {"drop.fill", "", d::dropFill},
    {"squareshape.split.3x3", "", d::squareshapeSplit3x3},
    {"rectangle.fill", "", d::rectangleFill},
    {"captions.bubble", "", d::captionsBubble},
    {"person.text.rectangle", "", d::personTextRectangle},
    {"person.crop.rectangle.fill", "", d::personCropRectangleFill},
    {"rectangle.inset.filled.and.person.filled", "", d::rectangleInsetFilledAndPersonFilled},
    {"square.grid.3x3.topleft.filled", "",
     [](QPainter& p, const QRectF& b, const QColor& c) { d::anchorGrid(p, b, c, 0); }},
    {"square.grid.3x3.topmiddle.filled", "",
     [](QPainter& p, const QRectF& b, const QColor& c) { d::anchorGrid(p, b, c, 1); }},
    {"square.grid.3x3.topright.filled", "",
     [](QPainter& p, const QRectF& b, const QColor& c) { d::anchorGrid(p, b, c, 2); }},
    {"square.grid.3x3.middleleft.filled", "",
     [](QPainter& p, const QRectF& b, const QColor& c) { d::anchorGrid(p, b, c, 3); }},
    {"square.grid.3x3.middle.filled", "",
     [](QPainter& p, const QRectF& b, const QColor& c) { d::anchorGrid(p, b, c, 4); }},
    {"square.grid.3x3.middleright.filled", "",
     [](QPainter& p, const QRectF& b, const QColor& c) { d::anchorGrid(p, b, c, 5); }},
    {"square.grid.3x3.bottomleft.filled", "",
     [](QPainter& p, const QRectF& b, const QColor& c) { d::anchorGrid(p, b, c, 6); }},
    {"square.grid.3x3.bottommiddle.filled", "",
     [](QPainter& p, const QRectF& b, const QColor& c) { d::anchorGrid(p, b, c, 7); }},
    {"square.grid.3x3.bottomright.filled", "",
     [](QPainter& p, const QRectF& b, const QColor& c) { d::anchorGrid(p, b, c, 8); }},
    {"paintbrush", "", d::paintbrush},
    {"paintpalette", "", d::paintpalette},
    {"sparkles", "", d::sparkles},
    {"cursorarrow", "input-mouse", d::cursorarrow},
    {"cursorarrow.motionlines", "", d::cursorarrowMotionlines},
    {"line.3.horizontal", "", d::line3Horizontal},
    {"text.alignleft", "format-justify-left", d::textAlignleft},
    {"square.and.pencil", "document-edit", d::squareAndPencil},
    {"tortoise.fill", "", d::tortoiseFill},
    {"hare.fill", "", d::hareFill},
    {"textformat.size.smaller", "",
     [](QPainter& p, const QRectF& b, const QColor& c) { d::textSize(p, b, c, false); }},
    {"textformat.size.larger", "",
     [](QPainter& p, const QRectF& b, const QColor& c) { d::textSize(p, b, c, true); }},
    {"circle.righthalf.filled", "", d::circleRighthalfFilled},
};

}  // namespace

std::span<const Symbol> symbolTable() {
    return kSymbols;
}

const Symbol* findSymbol(std::string_view name) {
    const auto* found = std::find_if(std::begin(kSymbols), std::end(kSymbols),
                                     [&](const Symbol& symbol) { return symbol.name == name; });
    return found == std::end(kSymbols) ? nullptr : found;
}

void drawSymbol(QPainter& painter, std::string_view name, const QRectF& box, const QColor& color) {
    const Symbol* symbol = findSymbol(name);
    if (!symbol)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const double side = std::min(box.width(), box.height());
    const QRectF square(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
    symbol->draw(painter, square, color);
    painter.restore();
}

QIcon symbolIcon(std::string_view name, const QColor& color, int size, double devicePixelRatio) {
    QPixmap pixmap(QSize(size, size) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    drawSymbol(painter, name, QRectF(0, 0, size, size), color);
    painter.end();
    return QIcon(pixmap);
}

QIcon themedSymbolIcon(std::string_view name, const QColor& color, int size,
                       double devicePixelRatio) {
    const Symbol* symbol = findSymbol(name);
    if (symbol && !symbol->themeName.empty()) {
        const QString themeName = QString::fromLatin1(
            symbol->themeName.data(), static_cast<qsizetype>(symbol->themeName.size()));
        if (QIcon::hasThemeIcon(themeName))
            return QIcon::fromTheme(themeName);
    }
    return symbolIcon(name, color, size, devicePixelRatio);
}

namespace {

// Repaints a button's themed icon whenever the button's palette changes.
class ThemedIconKeeper : public QObject {
  public:
    ThemedIconKeeper(QAbstractButton* button, std::string_view name,
                     std::function<QColor(const QPalette&)> color)
        : QObject(button), button_(button), name_(name), color_(std::move(color)) {
        button->installEventFilter(this);
        apply();
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == button_ && event->type() == QEvent::PaletteChange)
            apply();
        return QObject::eventFilter(watched, event);
    }

  private:
    void apply() { button_->setIcon(themedSymbolIcon(name_, color_(button_->palette()))); }

    QAbstractButton* button_;
    std::string name_;
    std::function<QColor(const QPalette&)> color_;
};

}  // namespace

void setThemedSymbolIcon(QAbstractButton* button, std::string_view name,
                         std::function<QColor(const QPalette&)> color) {
    new ThemedIconKeeper(button, name, std::move(color));
}

SymbolButton::SymbolButton(std::string_view symbol, int side, double symbolSize, QWidget* parent)
    : QAbstractButton(parent), symbol_(symbol), side_(side), symbolSize_(symbolSize) {
    setFixedSize(side, side);
    setCursor(Qt::PointingHandCursor);
}

void SymbolButton::setSymbol(std::string_view symbol) {
    if (symbol_ != symbol) {
        symbol_ = symbol;
        update();
    }
}

void SymbolButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QColor color = palette().color(foregroundRole());
    if (!isEnabled())
        color.setAlphaF(0.3f);
    else if (isDown())
        color.setAlphaF(color.alphaF() * 0.6f);
    const QRectF box((width() - symbolSize_) / 2, (height() - symbolSize_) / 2, symbolSize_,
                     symbolSize_);
    drawSymbol(painter, symbol_, box, color);
}

SymbolView::SymbolView(std::string_view symbol, double symbolSize, QWidget* parent)
    : QWidget(parent), symbol_(symbol), symbolSize_(symbolSize) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void SymbolView::setSymbol(std::string_view symbol) {
    if (symbol_ != symbol) {
        symbol_ = symbol;
        update();
    }
}

void SymbolView::setColor(const QColor& color) {
    color_ = color;
    update();
}

void SymbolView::setColorRole(QPalette::ColorRole role) {
    color_ = QColor();
    role_ = role;
    update();
}

QSize SymbolView::sizeHint() const {
    const int side = static_cast<int>(std::ceil(symbolSize_));
    return {side, side};
}

void SymbolView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QColor color = color_.isValid() ? color_ : palette().color(role_);
    const QRectF box((width() - symbolSize_) / 2, (height() - symbolSize_) / 2, symbolSize_,
                     symbolSize_);
    drawSymbol(painter, symbol_, box, color);
}

}  // namespace vm
