#pragma once

#include <QWidget>

#include <functional>
#include <vector>

#include "editor/editor_model.h"

class QLabel;
class QPushButton;
class QProgressBar;
class QToolButton;
class QVBoxLayout;

namespace vm {

class MenuPicker;
class PillButton;
class SectionHeader;
class SegmentedPicker;
class SettingsToggle;
class SliderRow;
class SwatchButton;
class ZoomFocusPicker;

// The setting panels of the editor's side column. Each is the rows of one panel (the host
// sets them on a SettingsGroup card), reads the model on every change it publishes and
// edits it through the change paths of inspector_blocks.h. Main thread; the model must
// outlive the panel.
class InspectorPanel : public QWidget {
  public:
    explicit InspectorPanel(EditorModel& model, QWidget* parent = nullptr);
    // Shows the model's current state.
    virtual void refresh() = 0;

  protected:
    QVBoxLayout* rows() const { return rows_; }
    EditorModel& model_;

  private:
    QVBoxLayout* rows_;
};

// One-tap looks: a card per style preset.
class StylePanel : public InspectorPanel {
  public:
    explicit StylePanel(EditorModel& model, QWidget* parent = nullptr);
    void refresh() override {}
};

// The backdrop: kind pills, the swatches of the kind, the image row and the blur.
class BackgroundPanel : public InspectorPanel {
  public:
    // `chooseImage` asks for an image file; an empty path means cancelled.
    BackgroundPanel(EditorModel& model, std::function<QString()> chooseImage,
                    QWidget* parent = nullptr);
    void refresh() override;
    // 0 none, 1 gradient, 2 solid, 3 animated, 4 wallpaper, 5 image.
    int backgroundKind() const;
    void chooseImage();

  private:
    std::function<QString()> askForImage_;
    std::vector<PillButton*> kinds_;
    std::vector<SwatchButton*> gradients_, solids_, motions_;
    QWidget *noneCaption_, *gradientGrid_, *solidGrid_, *motionGrid_, *motionCaption_,
        *wallpaperCaption_, *imageRow_;
    QLabel* imageName_;
    SliderRow* blur_;
};

// Canvas shape, padding, corners, shadow and window frame.
class LayoutPanel : public InspectorPanel {
  public:
    explicit LayoutPanel(EditorModel& model, QWidget* parent = nullptr);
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
    explicit ZoomPanel(EditorModel& model, QWidget* parent = nullptr);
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
    QLabel* range_;
    QLabel* hint_;
    std::optional<Uuid> focusFor_;
};

// How the pointer, its clicks and the keystrokes look.
class CursorPanel : public InspectorPanel {
  public:
    explicit CursorPanel(EditorModel& model, QWidget* parent = nullptr);
    void refresh() override;

  private:
    std::vector<SettingsToggle*> toggles_;
    SliderRow *size_, *smoothing_, *dim_;
    SettingsToggle* keystrokes_;
};

// The webcam bubble: position, shape, border, shadow, size and backdrop.
class CameraPanel : public InspectorPanel {
  public:
    explicit CameraPanel(EditorModel& model, QWidget* parent = nullptr);
    void refresh() override;

  private:
    SettingsToggle *enabled_, *shadow_;
    QWidget* shown_;
    MenuPicker* position_;
    std::vector<SwatchButton*> shapes_, borders_;
    SliderRow *width_, *size_;
    SegmentedPicker* backdrop_;
    MenuPicker* scene_;
};

// The music under the recording: current track, volume, bundled tracks, own file, credits.
class MusicPanel : public InspectorPanel {
  public:
    // `chooseFile` asks for an audio file; an empty path means cancelled.
    MusicPanel(EditorModel& model, std::function<QString()> chooseFile, QWidget* parent = nullptr);
    void refresh() override;
    void showCredits();

  private:
    std::function<QString()> askForFile_;
    QWidget* current_;
    QLabel* title_;
    SliderRow* volume_;
    QToolButton* tracks_;
    QPushButton* credits_;
};

// Format, presets, resolution, frame rate, codec, estimate, the export with its progress,
// the status line, and the finished file's reveal and share.
class ExportPanel : public InspectorPanel {
  public:
    // `startExport` asks for the file and starts the model's export (the top bar's Export
    // does the same); `share` offers a finished file to the desktop.
    ExportPanel(EditorModel& model, std::function<void()> startExport,
                std::function<void(const std::filesystem::path&)> share, QWidget* parent = nullptr);
    void refresh() override;

  private:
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
