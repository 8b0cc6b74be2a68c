#pragma once

#include <QObject>
#include <QString>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "base/error.h"
#include "editor/open_recording.h"
#include "editor/undo_history.h"
#include "media/composition_video_reader.h"
#include "render/export_preset.h"

namespace vm {

class EditSession;
class EditorPreview;
class Preferences;
class StatusNotice;
struct ExportControl;

// The export of the edit: its choices (format, frame rate, codec, presets), the size
// estimate, and one export at a time, a copy of the edit at the moment of the request
// rendered by the MP4 or GIF exporter on a thread the part owns, with progress, cancel and
// the outcome posted back. The thread is joined before the next export starts and when the
// part goes (endExport: cancelled first). Part of the editor model. Main thread.
class EditorExport : public QObject {
    Q_OBJECT

  public:
    enum class Format { mp4, gif };
    // "MP4" or "GIF": label and identity.
    static QString formatText(Format format);
    static std::optional<Format> formatFromText(const QString& text);

    // Everything given must outlive the export; `narrationIdle` tells whether no narration
    // take is under way.
    EditorExport(const OpenRecording& recording, EditSession& edits, EditorPreview& preview,
                 StatusNotice& notice, Preferences& preferences,
                 std::function<bool()> narrationIdle, QObject* parent = nullptr);
    ~EditorExport() override;

    // --- State (changed() follows every change, and every change of the preview, whose
    // output duration the estimate reads)
    bool isExporting() const { return isExporting_; }
    double exportProgress() const { return progress_; }
    const std::optional<std::filesystem::path>& lastExportURL() const { return lastExportURL_; }
    int exportFPS() const { return fps_; }
    void setExportFPS(int fps);
    bool exportHEVC() const { return hevc_; }
    void setExportHEVC(bool hevc);
    Format exportFormat() const { return format_; }
    void setExportFormat(Format format);
    QString estimatedSizeString() const;
    EncodingChoice encoding() const { return {fps_, hevc_}; }
    const ExportPreset* activeExportPreset() const;
    // Sets the preset's aspect and size cap and its frame rate and codec, one undo step
    // of the session that brings back all four.
    void applyExportPreset(const ExportPreset& preset);

    // --- Exporting. The window asks for the file (proposedExportFileName in
    // exportStartFolder), asks before replacing what inspectTarget finds there and hands it
    // to exportTo, or to refuseTarget when the file system refuses the name.
    enum class Target { free, occupied };
    // What lies at a chosen file, the file itself never followed: `occupied` for anything
    // the export would replace (a file, a folder, a symbolic link, one that leads nowhere or
    // to itself included). An error with the system's reason where the file system refuses
    // the name (longer than it allows, inside a folder that cannot be searched). Any thread.
    static Result<Target> inspectTarget(const std::filesystem::path& file);
    // Ends an export request whose file the system refused (inspectTarget's error) as a
    // failed export ends: the notice "Export failed: " and the reason, logged. Nothing is
    // written.
    void refuseTarget(const Error& error);
    // "<custom name> <folder name>.<mp4|gif>", a "/" in the custom name made "-".
    QString proposedExportFileName() const;
    // The folder of the last export ("lastExportDir"), when one is stored.
    std::optional<std::filesystem::path> exportStartFolder() const;
    // Starts an export of the edit as it is now to `file` and stores its folder as
    // "lastExportDir". Does nothing unless the recording is read, while an export runs or
    // while narration is not idle. Ends with the notice "Export finished ✓" (and the file
    // revealed), "Export cancelled." or "Export failed: …".
    void exportTo(const std::filesystem::path& file);
    // Stops the running export (also while its composition is still being built).
    void cancelExport();
    // Stops the running export and waits until its thread has ended: the file it was
    // writing is left out, a file of that name from before stays. The outcome ("Export
    // cancelled.") still arrives as a queued call.
    void endExport();
    // Shows the last finished export through the reveal handler; nothing without one.
    void revealLastExport();
    // What "reveal" does with a finished export; by default the desktop's file manager.
    void setRevealHandler(std::function<void(const std::filesystem::path&)> reveal);
    // Decoder deaths staged for the next MP4 exports (tests of the failure path).
    void setExportFailurePlan(std::shared_ptr<media::CompositionVideoReader::FailurePlan> plan);

    // --- For the editor model
    // Another recording is being opened: no last export, no progress. Says nothing.
    void clear();

  signals:
    void changed();

  private:
    void finish(const Result<void>& outcome, const std::filesystem::path& file, uint64_t id);

    const OpenRecording& recording_;
    EditSession& edits_;
    EditorPreview& preview_;
    StatusNotice& notice_;
    Preferences& preferences_;
    std::function<bool()> narrationIdle_;
    bool isExporting_ = false;
    double progress_ = 0;
    std::optional<std::filesystem::path> lastExportURL_;
    int fps_ = 60;
    bool hevc_ = false;
    Format format_ = Format::mp4;
    // The running export's number, its stop switch (shared with its thread) and its thread.
    uint64_t exportID_ = 0;
    std::shared_ptr<ExportControl> control_;
    std::thread thread_;
    std::function<void(const std::filesystem::path&)> reveal_;
    std::shared_ptr<media::CompositionVideoReader::FailurePlan> failures_;
};

}  // namespace vm
