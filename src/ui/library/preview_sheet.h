#pragma once

#include <QDialog>
#include <QSizeF>

class QLabel;
class QPushButton;

#include <memory>

#include "models/recording_session.h"

namespace vm {

namespace media {
class Player;
}
class PreviewControls;

// Plays a recording's screen movie as it was captured, upright as its track says, with the
// player's own controls, "Edit" and "Done" (Escape), sized to the movie's upright picture
// within the screen's room; a movie of sound alone plays in the standard 16:9 area. A missing or
// unplayable movie shows "This recording can't be played."; both buttons work in every state.
// Playback stops when the sheet closes, whichever way. Main thread.
class PreviewSheet : public QDialog {
    Q_OBJECT

  public:
    PreviewSheet(RecordingSession session, QWidget* parent = nullptr);
    ~PreviewSheet() override;

    bool isUnplayable() const { return unplayable_; }
    QSizeF videoSize() const { return videoSize_; }
    media::Player* player() const { return player_.get(); }
    QWidget* playerArea() const { return area_; }
    // The player's controls while there is a player, else null.
    PreviewControls* controls() const { return controls_; }

  signals:
    void editChosen();

  protected:
    void done(int result) override;
    // The date and "Edit" follow a change of appearance.
    void changeEvent(QEvent* event) override;

  private:
    void load();
    void applyColours();
    void resizeToVideo();

    RecordingSession session_;
    QSizeF videoSize_{760, 427.5};
    bool unplayable_ = false;
    std::unique_ptr<media::Player> player_;
    QWidget* area_ = nullptr;
    QLabel* date_ = nullptr;
    QPushButton* edit_ = nullptr;
    PreviewControls* controls_ = nullptr;
};

}  // namespace vm
