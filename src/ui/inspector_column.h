#pragma once

#include <QScrollArea>
#include <QString>

#include <array>
#include <filesystem>
#include <functional>

#include "editor/editor_model.h"

namespace vm {

class InspectorPanel;
class SettingsGroup;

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

// The file choosers of the open panels, modal over `window`, and sharing as a new mail
// message with the file attached (a notice says when no mail program took it).
InspectorHooks desktopInspectorHooks(QWidget* window, EditorModel& model,
                                     std::function<void()> startExport);

// The editor's side column: 360 points wide, scrolling, one card per setting panel (Style,
// Background, Layout, Zoom, Cursor, Camera, Background Music, Export) 14 points apart and
// 16 points inside. The Cursor panel shows only while the event log holds pointer samples
// or clicks, the Camera panel only while the recording folder holds "camera.mov"; every
// control is inert while a narration take is under way. Main thread; the model must
// outlive the column.
class InspectorColumn : public QScrollArea {
  public:
    enum class Panel { style, background, layout, zoom, cursor, camera, music, exportSettings };
    static constexpr int kWidth = 360;

    InspectorColumn(EditorModel& model, InspectorHooks hooks, QWidget* parent = nullptr);
    InspectorPanel* panel(Panel which) const { return panels_[static_cast<int>(which)]; }
    SettingsGroup* card(Panel which) const { return cards_[static_cast<int>(which)]; }
    void refresh();

  private:
    EditorModel& model_;
    std::array<InspectorPanel*, 8> panels_{};
    std::array<SettingsGroup*, 8> cards_{};
};

}  // namespace vm
