#include "app/recorder_menu.h"

#include "app/app_state.h"
#include "app/teleprompter_controller.h"

namespace vm {

std::unique_ptr<RecorderMenuView> makeRecorderMenuView(AppState& state,
                                                       std::function<void()> openSettings,
                                                       std::function<void()> quit) {
    TeleprompterController& teleprompter = state.teleprompter();
    RecorderMenuHost host{
        .capture = state.capture(),
        .preferences = state.preferences(),
        .thumbnails = state.thumbnails(),
        .sessions = [&state]() -> const std::vector<RecordingSession>& { return state.sessions(); },
        .reloadSessions = [&state] { state.reloadSessions(); },
        .startRecording =
            [&state](std::optional<CaptureMode> mode) { state.startRecording(mode, false); },
        .stopRecordingAndEdit = [&state] { state.stopRecordingAndEdit(); },
        .editingSession = [&state] { return state.editingSession(); },
        .setEditingSession =
            [&state](std::optional<RecordingSession> session) {
                state.setEditingSession(std::move(session));
            },
        .openEditor = [&state] { state.openEditorFromDock(); },
        .teleprompterVisible = [&teleprompter] { return teleprompter.isVisible(); },
        .toggleTeleprompter = [&teleprompter] { teleprompter.toggle(); },
    };
    auto view = std::make_unique<RecorderMenuView>(std::move(host), std::move(openSettings),
                                                   std::move(quit));
    RecorderMenuView* window = view.get();
    QObject::connect(&state, &AppState::sessionsChanged, window,
                     &RecorderMenuView::scheduleRebuild);
    QObject::connect(&state, &AppState::captureStateChanged, window,
                     &RecorderMenuView::scheduleRebuild);
    QObject::connect(&teleprompter, &TeleprompterController::isVisibleChanged, window,
                     &RecorderMenuView::scheduleRebuild);
    return view;
}

}  // namespace vm
