#pragma once

#include <QWidget>

#include "base/date.h"

class QPushButton;
class QTimer;
class QToolButton;

namespace vm {

class ElidedLabel;

// The record control of the top bar, by the capture engine's state: "Record" while idle,
// a spinner while the engine prepares or stops, "Stop" with the running time while it
// records. Main thread.
class RecordButton : public QWidget {
    Q_OBJECT

  public:
    enum class State { idle, preparing, recording, stopping };

    explicit RecordButton(QWidget* parent = nullptr);

    void setState(State state, Date startedAt = {});
    State state() const { return state_; }
    // The running time as shown: whole seconds since `startedAt`, never below 0.
    static QString elapsedText(Date startedAt, Date now);
    QString text() const;

  signals:
    void startRequested();
    void stopRequested();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    QSize sizeHint() const override;
    void changeEvent(QEvent* event) override;

  private:
    State state_ = State::idle;
    Date startedAt_;
    QTimer* ticker_ = nullptr;
};

// What the top bar shows and allows; the editor window fills it from the model, the
// narration controller and the application state.
struct TopBarState {
    QString title;
    bool isExporting = false;
    bool narrationActive = false;
    bool canUndo = false;
    bool canRedo = false;
};

// The row across the top of the editing screen: back to the library, the recording's
// title, the record button, undo and redo, export. Buttons carry their shortcuts
// (Ctrl+Z, Ctrl+Shift+Z, Ctrl+E), which act only while the button is enabled. Main thread.
class EditorTopBar : public QWidget {
    Q_OBJECT

  public:
    explicit EditorTopBar(QWidget* parent = nullptr);

    void setState(const TopBarState& state);
    RecordButton* recordButton() const { return record_; }
    QToolButton* libraryButton() const { return library_; }
    QPushButton* exportButton() const { return export_; }
    ElidedLabel* title() const { return title_; }

  signals:
    void libraryRequested();
    void undoRequested();
    void redoRequested();
    void exportRequested();

  protected:
    void changeEvent(QEvent* event) override;

  private:
    void updateIcons();

    QToolButton* library_ = nullptr;
    ElidedLabel* title_ = nullptr;
    RecordButton* record_ = nullptr;
    QToolButton* undo_ = nullptr;
    QToolButton* redo_ = nullptr;
    QPushButton* export_ = nullptr;
};

}  // namespace vm
