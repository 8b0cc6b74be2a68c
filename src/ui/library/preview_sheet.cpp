#include "ui/library/preview_sheet.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <cmath>
#include <cstring>

#include "media/movie_info.h"
#include "media/player/player.h"
#include "media/player/video_compositing.h"
#include "media/video_frame.h"
#include "models/kept_range.h"
#include "timeline/clip_composition_builder.h"
#include "ui/kit/player_view.h"
#include "ui/kit/symbols.h"
#include "ui/library/library_text.h"

namespace vm {

namespace {

// Shows the screen movie's frame as it is, scaled to the render size.
class PlainMovieCompositor : public media::VideoCompositing {
  public:
    explicit PlainMovieCompositor(int32_t track) : track_(track) {}
    void renderContextChanged(const media::RenderContext&) override {}
    void startRequest(media::VideoCompositionRequest& request) override {
        const media::VideoFrame* frame = request.sourceFrame(track_);
        const media::RenderContext& context = request.renderContext();
        QImage buffer = context.newPixelBuffer();
        auto converted =
            frame ? media::convertToBgra(frame->view(), context.width(), context.height())
                  : Result<media::BgraImage>(Error::make(1, "no frame"));
        if (!converted || buffer.isNull()) {
            request.finish(converted ? Error::make(2, "no buffer") : converted.error());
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
};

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
    auto* names = new QVBoxLayout;
    names->setSpacing(1);
    auto* title = new QLabel(recordingTitle(session_), this);
    QFont bold = title->font();
    bold.setWeight(QFont::DemiBold);
    title->setFont(bold);
    names->addWidget(title);
    auto* date = new QLabel(recordingDateText(session_.createdAt()), this);
    QColor secondary = palette().color(QPalette::WindowText);
    secondary.setAlphaF(0.55);
    date->setStyleSheet(QStringLiteral("color: %1;").arg(secondary.name(QColor::HexArgb)));
    QFont small = date->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    date->setFont(small);
    names->addWidget(date);
    header->addLayout(names);
    header->addStretch(1);
    auto* edit = new QPushButton(QStringLiteral("Edit"), this);
    edit->setObjectName(QStringLiteral("edit"));
    edit->setIcon(symbolIcon("wand.and.stars", Qt::white, 14, devicePixelRatioF()));
    edit->setAutoDefault(false);
    edit->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; "
                                       "border-radius: 6px; padding: 4px 14px; }")
                            .arg(palette().color(QPalette::Highlight).name()));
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
    std::optional<ClipCompositionBuilder::Built> built;
    if (info && info->duration && *info->duration > 0) {
        ClipCompositionBuilder::Request request;
        request.asset = movie;
        request.fullDuration = *info->duration;
        KeptRange all;
        all.start = 0;
        all.end = *info->duration;
        request.keptRanges = {all};
        if (auto made = ClipCompositionBuilder::build(request)) {
            built = std::move(made.value());
        }
    }
    if (!built || !video) {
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
    auto item = std::make_shared<media::PlayerItem>();
    item->composition = built->composition;
    item->audioMix = built->audioMix;
    media::VideoComposition composition;
    const int32_t track = built->screenTrackID;
    composition.customCompositor = [track] {
        return std::make_unique<PlainMovieCompositor>(track);
    };
    composition.renderWidth = std::max(2, video->pixelWidth);
    composition.renderHeight = std::max(2, video->pixelHeight);
    composition.frameDuration = media::kTicksPerSecond / 30;
    composition.trackIDs = {track};
    item->videoComposition = composition;
    player_ = std::make_unique<media::Player>();
    player_->replaceCurrentItem(item);
    stack->addWidget(new PlayerView(player_.get(), area_));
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
