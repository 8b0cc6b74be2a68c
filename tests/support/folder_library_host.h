#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <vector>

#include "platform/desktop/preferences.h"
#include "ui/library/library_view.h"

namespace vm::testing {

// The application state as the library sees it, over a recordings folder of the caller's:
// it lists the folder, remembers the open recording and counts what the library asked for.
class FolderLibraryHost : public LibraryHost {
  public:
    FolderLibraryHost(std::filesystem::path root, Preferences& preferences)
        : root_(std::move(root)),
          preferences_(preferences),
          checker_({QUrl(), std::chrono::seconds(12), "0.9.4"}, preferences) {
        reloadSessions();
    }

    const std::vector<RecordingSession>& sessions() const override { return sessions_; }
    void reloadSessions() override {
        sessions_ = RecordingSession::loadAll(root_);
        ++reloads;
    }
    std::optional<RecordingSession> editingSession() const override { return editing; }
    void setEditingSession(std::optional<RecordingSession> session) override {
        // Whether the folder was still in place when the editor let go of it.
        if (editing && !session) {
            closedWhileOnDisk = std::filesystem::exists(editing->folderURL);
        }
        editing = std::move(session);
    }
    bool isImportingVideo() const override { return importing; }
    void importVideo() override { ++imports; }
    void startRecording() override { ++recordings; }
    UpdateChecker& updateChecker() override { return checker_; }
    Preferences& preferences() override { return preferences_; }

    std::optional<RecordingSession> editing;
    std::optional<bool> closedWhileOnDisk;
    bool importing = false;
    int imports = 0;
    int recordings = 0;
    int reloads = 0;

  private:
    std::filesystem::path root_;
    Preferences& preferences_;
    UpdateChecker checker_;
    std::vector<RecordingSession> sessions_;
};

}  // namespace vm::testing
