#include "ui/library/preview_sheet.h"

#include <QApplication>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStackedLayout>
#include <QTransform>
#include <QVBoxLayout>

#include <cmath>
#include <cstring>
#include <optional>

#include "media/movie_info.h"
#include "media/player/player.h"
#include "media/player/video_compositing.h"
#include "media/still_image.h"
#include "media/video_frame.h"
#include "ui/kit/elided_label.h"
#include "ui/kit/player_view.h"
#include "ui/kit/symbols.h"
#include "ui/library/library_text.h"
#include "ui/library/preview_controls.h"

namespace vm {

namespace {

// A display transform that is a quarter turn or a mirror, as a matrix of −1, 0 and 1; none
// for the identity and for anything else (a free angle is shown as stored).
std::optional<QTransform> uprightTurn(const media::Transform& t) {
    const int a = int(std::lround(t.a)), b = int(std::lround(t.b)), c = int(std::lround(t.c)),
              d = int(std::lround(t.d));
    const bool quarter = (a == 0 && d == 0 && std::abs(b) == 1 && std::abs(c) == 1) ||
                         (b == 0 && c == 0 && std::abs(a) == 1 && std::abs(d) == 1);
    if (!quarter || (a == 1 && d == 1))
        return std::nullopt;
    return QTransform(a, b, c, d, 0, 0);
}

// Shows the screen movie's frame as it was captured, turned upright as its track says,
// scaled to the render size.
class PlainMovieCompositor : public media::VideoCompositing {
  public:
    PlainMovieCompositor(int32_t track, std::optional<QTransform> turn)
        : track_(track), turn_(turn) {}
    void renderContextChanged(const media::RenderContext&) override {}
    void startRequest(media::VideoCompositionRequest& request) override {
        const media::VideoFrame* frame = request.sourceFrame(track_);
        const media::RenderContext& context = request.renderContext();
        QImage buffer = context.newPixelBuffer();
        // A quarter turn stores the picture on its side: it is converted at that shape.
        const bool sideways = turn_ && turn_->m11() == 0;
        const int storedWidth = sideways ? context.height() : context.width();
        const int storedHeight = sideways ? context.width() : context.height();
        auto converted = frame ? media::convertToBgra(frame->view(), storedWidth, storedHeight)
                               : Result<media::BgraImage>(Error::make(1, "no frame"));
        if (!converted || buffer.isNull()) {
            request.finish(converted ? Error::make(2, "no buffer") : converted.error());
            return;
        }
        if (turn_) {
            const QImage stored(converted->pixels.data(), storedWidth, storedHeight,
                                storedWidth * 4, QImage::Format_ARGB32);
            QPainter painter(&buffer);
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.drawImage(0, 0, stored.transformed(*turn_));
            painter.end();
            request.finish(std::move(buffer));
            return;
        }
        for (int y = 0; y < context.height(); ++y) {
            std::memcpy(buffer.scanLine(y),
                        converted->pixels.data() + static_cast<size_t>(y) * context.width() * 4,
                        static_cast<size_t>(context.width()) * 4);
        }
        request.finish(std::move(buffer));
    }

  private:
    int32_t track_;
    std::optional<QTransform> turn_;
};

// The movie as it was captured, whole: its picture (when it has one) and every sound
// track, from start to end.
std::shared_ptr<media::PlayerItem> wholeMovie(const std::filesystem::path& movie,
                                              const media::MovieInfo& info) {
    auto item = std::make_shared<media::PlayerItem>();
    const media::Ticks whole = media::ticksFromSeconds(*info.duration);
    auto place = [&](const media::TrackInfo& track) -> std::optional<int32_t> {
        const media::Ticks length =
            std::min(whole, media::ticksFromSeconds(track.duration.value_or(*info.duration)));
        const int32_t id = item->composition.addTrack(track.kind);
        if (length < 1 ||
            !item->composition.insertRange(id, {movie, track.index}, {0, length}, 0)) {
            item->composition.removeTrack(id);
            return std::nullopt;
        }
        return id;
    };
    for (const media::TrackInfo& audio : info.tracksOf(media::TrackKind::audio))
        place(audio);
    const media::TrackInfo* video = info.firstTrack(media::TrackKind::video);
    if (!video)
        return item;
    const std::optional<int32_t> screen = place(*video);
    if (!screen)
        return item;
    const std::optional<QTransform> turn = uprightTurn(video->preferredTransform);
    const bool sideways = turn && turn->m11() == 0;
    media::VideoComposition composition;
    const int32_t track = *screen;
    composition.customCompositor = [track, turn] {
        return std::make_unique<PlainMovieCompositor>(track, turn);
    };
    composition.renderWidth = std::max(2, sideways ? video->pixelHeight : video->pixelWidth);
    composition.renderHeight = std::max(2, sideways ? video->pixelWidth : video->pixelHeight);
    composition.frameDuration = media::kTicksPerSecond / 30;
    composition.trackIDs = {track};
    item->videoComposition = composition;
    return item;
}

const QScreen* sheetScreen(const QWidget* widget) {
    if (QWidget* key = QApplication::activeWindow(); key && key->screen()) {
        return key->screen();
    }
    if (widget && widget->screen()) {
        return widget->screen();
    }
    return QGuiApplication::primaryScreen();
}

}  // namespace

PreviewSheet::PreviewSheet(RecordingSession session, QWidget* parent)
    : QDialog(parent), session_(std::move(session)) {
    setWindowModality(Qt::WindowModal);
    setWindowTitle(recordingTitle(session_));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(14, 14, 14, 14);
    // The standard spacing; a nested row would otherwise take the column's none.
    header->setSpacing(8);
    auto* names = new QVBoxLayout;
    names->setSpacing(1);
    // The name is shortened to the room beside the buttons: the sheet is as wide as its
    // movie, whatever the name.
    auto* title = new ElidedLabel(Qt::ElideRight, this);
    title->setObjectName(QStringLiteral("title"));
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    title->setText(recordingTitle(session_));
    QFont bold = title->font();
    bold.setWeight(QFont::DemiBold);
    title->setFont(bold);
    names->addWidget(title);
    auto* date = new QLabel(recordingDateText(session_.createdAt()), this);
    date_ = date;
    QFont small = date->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    date->setFont(small);
    names->addWidget(date);
    header->addLayout(names, 1);
    auto* edit = new QPushButton(QStringLiteral("Edit"), this);
    edit->setObjectName(QStringLiteral("edit"));
    edit->setIcon(symbolIcon("wand.and.stars", Qt::white, 14, devicePixelRatioF()));
    edit->setAutoDefault(false);
    edit_ = edit;
    applyColours();
    auto* doneButton = new QPushButton(QStringLiteral("Done"), this);
    doneButton->setAutoDefault(false);
    header->addWidget(edit);
    header->addWidget(doneButton);
    column->addLayout(header);

    area_ = new QWidget(this);
    area_->setAutoFillBackground(true);
    QPalette black = area_->palette();
    black.setColor(QPalette::Window, Qt::black);
    area_->setPalette(black);
    column->addWidget(area_);

    connect(edit, &QPushButton::clicked, this, [this] {
        accept();
        emit editChosen();
    });
    connect(doneButton, &QPushButton::clicked, this, &QDialog::reject);
    load();
    resizeToVideo();
}

PreviewSheet::~PreviewSheet() = default;

void PreviewSheet::applyColours() {
    if (!edit_)  // a change while the sheet is still being made
        return;
    QColor secondary = palette().color(QPalette::WindowText);
    secondary.setAlphaF(0.55);
    date_->setStyleSheet(QStringLiteral("color: %1;").arg(secondary.name(QColor::HexArgb)));
    edit_->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; "
                                        "border-radius: 6px; padding: 4px 14px; }")
                             .arg(palette().color(QPalette::Highlight).name()));
}

void PreviewSheet::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        applyColours();
}

void PreviewSheet::load() {
    auto* stack = new QStackedLayout(area_);
    const auto movie = session_.folderURL / RecordingSession::kCaptureMovie;
    auto info = media::probeMovie(movie);
    const media::TrackInfo* video = info ? info->firstTrack(media::TrackKind::video) : nullptr;
    if (video && video->naturalSize.height > 0) {
        media::SizeD upright =
            media::transformedSize(video->naturalSize, video->preferredTransform);
        videoSize_ =
            PreviewLayout::videoSize(QSizeF(std::abs(upright.width), std::abs(upright.height)),
                                     PreviewLayout::available(sheetScreen(this)));
    }
    std::shared_ptr<media::PlayerItem> item;
    if (info && info->duration && *info->duration > 0) {
        item = wholeMovie(movie, *info);
    }
    // Playable: a picture or a sound to play; a movie of sound alone plays in the standard
    // picture area, on black.
    if (!item || item->composition.tracks().empty()) {
        unplayable_ = true;
        const QColor ink = QColor::fromRgbF(1, 1, 1, 0.8f);
        auto* notice = new QWidget(area_);
        notice->setObjectName(QStringLiteral("unplayable"));
        auto* lines = new QVBoxLayout(notice);
        lines->setSpacing(6);
        lines->addStretch(1);
        auto* triangle = new SymbolView("exclamationmark.triangle", 26, notice);
        triangle->setColor(ink);
        lines->addWidget(triangle, 0, Qt::AlignHCenter);
        auto* message = new QLabel(QStringLiteral("This recording can't be played."), notice);
        message->setAlignment(Qt::AlignCenter);
        message->setStyleSheet(QStringLiteral("color: %1;").arg(ink.name(QColor::HexArgb)));
        lines->addWidget(message, 0, Qt::AlignHCenter);
        lines->addStretch(1);
        stack->addWidget(notice);
        return;
    }
    player_ = std::make_unique<media::Player>();
    player_->replaceCurrentItem(item);
    // The player's own controls lie over the bottom of the picture.
    auto* picture = new QWidget(area_);
    auto* layers = new QGridLayout(picture);
    layers->setContentsMargins(0, 0, 0, 0);
    layers->addWidget(new PlayerView(player_.get(), picture), 0, 0);
    controls_ = new PreviewControls(player_.get(), picture);
    layers->addWidget(controls_, 0, 0, Qt::AlignBottom);
    stack->addWidget(picture);
    player_->play();
}

void PreviewSheet::resizeToVideo() {
    const QSizeF available = PreviewLayout::available(sheetScreen(this));
    const QSizeF fitted = PreviewLayout::videoSize(videoSize_, available);
    const int width = static_cast<int>(PreviewLayout::sheetWidth(fitted, available));
    area_->setFixedHeight(static_cast<int>(fitted.height()));
    setFixedWidth(width);
}

void PreviewSheet::done(int result) {
    if (player_) {
        player_->pause();
        player_->replaceCurrentItem(nullptr);
    }
    QDialog::done(result);
}

}  // namespace vm
