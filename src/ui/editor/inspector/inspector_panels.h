#pragma once

#include <QWidget>

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "editor/edit_session.h"
#include "editor/editor_export.h"

class QLabel;
class QPushButton;
class QProgressBar;
class QToolButton;
class QVBoxLayout;

namespace vm {

class CameraBorderPicker;
class CameraShapePicker;
class MenuPicker;
class ElidedLabel;
class PillButton;
class SectionHeader;
class SegmentedPicker;
class SettingsToggle;
class SliderRow;
class SwatchButton;
class ZoomFocusPicker;

// What the panels ask of the window around them.
struct InspectorHooks {
    // Asks for the export file and starts the model's export (as the top bar's Export does).
    std::function<void()> startExport;
    // Ask for an image or an audio file; an empty text means cancelled.
    std::function<QString()> chooseImage;
    std::function<QString()> chooseMusic;
    // Offers a finished export to the desktop.
    std::function<void(const std::filesystem::path&)> share;
};

// The setting panels of the editor's side column. Each is the rows of one panel (the host
// sets them on a SettingsGroup card), reads the edit session on every change it publishes
// and edits it through the session's operations: a discrete control (toggle, picker, pill,
// swatch) makes one edit (an equal value does nothing), a slider (SliderRow) one edit
// gesture per drag. Main thread; the session must outlive the panel.
class InspectorPanel : public QWidget {
  public:
    explicit InspectorPanel(EditSession& edits, QWidget* parent = nullptr);
    // Shows the current state.
    virtual void refresh() = 0;

  protected:
    QVBoxLayout* rows() const { return rows_; }
    EditSession& edits_;

  private:
    QVBoxLayout* rows_;
};

// One-tap looks: a card per style preset.
class StylePanel : public InspectorPanel {
  public:
    explicit StylePanel(EditSession& edits, QWidget* parent = nullptr);
    void refresh() override {}
};

// The backdrop: kind pills, the swatches of the kind, the image row and the blur.
class BackgroundPanel : public InspectorPanel {
  public:
    // `hooks` (its image chooser) must outlive the panel.
    BackgroundPanel(EditSession& edits, const InspectorHooks& hooks, QWidget* parent = nullptr);
    void refresh() override;
    // 0 none, 1 gradient, 2 solid, 3 animated, 4 wallpaper, 5 image.
    int backgroundKind() const;
    void chooseImage();

  private:
    const InspectorHooks& hooks_;
    std::vector<PillButton*> kinds_;
    std::vector<SwatchButton*> gradients_, solids_, motions_;
    QWidget *noneCaption_, *gradientGrid_, *solidGrid_, *motionGrid_, *motionCaption_,
        *wallpaperCaption_, *imageRow_;
    ElidedLabel* imageName_;
    SliderRow* blur_;
};

// Canvas shape, padding, corners, shadow and window frame.
class LayoutPanel : public InspectorPanel {
  public:
    explicit LayoutPanel(EditSession& edits, QWidget* parent = nullptr);
    void refresh() override;

  private:
    SegmentedPicker* aspect_;
    SliderRow *padding_, *corners_;
    SettingsToggle* shadow_;
    QLabel* noneCaption_;
    MenuPicker* frame_;
};

// The zoom switch and level, automatic zooms, and the selected zoom with its focus.
class ZoomPanel : public InspectorPanel {
  public:
    explicit ZoomPanel(EditSession& edits, QWidget* parent = nullptr);
    void refresh() override;
    ZoomFocusPicker* focusPicker() const { return picker_; }

  private:
    QPushButton* reset_;
    SettingsToggle* enabled_;
    SliderRow* newLevel_;
    QWidget* selected_;
    QLabel* levelLabel_;
    SliderRow* level_;
    ZoomFocusPicker* picker_;
    std::unique_ptr<EditGesture> focusDrag_;  // a drag on the focus picker
    QLabel* range_;
    QLabel* hint_;
};

// How the pointer, its clicks and the keystrokes look.
class CursorPanel : public InspectorPanel {
  public:
    explicit CursorPanel(EditSession& edits, QWidget* parent = nullptr);
    void refresh() override;

  private:
    std::vector<SettingsToggle*> toggles_;
    SliderRow *size_, *smoothing_, *dim_;
    SettingsToggle* keystrokes_;
};

// The webcam bubble: position, shape, border, shadow, size and backdrop.
class CameraPanel : public InspectorPanel {
  public:
    explicit CameraPanel(EditSession& edits, QWidget* parent = nullptr);
    void refresh() override;

  private:
    SettingsToggle *enabled_, *shadow_;
    QWidget* shown_;
    MenuPicker* position_;
    CameraShapePicker* shapes_;
    CameraBorderPicker* borders_;
    SliderRow *width_, *size_;
    SegmentedPicker* backdrop_;
    MenuPicker* scene_;
};

// The music under the recording: current track, volume, bundled tracks, own file, credits.
class MusicPanel : public InspectorPanel {
  public:
    // `hooks` (its audio chooser) must outlive the panel.
    MusicPanel(EditSession& edits, const InspectorHooks& hooks, QWidget* parent = nullptr);
    void refresh() override;
    void showCredits();

  private:
    const InspectorHooks& hooks_;
    QWidget* current_;
    ElidedLabel* title_;
    SliderRow* volume_;
    QToolButton* tracks_;
    QPushButton* credits_;
};

// Format, presets, resolution, frame rate, codec, estimate, the export with its progress,
// the status line, and the finished file's reveal and share.
class ExportPanel : public InspectorPanel {
  public:
    // `hooks` (export start and share) must outlive the panel.
    ExportPanel(EditSession& edits, EditorExport& exporter, const InspectorHooks& hooks,
                QWidget* parent = nullptr);
    void refresh() override;

  private:
    EditorExport& exporter_;
    SegmentedPicker* format_;
    std::vector<PillButton*> presets_;
    MenuPicker *resolution_, *fps_, *codec_;
    QLabel* estimate_;
    QWidget* progressRow_;
    QProgressBar* progress_;
    QPushButton* exportButton_;
    QLabel* status_;
    QWidget* fileRow_;
};

}  // namespace vm
