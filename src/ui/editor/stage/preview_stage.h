#pragma once

#include <QImage>
#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;

namespace vm {

namespace media {
class Player;
}
class LayerFade;
class PlayerView;

// The preview of the open recording in a rounded frame (the frame's shadow is the stage
// column's), and over it, bottom to top: the on-preview editing layers (texts, blur
// regions), a panel that replaces the preview when the recording cannot be opened, a
// blurred still while the first preview is prepared, an "Updating preview…" badge while
// any rebuild runs, and the narration overlay. It reads what the host gives it and keeps
// no state of its own. Main thread.
class PreviewStage : public QWidget {
    Q_OBJECT

  public:
    static constexpr double kCornerRadius = 10;

    explicit PreviewStage(media::Player* player, QWidget* parent = nullptr);

    PlayerView* playerView() const { return player_; }
    // Hosts for the on-preview editing layers and the narration overlay; they cover the
    // whole stage and let the pointer through while they hold nothing.
    QWidget* textLayer() const { return textLayer_; }
    QWidget* blurLayer() const { return blurLayer_; }
    QWidget* narrationOverlay() const { return narrationOverlay_; }

    // A message replaces the preview with the load-error panel; none removes it.
    void setLoadError(const std::optional<QString>& message);
    // `preparing`: a preview rebuild runs; `hasPreview`: one has been built before (the
    // output duration is above 0). `still`: the recording's thumbnail, when at hand.
    void setPreparing(bool preparing, bool hasPreview, const QImage& still);

  signals:
    void backToLibrary();

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void layoutLayers();
    void updateStill();

    PlayerView* player_ = nullptr;
    QWidget* textLayer_ = nullptr;
    QWidget* blurLayer_ = nullptr;
    QWidget* errorPanel_ = nullptr;
    QLabel* errorMessage_ = nullptr;
    QWidget* still_ = nullptr;
    QWidget* badge_ = nullptr;
    LayerFade* stillFade_ = nullptr;
    LayerFade* badgeFade_ = nullptr;
    QWidget* narrationOverlay_ = nullptr;
    QImage stillImage_;
    bool preparing_ = false;
    bool hasPreview_ = false;
    bool hasError_ = false;
};

}  // namespace vm
