#include "ui/library/preview_controls.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "media/player/player.h"
#include "ui/kit/symbols.h"

namespace vm {

namespace {

constexpr int kInset = 10;  // around the strip, inside the picture
constexpr int kStripHeight = 36;
constexpr double kKnob = 12;
constexpr double kTrackHeight = 4;
constexpr double kTimeInterval = 1.0 / 30;

}  // namespace

PreviewScrubber::PreviewScrubber(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
}

void PreviewScrubber::setFraction(double fraction) {
    fraction = std::clamp(fraction, 0.0, 1.0);
    if (fraction != fraction_) {
        fraction_ = fraction;
        update();
    }
}

QRectF PreviewScrubber::track() const {
    return {kKnob / 2, (height() - kTrackHeight) / 2, width() - kKnob, kTrackHeight};
}

double PreviewScrubber::fractionAt(double x) const {
    const QRectF t = track();
    return t.width() > 0 ? std::clamp((x - t.left()) / t.width(), 0.0, 1.0) : 0.0;
}

void PreviewScrubber::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QRectF t = track();
    p.setBrush(QColor(255, 255, 255, 77));
    p.drawRoundedRect(t, kTrackHeight / 2, kTrackHeight / 2);
    QRectF played = t;
    played.setWidth(t.width() * fraction_);
    p.setBrush(QColor(255, 255, 255, 230));
    p.drawRoundedRect(played, kTrackHeight / 2, kTrackHeight / 2);
    const QPointF knob(t.left() + played.width(), t.center().y());
    p.setBrush(Qt::white);
    p.drawEllipse(knob, kKnob / 2, kKnob / 2);
}

void PreviewScrubber::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    dragging_ = true;
    setFraction(fractionAt(event->position().x()));
    emit pressed(fraction_);
}

void PreviewScrubber::mouseMoveEvent(QMouseEvent* event) {
    if (!dragging_)
        return;
    setFraction(fractionAt(event->position().x()));
    emit moved(fraction_);
}

void PreviewScrubber::mouseReleaseEvent(QMouseEvent* event) {
    if (!dragging_ || event->button() != Qt::LeftButton)
        return;
    dragging_ = false;
    setFraction(fractionAt(event->position().x()));
    emit released(fraction_);
}

PreviewControls::PreviewControls(media::Player* player, QWidget* parent)
    : QWidget(parent),
      player_(player),
      play_(new SymbolButton("play.fill", 28, 15, this)),
      elapsed_(new QLabel(this)),
      scrubber_(new PreviewScrubber(this)),
      remaining_(new QLabel(this)) {
    QPalette white = palette();
    for (auto role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
        white.setColor(role, Qt::white);
    setPalette(white);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(kStripHeight + kInset);
    play_->setObjectName(QStringLiteral("playPause"));
    play_->setFocusPolicy(Qt::NoFocus);
    QFont digits = font();
    digits.setStyleHint(QFont::Monospace);
    digits.setFamily(QStringLiteral("monospace"));
    digits.setPointSizeF(digits.pointSizeF() * 0.85);
    for (QLabel* label : {elapsed_, remaining_}) {
        label->setFont(digits);
        label->setMinimumWidth(QFontMetrics(digits).horizontalAdvance(QStringLiteral("-00:00")));
    }
    elapsed_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    remaining_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(kInset + 6, 0, kInset + 10, kInset);
    row->setSpacing(8);
    row->addWidget(play_);
    row->addWidget(elapsed_);
    row->addWidget(scrubber_, 1);
    row->addWidget(remaining_);

    connect(play_, &QAbstractButton::clicked, this, &PreviewControls::playOrPause);
    connect(scrubber_, &PreviewScrubber::pressed, this, [this](double fraction) {
        if (!player_)
            return;
        // The picture follows the pointer paused; playing goes on from where it is let go.
        playingBeforeDrag_ = player_->isPlaying();
        player_->pause();
        player_->scrub(timeAt(fraction), 0.05);
        showTime(timeAt(fraction));
    });
    connect(scrubber_, &PreviewScrubber::moved, this, [this](double fraction) {
        if (!player_)
            return;
        player_->scrub(timeAt(fraction), 0.05);
        showTime(timeAt(fraction));
    });
    connect(scrubber_, &PreviewScrubber::released, this, [this](double fraction) {
        if (!player_)
            return;
        const double time = timeAt(fraction);
        ended_ = false;
        player_->seek(time, 0, 0);
        if (playingBeforeDrag_ && time < player_->duration())
            player_->play();
        showTime(time);
        showState();
    });
    if (player_) {
        connect(player_, &media::Player::rateChanged, this, [this] { showState(); });
        timeObserver_ = player_->addPeriodicTimeObserver(kTimeInterval,
                                                         [this](double time) { showTime(time); });
        endObserver_ = player_->addEndObserver([this] {
            ended_ = true;
            showState();
        });
        showTime(player_->currentTime());
    }
    showState();
}

PreviewControls::~PreviewControls() {
    if (player_) {
        player_->removeObserver(timeObserver_);
        player_->removeObserver(endObserver_);
    }
}

QString PreviewControls::timeText(double seconds) {
    const auto whole = static_cast<long long>(std::floor(std::max(0.0, seconds)));
    const long long h = whole / 3600, m = (whole / 60) % 60, s = whole % 60;
    if (h > 0) {
        return QStringLiteral("%1:%2:%3")
            .arg(h)
            .arg(m, 2, 10, QLatin1Char('0'))
            .arg(s, 2, 10, QLatin1Char('0'));
    }
    return QStringLiteral("%1:%2").arg(m).arg(s, 2, 10, QLatin1Char('0'));
}

QString PreviewControls::elapsedText() const {
    return elapsed_->text();
}

QString PreviewControls::remainingText() const {
    return remaining_->text();
}

double PreviewControls::timeAt(double fraction) const {
    return player_ ? fraction * player_->duration() : 0;
}

void PreviewControls::playOrPause() {
    if (!player_)
        return;
    if (ended_) {
        ended_ = false;
        player_->seek(0, 0, 0);
        player_->play();
    } else if (player_->isPlaying()) {
        player_->pause();
    } else {
        player_->play();
    }
    showState();
}

void PreviewControls::showTime(double time) {
    const double duration = player_ ? player_->duration() : 0;
    elapsed_->setText(timeText(time));
    // The time left counts down to 0:00 in step with the time played.
    remaining_->setText(QStringLiteral("-") +
                        timeText(std::floor(duration) - std::floor(std::max(0.0, time))));
    if (!scrubber_->isDragging())
        scrubber_->setFraction(duration > 0 ? time / duration : 0);
}

void PreviewControls::showState() {
    const bool playing = player_ && player_->isPlaying();
    play_->setSymbol(ended_ ? "arrow.counterclockwise" : playing ? "pause.fill" : "play.fill");
    play_->setToolTip(ended_ ? tr("Replay") : playing ? tr("Pause") : tr("Play"));
}

void PreviewControls::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 140));
    p.drawRoundedRect(QRectF(rect()).adjusted(kInset, 0, -kInset, -kInset), 10, 10);
}

}  // namespace vm
