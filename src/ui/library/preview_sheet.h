#pragma once

#include <QDialog>
#include <QSizeF>

#include <memory>

#include "models/recording_session.h"

namespace vm {

namespace media {
class Player;
}

// Plays a recording's screen movie as it was captured, with "Edit" and "Done" (Escape),
// sized to the movie's picture within the screen's room. A missing or unplayable movie
// shows "This recording can't be played."; both buttons work in every state. Playback
// stops when the sheet closes, whichever way. Main thread.
class PreviewSheet : public QDialog {
    Q_OBJECT

  public:
    PreviewSheet(RecordingSession session, QWidget* parent = nullptr);
    ~PreviewSheet() override;

    bool isUnplayable() const { return unplayable_; }
    QSizeF videoSize() const { return videoSize_; }
    media::Player* player() const { return player_.get(); }
    QWidget* playerArea() const { return area_; }

  signals:
    void editChosen();

  protected:
    void done(int result) override;

  private:
    void load();
    void resizeToVideo();

    RecordingSession session_;
    QSizeF videoSize_{760, 427.5};
    bool unplayable_ = false;
    std::unique_ptr<media::Player> player_;
    QWidget* area_ = nullptr;
};

}  // namespace vm
