#pragma once

#include <QString>

#include <array>
#include <functional>

#include "editor/editor_model.h"
#include "ui/editor/inspector/inspector_panels.h"

namespace vm {

// The file choosers as modal open panels over `window`, and sharing as a new mail message
// in the desktop's mail program with the file attached (the status line says when no mail
// program took it). `startExport` is the window's own export action.
InspectorHooks desktopInspectorHooks(QWidget* window, StatusNotice& notice,
                                     std::function<void()> startExport);

// The eight setting panels of the side column in their order: Style, Background, Layout,
// Zoom, Cursor, Camera, Background Music, Export. The caller sets each on its card and
// decides which show; `hooks` must outlive the panels.
std::array<InspectorPanel*, 8> makeInspectorPanels(EditorModel& model, const InspectorHooks& hooks);

}  // namespace vm
