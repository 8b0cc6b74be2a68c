#pragma once

#include <QObject>

#include <memory>
#include <optional>

#include "ui/teleprompter/teleprompter_model.h"

namespace vm {

class Preferences;
class TeleprompterPanel;
class TeleprompterView;

// The owner of the teleprompter panel. Made hidden, with a new model and no panel; the
// panel is made on the first show() (placed at the stored "tp.frame" when that meets a
// screen, else 540 × 260 centred near the top of the main screen) and afterwards only
// ordered out and in, never destroyed while the controller lives. It hands the keyboard to
// the panel while the script is edited and back to the window that had it before.
// Main thread only.
class TeleprompterController : public QObject {
    Q_OBJECT

  public:
    // `preferences` outlives the controller.
    explicit TeleprompterController(Preferences& preferences, QObject* parent = nullptr);
    ~TeleprompterController() override;

    bool isVisible() const { return isVisible_; }
    TeleprompterModel& model() { return model_; }
    // None before the first show(), and when no screen could place it.
    TeleprompterPanel* panel() const;
    TeleprompterView* view() const { return view_; }

    // Makes the panel when there is none (nothing happens when there is no screen), sets
    // its alpha to the opacity as stored, brings it to the front without activating the
    // application and sets isVisible.
    void show();
    // Ends editing when it is under way, orders the panel out, clears isVisible.
    void hide();
    // What the hot key and the tray window's row do: hide() when visible, else show().
    void toggle();
    // Hands the keyboard to the panel (alpha 1 whatever the opacity) and back to the
    // window that had it when editing began. Nothing without a panel.
    void beginEditing();
    void endEditing();

  signals:
    void isVisibleChanged();

  private:
    bool makePanel();
    void setVisible(bool visible);
    void opacityChanged();

    TeleprompterModel model_;
    std::unique_ptr<TeleprompterPanel> panel_;
    TeleprompterView* view_ = nullptr;
    bool isVisible_ = false;
    // The top-level window that had the keyboard when editing began.
    std::optional<uint32_t> previousFocus_;
};

}  // namespace vm
