#pragma once

#include <QImage>
#include <QObject>
#include <QPointF>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "base/uuid.h"
#include "editor/chase_seek.h"
#include "editor/open_recording.h"
#include "media/preview_proxy.h"
#include "render/canvas_rect.h"

namespace vm {

class EditSession;
class FrameComposer;
class VoiceoverController;
struct PreviewBuild;
namespace media {
class Player;
}

// The preview of the edit: the player and its item, rebuilt from the edit session 120 ms
// after its newest change (built off the main thread and installed in one step, never while
// a narration take pins the item), the open recording's preview proxy, the playhead with
// the chase seek, the filmstrip, and the on-canvas geometry of texts and blurs. Part of the
// editor model. Main thread; builds and stills run on the background pool and come back
// as queued calls, dropped when the preview is gone or a newer rebuild or load came since.
class EditorPreview : public QObject {
    Q_OBJECT

  public:
    // `recording` and `edits` must outlive the preview.
    EditorPreview(const OpenRecording& recording, EditSession& edits, QObject* parent = nullptr);
    ~EditorPreview() override;

    // The narration controller that may pin the player's item and follows the playhead;
    // none: narration counts as idle.
    void setVoice(VoiceoverController* voice) { voice_ = voice; }

    // --- State (changed() follows every change, playheadChanged() the playhead's)
    media::Player& player() { return *player_; }
    double currentTime() const { return currentTime_; }  // playhead, output seconds
    double outputDuration() const { return outputDuration_; }
    bool isPlaying() const { return isPlaying_; }
    bool isPreparingPreview() const { return isPreparingPreview_; }
    // The composer of the installed preview (its geometry serves the on-canvas handles).
    const std::shared_ptr<const FrameComposer>& previewComposer() const { return composer_; }
    // Whether a build since the recording opened found no picture to show.
    bool buildFailed() const { return buildFailed_; }
    // Stills of the screen movie in time order (at most 16, each within 240 × 150).
    const std::vector<QImage>& filmstrip() const { return filmstrip_; }

    // --- Playback
    // Moves the playhead at once (clamped to 0 … max(outputDuration, 0.1)) and has the
    // player follow; while a player seek is outstanding only the target moves, so a scrub
    // keeps one seek in flight and ends at the newest target. Precise: no tolerance, else
    // 1/30 s.
    void seek(double time, bool precise);
    // A zero-tolerance seek; `arrived` runs on the main thread once the player is there.
    void seekExactly(double time, std::function<void()> arrived);
    // Runs `settled` once no preview rebuild is pending, or after 80 polls of 50 ms.
    void waitForPreviewToSettle(std::function<void()> settled);
    // Play or pause; a narration take being recorded is finished instead. Play at the end
    // starts from 0.
    void togglePlayback();
    // Pauses and moves by `frames` frames (negative: back).
    void stepFrame(int frames);

    // --- On-canvas geometry, in output pixels of the preview composer's canvas, origin at
    // the bottom left, at the playhead. The moves are edits of the session.
    struct CanvasItem {
        Uuid id;
        CanvasRect rect;
    };
    std::vector<CanvasItem> blurFrames() const;
    std::optional<Uuid> blurID(QPointF canvasPoint) const;
    void setBlurCanvasRect(const Uuid& id, const CanvasRect& rect);
    std::optional<Uuid> textID(QPointF canvasPoint) const;
    std::optional<CanvasRect> textFrame(const Uuid& id) const;
    void moveText(const Uuid& id, QPointF canvasCenter);

    // --- For the editor model
    // Asks for a rebuild from the edit as it is now: 120 ms later (a newer request
    // postpones it) or at once. Nothing unless the recording is read.
    void requestRebuild(bool debounce);
    // Another recording is being opened: no item, no composer, no proxy job, no filmstrip,
    // the preview preparing. Says nothing.
    void clear();
    // The open recording failed to open: nothing is prepared. Says nothing.
    void stopPreparing() { isPreparingPreview_ = false; }
    // The recording's files are read: makes the filmstrip, the preview and the proxy.
    void start();

  signals:
    void changed();
    void playheadChanged(double time);
    // A build found no picture to show.
    void failed();

  private:
    void setCurrentTime(double time);
    void onTick(double time);
    bool narrationIdle() const;
    void startBuild(uint64_t generation);
    void installWhenUnpinned(std::shared_ptr<PreviewBuild> build, uint64_t generation);
    void install(const PreviewBuild& build);
    // Starts writing the open recording's preview proxy in the background when it needs
    // one; the preview is rebuilt to read it once it is complete.
    void makeProxy();
    void makeFilmstrip();

    const OpenRecording& recording_;
    EditSession& edits_;
    VoiceoverController* voice_ = nullptr;
    std::unique_ptr<media::Player> player_;
    double currentTime_ = 0;
    double outputDuration_ = 0;
    bool isPlaying_ = false;
    bool isPreparingPreview_ = false;
    std::shared_ptr<const FrameComposer> composer_;
    bool buildFailed_ = false;
    std::vector<QImage> filmstrip_;
    // The newest rebuild request's number: older builds are dropped.
    uint64_t rebuildGeneration_ = 0;
    ChaseSeek chase_;
    uint64_t timeObserver_ = 0;
    // Writes the open recording's preview proxy when it has none; ended with the recording.
    std::unique_ptr<media::PreviewProxyJob> proxyJob_;
};

}  // namespace vm
