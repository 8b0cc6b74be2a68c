#pragma once

// A capture engine for tests: it records into a fresh folder of its own, which goes with
// the harness, and keeps its activity-log lines and a count of its state changes.

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "capture/capture_engine.h"
#include "fixtures/temp_dir.h"

namespace vm::testing {

class EngineHarness {
  public:
    using CameraFactory = std::function<std::unique_ptr<CameraSource>()>;

    // `options` may carry the user's choices; the folder, camera, log and change count
    // are the harness's own.
    explicit EngineHarness(CameraFactory makeCamera, CaptureEngine::Options options = {})
        : root_(temp_ / "Videos" / "Vellomark") {
        options.recordingsRoot = root_;
        options.makeCamera = std::move(makeCamera);
        options.onChange = [this] { ++changes_; };
        options.log = [this](std::string_view line) {
            std::lock_guard lock(logMutex_);
            log_.emplace_back(line);
        };
        engine_ = std::make_unique<CaptureEngine>(std::move(options));
    }

    CaptureEngine& engine() { return *engine_; }
    const std::filesystem::path& root() const { return root_; }

    // Starts a recording of the selected display, without sound or keystrokes; whether
    // the engine is recording afterwards.
    bool recordDisplay(bool camera) {
        engine_->refreshDisplays();
        auto display = engine_->selectedDisplayID();
        if (!display)
            return false;
        engine_->start(CaptureTarget::makeDisplay(*display), false, false, false, camera);
        return engine_->state().kind == CaptureEngine::StateKind::recording;
    }

    // The running recording's folder.
    std::filesystem::path folder() const {
        return root_ / engine_->currentSessionName().value_or("");
    }

    // The activity-log lines that begin with `start`.
    std::vector<std::string> linesStarting(std::string_view start) const {
        std::lock_guard lock(logMutex_);
        std::vector<std::string> lines;
        for (const auto& l : log_) {
            if (l.rfind(start, 0) == 0)
                lines.push_back(l);
        }
        return lines;
    }

    bool logged(std::string_view line) const {
        std::lock_guard lock(logMutex_);
        for (const auto& l : log_) {
            if (l == line)
                return true;
        }
        return false;
    }

    // How many times the engine announced a change of its published state.
    int changes() const { return changes_; }

  private:
    // The folder outlives the engine, and the log outlives the engine that writes to it.
    TempDir temp_;
    std::filesystem::path root_;
    mutable std::mutex logMutex_;
    std::vector<std::string> log_;
    std::atomic<int> changes_{0};
    std::unique_ptr<CaptureEngine> engine_;
};

}  // namespace vm::testing
