// The editor model's edit operations: selection and deletion, clips, timed items and the
// on-canvas geometry, looks, music and export choices. Each edit changes the document
// inside applyEdit (which snapshots and saves, or leaves that to the open gesture), then
// sets the selection and shows its notice.
#include <QPointer>

#include <algorithm>
#include <cmath>

#include "editor/editor_geometry.h"
#include "editor/editor_model.h"
#include "editor/editor_text.h"
#include "editor/main_thread.h"
#include "editor/movie_still.h"
#include "models/music_library.h"
#include "render/frame_composer.h"
#include "render/gif_renderer.h"
#include "timeline/camera_timeline.h"
#include "timeline/clip_map.h"
#include "timeline/idle_trimmer.h"

namespace vm {

namespace {

template <class T>
std::optional<T> findByID(const std::vector<T>& list, const std::optional<Uuid>& id) {
    if (!id)
        return std::nullopt;
    const auto found =
        std::find_if(list.begin(), list.end(), [&](const T& item) { return item.id == *id; });
    return found == list.end() ? std::nullopt : std::optional<T>(*found);
}

template <class T>
T* findIn(std::vector<T>& list, const Uuid& id) {
    const auto found =
        std::find_if(list.begin(), list.end(), [&](const T& item) { return item.id == id; });
    return found == list.end() ? nullptr : &*found;
}

bool containsGrown(const CanvasRect& r, QPointF p) {
    constexpr double kGrow = 6;
    return p.x() >= r.x - kGrow && p.x() <= r.maxX() + kGrow && p.y() >= r.y - kGrow &&
           p.y() <= r.maxY() + kGrow;
}

}  // namespace

void EditorModel::applySettingsEdit(const std::function<void(ComposeSettings&)>& change) {
    ComposeSettings next = settings_;
    change(next);
    setSettings(next);
}

// --- Selection and deletion

std::optional<KeptRange> EditorModel::selectedClip() const {
    return findByID(keptRanges_, selection_.clip);
}
std::optional<ZoomSegment> EditorModel::selectedSegment() const {
    return findByID(settings_.zoomSegments, selection_.zoom);
}
std::optional<LayoutSegment> EditorModel::selectedLayout() const {
    return findByID(settings_.layoutSegments, selection_.scene);
}
std::optional<TextSegment> EditorModel::selectedText() const {
    return findByID(settings_.textSegments, selection_.text);
}
std::optional<BlurRegion> EditorModel::selectedBlur() const {
    return findByID(settings_.blurRegions, selection_.blur);
}
std::optional<VoiceoverSegment> EditorModel::selectedVoice() const {
    return findByID(settings_.voiceovers, selection_.voice);
}

bool EditorModel::hasSelection() const {
    if (selection_.scene || selection_.zoom || selection_.text || selection_.blur ||
        selection_.voice)
        return true;
    return selection_.clip && keptRanges_.size() > 1;
}

void EditorModel::deleteSelection() {
    if (selection_.scene)
        deleteSelectedScene();
    else if (selection_.zoom)
        deleteSelectedSegment();
    else if (selection_.text)
        deleteSelectedText();
    else if (selection_.blur)
        deleteSelectedBlur();
    else if (selection_.voice)
        deleteSelectedVoice();
    else if (selection_.clip) {
        if (keptRanges_.size() < 2)
            flash(QStringLiteral("Can't delete the only clip — split it first (S)"));
        else
            deleteSelectedClip();
    }
}

template <class T>
void EditorModel::deleteSelectedItem(std::optional<Uuid>& selected,
                                     std::vector<T> ComposeSettings::*list, const QString& notice) {
    if (!selected)
        return;
    const Uuid id = *selected;
    editSettings([&](ComposeSettings& s) {
        std::erase_if(s.*list, [&](const T& item) { return item.id == id; });
    });
    selected.reset();
    emit changed();
    flash(notice);
}

void EditorModel::deleteSelectedScene() {
    deleteSelectedItem(selection_.scene, &ComposeSettings::layoutSegments,
                       QStringLiteral("Scene removed"));
}
void EditorModel::deleteSelectedSegment() {
    deleteSelectedItem(selection_.zoom, &ComposeSettings::zoomSegments,
                       QStringLiteral("Zoom removed"));
}
void EditorModel::deleteSelectedText() {
    deleteSelectedItem(selection_.text, &ComposeSettings::textSegments,
                       QStringLiteral("Text removed"));
}
void EditorModel::deleteSelectedBlur() {
    deleteSelectedItem(selection_.blur, &ComposeSettings::blurRegions,
                       QStringLiteral("Blur removed"));
}

void EditorModel::deleteSelectedVoice() {
    if (!selection_.voice || !narrationIdle())
        return;
    deleteSelectedItem(selection_.voice, &ComposeSettings::voiceovers,
                       QStringLiteral("Voiceover removed — the original audio is back"));
}

void EditorModel::deleteSelectedClip() {
    if (keptRanges_.size() < 2 || !selection_.clip)
        return;
    const Uuid id = *selection_.clip;
    std::optional<double> anchor;
    if (auto clip = findByID(keptRanges_, selection_.clip))
        anchor = ClipMap(keptRanges_, sourceDuration_).outputTime(clip->start + 0.0005);
    std::vector<KeptRange> ranges = keptRanges_;
    std::erase_if(ranges, [&](const KeptRange& r) { return r.id == id; });
    editClips(ranges);
    setSelectedClipID(std::nullopt);
    if (anchor) {
        const double end = ClipMap(keptRanges_, sourceDuration_).outputDuration();
        seek(std::min(*anchor, end - 0.001), true);
    }
    flash(QStringLiteral("Clip removed"));
}

// --- Clips

double EditorModel::playheadSourceTime() const {
    return ClipMap(keptRanges_, sourceDuration_).sourceTime(currentTime_);
}

bool EditorModel::canSplit() const {
    const double t = playheadSourceTime();
    return std::any_of(keptRanges_.begin(), keptRanges_.end(),
                       [t](const KeptRange& r) { return r.start + 0.1 < t && t < r.end - 0.1; });
}

void EditorModel::splitAtPlayhead() {
    const double t = playheadSourceTime();
    const auto clip = std::find_if(keptRanges_.begin(), keptRanges_.end(), [t](const KeptRange& r) {
        return r.start + 0.1 < t && t < r.end - 0.1;
    });
    if (clip == keptRanges_.end())
        return;
    const auto index = clip - keptRanges_.begin();
    std::vector<KeptRange> ranges = keptRanges_;
    const KeptRange whole = ranges[static_cast<size_t>(index)];
    const KeptRange second{Uuid::random(), t, whole.end, whole.speed};
    ranges[static_cast<size_t>(index)] = KeptRange{Uuid::random(), whole.start, t, whole.speed};
    ranges.insert(ranges.begin() + index + 1, second);
    editClips(ranges);
    setSelectedClipID(second.id);
    flash(QStringLiteral("Split — %1 clips").arg(keptRanges_.size()));
}

void EditorModel::setSelectedClipSpeed(double speed) {
    if (!selection_.clip)
        return;
    std::vector<KeptRange> ranges = keptRanges_;
    if (KeptRange* clip = findIn(ranges, *selection_.clip)) {
        clip->speed = speed;
        editClips(ranges);
    }
}

void EditorModel::removeIdleSections(double minPause) {
    if (!events_)
        return;
    std::vector<KeptRange> ranges = IdleTrimmer::activeRanges(*events_, minPause, 0.3);
    if (ranges.empty())
        return;
    editClips(ranges);
    setSelectedClipID(std::nullopt);
    seek(0, true);
    flash(QStringLiteral("Removed idle pauses — %1 clips").arg(ranges.size()));
}

void EditorModel::resetTrim() {
    editClips({KeptRange{Uuid::random(), 0, sourceDuration_, std::nullopt}});
    setSelectedClipID(std::nullopt);
    flash(QStringLiteral("Trim reset"));
}

// --- Timed items

EditorModel::SourceRange EditorModel::segmentRange(double t, double length) const {
    const ItemRange r = vm::segmentRange(ClipMap(keptRanges_, sourceDuration_).ranges(), t, length,
                                         sourceDuration_);
    return {r.start, r.end};
}

void EditorModel::addText(TextStyle style) {
    static const struct {
        double length;
        const char* text;
        const char* subtext;
        const char* name;
    } kKinds[] = {{3.0, "Your caption", nullptr, "Caption"},
                  {4.0, "Name", "Title", "Lower third"},
                  {2.5, "Big title", nullptr, "Title"}};
    const auto& kind = kKinds[static_cast<int>(style)];
    const SourceRange range = segmentRange(playheadSourceTime(), kind.length);
    TextSegment text;
    text.id = Uuid::random();
    text.start = range.start;
    text.end = range.end;
    text.text = kind.text;
    if (kind.subtext)
        text.subtext = kind.subtext;
    text.style = style;
    editSettings([&](ComposeSettings& s) { s.textSegments.push_back(text); });
    setSelectedTextID(text.id);
    flash(QString::fromUtf8(kind.name) +
          QStringLiteral(" added — type the text on the right of the track"));
}

void EditorModel::addBlurRegion(RedactStyle style) {
    if (!events_)
        return;
    const SourceRange range = segmentRange(playheadSourceTime(), 3.0);
    const int overlapping = static_cast<int>(std::count_if(
        settings_.blurRegions.begin(), settings_.blurRegions.end(),
        [&](const BlurRegion& b) { return b.start < range.end && b.end > range.start; }));
    const PixelRect rect =
        defaultBlurRect(events_->meta.pixelWidth, events_->meta.pixelHeight, overlapping);
    BlurRegion region{Uuid::random(), range.start, range.end, rect.x, rect.y,
                      rect.width,     rect.height, style,     0.5,    std::nullopt};
    editSettings([&](ComposeSettings& s) { s.blurRegions.push_back(region); });
    setSelectedBlurID(region.id);
    flash(QStringLiteral("Blur added — drag it over what you want to hide"));
}

void EditorModel::addZoom(double sourceTime) {
    const SourceRange range = segmentRange(sourceTime, 1.5);
    ZoomSegment zoom{Uuid::random(),         range.start,  range.end,
                     settings_.zoom.maxZoom, std::nullopt, std::nullopt};
    editSettings([&](ComposeSettings& s) {
        s.zoomSegments.push_back(zoom);
        s.zoom.enabled = true;
    });
    setSelectedSegmentID(zoom.id);
    flash(QStringLiteral("Zoom added"));
}

void EditorModel::addScene(double sourceTime, CameraLayout mode) {
    const SourceRange range = segmentRange(sourceTime, 2.5);
    LayoutSegment scene{Uuid::random(), range.start, range.end, mode};
    editSettings([&](ComposeSettings& s) { s.layoutSegments.push_back(scene); });
    setSelectedLayoutID(scene.id);
    static const char* kNames[] = {"Camera + Screen", "Camera only", "Screen only"};
    flash(QString::fromUtf8(kNames[static_cast<int>(mode)]) + QStringLiteral(" scene added"));
}

void EditorModel::setBlurStyle(const Uuid& id, RedactStyle style) {
    editSettings([&](ComposeSettings& s) {
        if (BlurRegion* region = findIn(s.blurRegions, id))
            region->style = style;
    });
}

void EditorModel::setSegmentScale(const Uuid& id, double scale) {
    if (!findByID(settings_.zoomSegments, std::optional(id)))
        return;
    editSettings([&](ComposeSettings& s) { findIn(s.zoomSegments, id)->scale = scale; });
    setSelectedSegmentID(id);
}

void EditorModel::setSceneMode(const Uuid& id, CameraLayout mode) {
    if (!findByID(settings_.layoutSegments, std::optional(id)))
        return;
    editSettings([&](ComposeSettings& s) { findIn(s.layoutSegments, id)->mode = mode; });
    setSelectedLayoutID(id);
}

void EditorModel::setTextStyle(const Uuid& id, TextStyle style) {
    editSettings([&](ComposeSettings& s) {
        if (TextSegment* text = findIn(s.textSegments, id))
            text->style = style;
    });
}

void EditorModel::setTextWords(const Uuid& id, const std::string& words) {
    editSettings([&](ComposeSettings& s) {
        if (TextSegment* text = findIn(s.textSegments, id))
            text->text = words;
    });
}

void EditorModel::setTextSubtext(const Uuid& id, const std::string& subtext) {
    editSettings([&](ComposeSettings& s) {
        if (TextSegment* text = findIn(s.textSegments, id))
            text->subtext = subtext;
    });
}

void EditorModel::setSceneTransition(double seconds) {
    editSettings([&](ComposeSettings& s) { s.sceneTransition = seconds; });
}

void EditorModel::setSegmentTimes(const Uuid& id, double start, double end) {
    const auto retime = [&](auto& list) {
        if (auto* item = findIn(list, id)) {
            item->start = start;
            item->end = end;
        }
    };
    editSettings([&](ComposeSettings& s) {
        retime(s.zoomSegments);
        retime(s.layoutSegments);
        retime(s.textSegments);
        retime(s.blurRegions);
    });
}

void EditorModel::setSelectedScale(double scale) {
    if (!selectedSegment())
        return;
    editSettings(
        [&](ComposeSettings& s) { findIn(s.zoomSegments, *selection_.zoom)->scale = scale; });
}

void EditorModel::setSelectedTarget(QPointF point) {
    if (!selectedSegment() || !events_)
        return;
    const auto unit = [](double v) { return std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 1.0); };
    const double x = unit(point.x()) * events_->meta.pixelWidth;
    const double y = unit(point.y()) * events_->meta.pixelHeight;
    const Uuid id = *selection_.zoom;
    editSettings([&](ComposeSettings& s) {
        findIn(s.zoomSegments, id)->targetX = x;
        findIn(s.zoomSegments, id)->targetY = y;
    });
}

void EditorModel::clearSelectedTarget() {
    const auto zoom = selectedSegment();
    if (!zoom || !zoom->targetX)
        return;
    const Uuid id = zoom->id;
    editSettings([&](ComposeSettings& s) {
        findIn(s.zoomSegments, id)->targetX.reset();
        findIn(s.zoomSegments, id)->targetY.reset();
    });
}

std::optional<QPointF> EditorModel::selectedTargetNorm() const {
    const auto zoom = selectedSegment();
    if (!zoom || !zoom->targetX || !zoom->targetY || !events_)
        return std::nullopt;
    const double w = events_->meta.pixelWidth;
    const double h = events_->meta.pixelHeight;
    if (w < 1 || h < 1)
        return std::nullopt;
    return QPointF(*zoom->targetX / w, *zoom->targetY / h);
}

void EditorModel::resetZoomToAuto() {
    if (!events_)
        return;
    editSettings([&](ComposeSettings& s) {
        s.zoomSegments = CameraTimeline::initialZoomSegments(*events_, s.zoom);
    });
    setSelectedSegmentID(std::nullopt);
    flash(QStringLiteral("Zoom reset to auto"));
}

// --- On-canvas geometry

std::vector<EditorModel::CanvasItem> EditorModel::blurFrames() const {
    if (!previewComposer_)
        return {};
    const double t = playheadSourceTime();
    std::vector<CanvasItem> items;
    for (const RegionFrame& frame : previewComposer_->blurFrames(t, previewComposer_->viewport(t)))
        items.push_back({frame.id, frame.rect});
    return items;
}

std::optional<Uuid> EditorModel::blurID(QPointF canvasPoint) const {
    const auto frames = blurFrames();
    for (auto it = frames.rbegin(); it != frames.rend(); ++it) {
        if (containsGrown(it->rect, canvasPoint))
            return it->id;
    }
    return std::nullopt;
}

void EditorModel::setBlurCanvasRect(const Uuid& id, const CanvasRect& rect) {
    if (!previewComposer_ || !events_ || !findByID(settings_.blurRegions, std::optional(id)))
        return;
    const double t = playheadSourceTime();
    const PixelRect r =
        sourceRectOfCanvas(rect, previewComposer_->viewport(t), previewComposer_->geometry(),
                           events_->meta.pixelWidth, events_->meta.pixelHeight);
    editSettings([&](ComposeSettings& s) {
        BlurRegion* region = findIn(s.blurRegions, id);
        region->x = r.x;
        region->y = r.y;
        region->width = r.width;
        region->height = r.height;
    });
}

std::optional<Uuid> EditorModel::textID(QPointF canvasPoint) const {
    if (!previewComposer_)
        return std::nullopt;
    const auto frames = previewComposer_->textFrames(playheadSourceTime());
    for (auto it = frames.rbegin(); it != frames.rend(); ++it) {
        if (containsGrown(it->frame, canvasPoint))
            return it->id;
    }
    return std::nullopt;
}

std::optional<CanvasRect> EditorModel::textFrame(const Uuid& id) const {
    if (!previewComposer_)
        return std::nullopt;
    for (const auto& frame : previewComposer_->textFrames(playheadSourceTime())) {
        if (frame.id == id)
            return frame.frame;
    }
    return std::nullopt;
}

void EditorModel::moveText(const Uuid& id, QPointF canvasCenter) {
    if (!previewComposer_ || !findByID(settings_.textSegments, std::optional(id)))
        return;
    const auto unit = [](double v) { return std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 1.0); };
    const double nx = canvasCenter.x() / previewComposer_->canvasW();
    const double ny = canvasCenter.y() / previewComposer_->canvasH();
    editSettings([&](ComposeSettings& s) {
        TextSegment* text = findIn(s.textSegments, id);
        text->posX = unit(nx);
        text->posY = unit(1 - ny);
    });
}

void EditorModel::ensureFocusFrame() {
    const auto zoom = selectedSegment();
    if (!zoom || !session_) {
        focusFrame_ = QImage();
        focusFrameKey_.reset();
        emit changed();
        return;
    }
    const double mid = (zoom->start + zoom->end) * 0.5;
    // The load, not the folder's path as text: two folders whose names differ only in
    // bytes that are no valid UTF-8 would share that text.
    const QString key = QString::number(loadGeneration_) + QLatin1Char('@') +
                        QString::number(static_cast<long long>(mid * 2));
    if (focusFrameKey_ == key)
        return;
    focusFrameKey_ = key;
    focusFrame_ = QImage();
    emit changed();
    const auto movie = session_->folderURL / RecordingSession::kCaptureMovie;
    QPointer<EditorModel> model(this);
    runInBackground([movie, mid, key, model] {
        const QImage image = movieStill(movie, mid, 520, 520);
        postToMain([model, key, image] {
            if (!model || model->focusFrameKey_ != key)
                return;
            model->focusFrame_ = image;
            emit model->changed();
        });
    });
}

// --- Looks, music, export choices

void EditorModel::applyStylePreset(const StylePreset& preset) {
    editSettings(preset.apply);
    flash(QString::fromUtf8(preset.name.data(), static_cast<qsizetype>(preset.name.size())) +
          QStringLiteral(" style"));
}

void EditorModel::setMusic(const std::filesystem::path& file) {
    setMusicURL(file);
    persistEdit();
    for (const MusicTrack& track : MusicLibrary::tracks()) {
        if (track.url == file) {
            flash(QStringLiteral("Music: ") + QString::fromStdString(track.title));
            return;
        }
    }
}

void EditorModel::removeMusic() {
    setMusicURL(std::nullopt);
    persistEdit();
}

QString EditorModel::musicTitle() const {
    if (!musicURL_)
        return {};
    for (const MusicTrack& track : MusicLibrary::tracks()) {
        if (track.url == *musicURL_)
            return QString::fromStdString(track.display());
    }
    return QString::fromStdString(musicURL_->filename().string());
}

QString EditorModel::estimatedSizeString() const {
    double longSide = 1920;
    if (settings_.resolutionCap)
        longSide = *settings_.resolutionCap;
    else if (events_)
        longSide = std::max(events_->meta.pixelWidth, events_->meta.pixelHeight);
    // A GIF is drawn at most 900 pixels long, so it is estimated at that size too.
    if (exportFormat_ == ExportFormat::gif)
        longSide = std::min<double>(longSide, GifRenderer::kResolutionCap);
    return byteString(estimatedExportBytes(
        longSide, outputDuration_, exportFormat_ == ExportFormat::gif, exportFPS_, exportHEVC_));
}

const ExportPreset* EditorModel::activeExportPreset() const {
    return ExportPreset::active(settings_.resolutionCap, exportFPS_, exportHEVC_, settings_.aspect);
}

void EditorModel::applyExportPreset(const ExportPreset& preset) {
    editSettings([&](ComposeSettings& s) {
        if (preset.aspect)
            s.aspect = *preset.aspect;
        s.resolutionCap = preset.resolutionCap;
    });
    exportFPS_ = preset.fps;
    exportHEVC_ = preset.hevc;
    emit changed();
    const auto text = [](std::string_view v) {
        return QString::fromUtf8(v.data(), static_cast<qsizetype>(v.size()));
    };
    flash(text(preset.name) + QStringLiteral(" preset — ") + text(preset.subtitle));
}

}  // namespace vm
