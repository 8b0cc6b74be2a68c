// The edit session: the change rules of the document and the selections, the door every
// edit goes through (undo snapshot, change, save), and the edit operations: selection and
// deletion, clips, timed items, looks and music. Each edit changes the document inside
// applyEdit (which snapshots and saves, or leaves that to the open gesture), then sets the
// selection and shows its notice.
#include "editor/edit_session.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "editor/editor_geometry.h"
#include "editor/movie_still.h"
#include "editor/status_notice.h"
#include "models/music_library.h"
#include "models/voiceover_files.h"
#include "render/edit_settings.h"
#include "runtime/background_pool.h"
#include "runtime/main_thread.h"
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

// A fraction held to 0…1; not-a-number counts as 0.
double unit(double v) {
    return std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 1.0);
}

}  // namespace

EditSession::EditSession(const OpenRecording& recording, StatusNotice& notice, Links links,
                         QObject* parent)
    : QObject(parent),
      recording_(recording),
      notice_(notice),
      links_(std::move(links)),
      settings_(ComposeSettings::newProject()) {}

EditSession::~EditSession() = default;

void EditSession::flash(const QString& message) {
    notice_.flash(message);
}

// --- Change rules

void EditSession::setSettings(const ComposeSettings& settings) {
    if (settings == settings_)
        return;
    settings_ = settings;
    emit documentChanged();
    emit changed();
}

void EditSession::setKeptRanges(const std::vector<KeptRange>& ranges) {
    if (ranges == keptRanges_)
        return;
    keptRanges_ = ranges;
    emit documentChanged();
    emit clipsChanged();
    emit changed();
}

void EditSession::setMusicURL(const std::optional<std::filesystem::path>& url) {
    if (url == musicURL_)
        return;
    musicURL_ = url;
    emit documentChanged();
    emit changed();
}

void EditSession::storeMusicVolume(double volume) {
    if (volume == musicVolume_)
        return;
    musicVolume_ = volume;
    emit documentChanged();
    emit changed();
}

void EditSession::setSelection(SelectionKind kind, const std::optional<Uuid>& id) {
    const std::pair<SelectionKind, std::optional<Uuid>*> members[] = {
        {SelectionKind::clip, &selection_.clip},   {SelectionKind::zoom, &selection_.zoom},
        {SelectionKind::scene, &selection_.scene}, {SelectionKind::text, &selection_.text},
        {SelectionKind::blur, &selection_.blur},   {SelectionKind::voice, &selection_.voice}};
    for (const auto& [slotKind, slot] : members) {
        if (slotKind == kind)
            *slot = id;
        else if (id)
            *slot = std::nullopt;
    }
    emit changed();
}

void EditSession::setSelectedClipID(const std::optional<Uuid>& id) {
    setSelection(SelectionKind::clip, id);
}
void EditSession::setSelectedSegmentID(const std::optional<Uuid>& id) {
    setSelection(SelectionKind::zoom, id);
}
void EditSession::setSelectedLayoutID(const std::optional<Uuid>& id) {
    setSelection(SelectionKind::scene, id);
}
void EditSession::setSelectedTextID(const std::optional<Uuid>& id) {
    setSelection(SelectionKind::text, id);
}
void EditSession::setSelectedBlurID(const std::optional<Uuid>& id) {
    setSelection(SelectionKind::blur, id);
}
void EditSession::setSelectedVoiceID(const std::optional<Uuid>& id) {
    setSelection(SelectionKind::voice, id);
}

void EditSession::clearSelections() {
    selection_ = {};
    emit changed();
}

// --- Opening a recording

void EditSession::clear() {
    interrupted_.reset();
    history_.clear();
    musicURL_.reset();
    settings_ = ComposeSettings::newProject();
    keptRanges_.clear();
    selection_ = {};
}

void EditSession::open(const std::optional<EditDocument>& document) {
    const std::filesystem::path f = recording_.session->folderURL;
    const double duration = recording_.sourceDuration;
    // Music never carries over from the recording opened before: only this recording's
    // own edit chooses it.
    if (document) {
        AppliedEdit edit = applyEditDocument(*document, ComposeSettings::newProject(), duration,
                                             MusicLibrary::tracks());
        settings_ = std::move(edit.settings);
        removeOrphanTakes(f, [&] {
            std::vector<std::string> kept;
            for (const VoiceoverSegment& segment : settings_.voiceovers) {
                if (segment.file)
                    kept.push_back(*segment.file);
            }
            return kept;
        }());
        keptRanges_ = std::move(edit.keptRanges);
        musicURL_ = edit.musicPath;
        if (edit.musicVolume)
            musicVolume_ = *edit.musicVolume;
    } else {
        settings_ = ComposeSettings::newProject();
        // Narration files are only ever deleted against an edit that was read: without
        // "edit.json" (its first save may have failed) every take may still be wanted.
        settings_.zoomSegments =
            CameraTimeline::initialZoomSegments(*recording_.events, settings_.zoom);
        keptRanges_ = {fullClip(duration)};
    }
    // Whatever was done while the files were read is no step to undo into this recording.
    history_.clear();
    selection_ = {};
}

void EditSession::persistEdit() {
    if (!recording_.isRead())
        return;
    saver_.save(recording_.session->folderURL,
                editDocumentOf(settings_, keptRanges_, musicURL_, musicVolume_));
}

ClipCompositionBuilder::Request EditSession::compositionRequest() const {
    const std::filesystem::path f = recording_.session->folderURL;
    ClipCompositionBuilder::Request r;
    r.asset = f / RecordingSession::kCaptureMovie;
    r.keptRanges = keptRanges_;
    r.fullDuration = recording_.sourceDuration;
    std::error_code error;
    if (std::filesystem::exists(f / RecordingSession::kCameraMovie, error))
        r.cameraAsset = f / RecordingSession::kCameraMovie;
    r.cameraDelay = recording_.events->meta.cameraDelay.value_or(0);
    r.musicAsset = musicURL_;
    r.musicVolume = static_cast<float>(musicVolume_);
    if (settings_.clickSound) {
        for (const auto& click : recording_.events->clicks)
            r.clickTimes.push_back(click.t);
    }
    r.voiceovers = settings_.voiceovers;
    r.voiceoverFolder = f;
    return r;
}

// --- Undo

void EditSession::undo() {
    interruptGesture();
    if (auto entry = history_.undo(currentEntry(true)))
        restore(*entry);
}

void EditSession::redo() {
    interruptGesture();
    if (auto entry = history_.redo(currentEntry(true)))
        restore(*entry);
}

UndoHistory::Entry EditSession::currentEntry(bool withEncoding) const {
    UndoHistory::Entry entry{settings_, keptRanges_, std::nullopt};
    if (withEncoding && links_.encoding)
        entry.encoding = links_.encoding();
    return entry;
}

void EditSession::restore(const UndoHistory::Entry& entry) {
    setSettings(entry.settings);
    setKeptRanges(entry.ranges);
    if (entry.encoding)
        emit encodingRestored(*entry.encoding);
    clearSelections();
    emit takesRestored();
    persistEdit();
}

// --- The door of every edit

bool EditSession::undoableDiffers(const UndoHistory::Entry& entry) const {
    return settings_ != entry.settings || keptRanges_ != entry.ranges;
}

void EditSession::applyEdit(const std::function<void()>& change) {
    resumeGesture();
    if (gesture_) {
        change();
        // The gesture's first change of the undoable part takes its one snapshot.
        if (!gesture_->historyBefore && undoableDiffers(gesture_->before)) {
            gesture_->historyBefore = history_;
            history_.snapshot(gesture_->before);
            emit changed();
        }
        return;
    }
    const UndoHistory::Entry before = currentEntry(false);
    const double volumeBefore = musicVolume_;
    change();
    const bool undoable = undoableDiffers(before);
    if (!undoable && musicVolume_ == volumeBefore)
        return;
    // The music's level is saved but not undone.
    if (undoable)
        history_.snapshot(before);
    persistEdit();
    emit changed();
}

uint64_t EditSession::beginGesture() {
    resumeGesture();
    if (!gesture_)
        gesture_ = Gesture{++gestureSerial_, 0, currentEntry(false), musicVolume_, {}};
    ++gesture_->depth;
    return gesture_->id;
}

void EditSession::endGesture(uint64_t id, bool cancel) {
    // An interrupted gesture that changed nothing since: its changes before the interruption
    // are saved and undone already.
    if (interrupted_ && interrupted_->id == id) {
        if (--interrupted_->depth <= 0)
            interrupted_.reset();
        return;
    }
    if (!gesture_ || gesture_->id != id || --gesture_->depth > 0)
        return;
    Gesture gesture = std::move(*gesture_);
    gesture_.reset();
    const bool undoable = undoableDiffers(gesture.before);
    const bool edited = undoable || musicVolume_ != gesture.musicVolumeBefore;
    // A gesture that ends where it began (or is cancelled) leaves no undo step behind.
    if ((cancel || !undoable) && gesture.historyBefore)
        history_ = std::move(*gesture.historyBefore);
    if (cancel) {
        const bool narration = settings_.voiceovers != gesture.before.settings.voiceovers;
        setSettings(gesture.before.settings);
        setKeptRanges(gesture.before.ranges);
        storeMusicVolume(gesture.musicVolumeBefore);
        if (narration)
            emit takesRestored();
    } else if (edited) {
        persistEdit();
    }
    emit changed();
}

void EditSession::closeGesture() {
    interrupted_.reset();
    if (gesture_) {
        gesture_->depth = 1;
        endGesture(gesture_->id, false);
    }
}

void EditSession::interruptGesture() {
    if (!gesture_)
        return;
    const Interrupted open{gesture_->id, gesture_->depth};
    closeGesture();
    interrupted_ = open;
}

void EditSession::resumeGesture() {
    if (!interrupted_ || gesture_)
        return;
    gesture_ =
        Gesture{interrupted_->id, interrupted_->depth, currentEntry(false), musicVolume_, {}};
    interrupted_.reset();
}

void EditSession::editSettings(const std::function<void(ComposeSettings&)>& change) {
    applyEdit([&] { applySettingsEdit(change); });
}

void EditSession::applyExportPreset(const std::function<void(ComposeSettings&)>& change,
                                    const EncodingChoice& before, const EncodingChoice& after) {
    resumeGesture();
    if (gesture_ || before == after) {
        editSettings(change);
        return;
    }
    UndoHistory::Entry entry = currentEntry(false);
    entry.encoding = before;
    applySettingsEdit(change);
    history_.snapshot(entry);
    persistEdit();
    emit changed();
}

void EditSession::editClips(const std::vector<KeptRange>& ranges) {
    applyEdit([&] { setKeptRanges(ranges); });
}

void EditSession::setMusicVolume(double volume) {
    applyEdit([&] { storeMusicVolume(volume); });
}

void EditSession::applySettingsEdit(const std::function<void(ComposeSettings&)>& change) {
    ComposeSettings next = settings_;
    change(next);
    setSettings(next);
}

EditGesture::EditGesture(EditSession& edits) : edits_(&edits), id_(edits.beginGesture()) {}

EditGesture::~EditGesture() {
    end();
}

void EditGesture::end() {
    if (std::exchange(open_, false) && edits_)
        edits_->endGesture(id_, false);
}

void EditGesture::cancel() {
    if (std::exchange(open_, false) && edits_)
        edits_->endGesture(id_, true);
}

// --- Selection and deletion

std::optional<KeptRange> EditSession::selectedClip() const {
    return findByID(keptRanges_, selection_.clip);
}
std::optional<ZoomSegment> EditSession::selectedSegment() const {
    return findByID(settings_.zoomSegments, selection_.zoom);
}
std::optional<LayoutSegment> EditSession::selectedLayout() const {
    return findByID(settings_.layoutSegments, selection_.scene);
}
std::optional<TextSegment> EditSession::selectedText() const {
    return findByID(settings_.textSegments, selection_.text);
}
std::optional<BlurRegion> EditSession::selectedBlur() const {
    return findByID(settings_.blurRegions, selection_.blur);
}
std::optional<VoiceoverSegment> EditSession::selectedVoice() const {
    return findByID(settings_.voiceovers, selection_.voice);
}

bool EditSession::hasSelection() const {
    if (selection_.scene || selection_.zoom || selection_.text || selection_.blur ||
        selection_.voice)
        return true;
    return selection_.clip && keptRanges_.size() > 1;
}

void EditSession::deleteSelection() {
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

template <class T, class Change>
void EditSession::editItem(std::vector<T> ComposeSettings::*list, const Uuid& id,
                           const Change& change) {
    editSettings([&](ComposeSettings& s) {
        if (T* item = findIn(s.*list, id))
            change(*item);
    });
}

template <class T>
void EditSession::deleteSelectedItem(std::optional<Uuid>& selected,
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

void EditSession::deleteSelectedScene() {
    deleteSelectedItem(selection_.scene, &ComposeSettings::layoutSegments,
                       QStringLiteral("Scene removed"));
}
void EditSession::deleteSelectedSegment() {
    deleteSelectedItem(selection_.zoom, &ComposeSettings::zoomSegments,
                       QStringLiteral("Zoom removed"));
}
void EditSession::deleteSelectedText() {
    deleteSelectedItem(selection_.text, &ComposeSettings::textSegments,
                       QStringLiteral("Text removed"));
}
void EditSession::deleteSelectedBlur() {
    deleteSelectedItem(selection_.blur, &ComposeSettings::blurRegions,
                       QStringLiteral("Blur removed"));
}

void EditSession::deleteSelectedVoice() {
    if (!selection_.voice || !links_.narrationIdle())
        return;
    deleteSelectedItem(selection_.voice, &ComposeSettings::voiceovers,
                       QStringLiteral("Voiceover removed — the original audio is back"));
}

void EditSession::deleteSelectedClip() {
    if (keptRanges_.size() < 2 || !selection_.clip)
        return;
    const Uuid id = *selection_.clip;
    std::optional<double> anchor;
    if (auto clip = findByID(keptRanges_, selection_.clip))
        anchor = ClipMap(keptRanges_, recording_.sourceDuration).outputTime(clip->start + 0.0005);
    std::vector<KeptRange> ranges = keptRanges_;
    std::erase_if(ranges, [&](const KeptRange& r) { return r.id == id; });
    editClips(ranges);
    setSelectedClipID(std::nullopt);
    if (anchor) {
        const double end = ClipMap(keptRanges_, recording_.sourceDuration).outputDuration();
        links_.seek(std::min(*anchor, end - 0.001), true);
    }
    flash(QStringLiteral("Clip removed"));
}

// --- Clips

double EditSession::playheadSourceTime() const {
    return ClipMap(keptRanges_, recording_.sourceDuration).sourceTime(links_.playhead());
}

bool EditSession::canSplit() const {
    const double t = playheadSourceTime();
    return std::any_of(keptRanges_.begin(), keptRanges_.end(),
                       [t](const KeptRange& r) { return r.start + 0.1 < t && t < r.end - 0.1; });
}

void EditSession::splitAtPlayhead() {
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

void EditSession::setSelectedClipSpeed(double speed) {
    if (!selection_.clip)
        return;
    std::vector<KeptRange> ranges = keptRanges_;
    if (KeptRange* clip = findIn(ranges, *selection_.clip)) {
        clip->speed = speed;
        editClips(ranges);
    }
}

void EditSession::setClipRange(const Uuid& id, double start, double end) {
    std::vector<KeptRange> ranges = keptRanges_;
    if (KeptRange* clip = findIn(ranges, id)) {
        clip->start = start;
        clip->end = end;
        editClips(ranges);
    }
}

void EditSession::removeIdleSections(double minPause) {
    if (!recording_.events)
        return;
    std::vector<KeptRange> ranges = IdleTrimmer::activeRanges(*recording_.events, minPause, 0.3);
    if (ranges.empty())
        return;
    editClips(ranges);
    setSelectedClipID(std::nullopt);
    links_.seek(0, true);
    flash(QStringLiteral("Removed idle pauses — %1 clips").arg(ranges.size()));
}

void EditSession::resetTrim() {
    editClips({KeptRange{Uuid::random(), 0, recording_.sourceDuration, std::nullopt}});
    setSelectedClipID(std::nullopt);
    flash(QStringLiteral("Trim reset"));
}

// --- Timed items

EditSession::SourceRange EditSession::segmentRange(double t, double length) const {
    const ItemRange r = vm::segmentRange(ClipMap(keptRanges_, recording_.sourceDuration).ranges(),
                                         t, length, recording_.sourceDuration);
    return {r.start, r.end};
}

void EditSession::addText(TextStyle style) {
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

void EditSession::addBlurRegion(RedactStyle style) {
    if (!recording_.events)
        return;
    const SourceRange range = segmentRange(playheadSourceTime(), 3.0);
    const int overlapping = static_cast<int>(std::count_if(
        settings_.blurRegions.begin(), settings_.blurRegions.end(),
        [&](const BlurRegion& b) { return b.start < range.end && b.end > range.start; }));
    const PixelRect rect = defaultBlurRect(recording_.events->meta.pixelWidth,
                                           recording_.events->meta.pixelHeight, overlapping);
    BlurRegion region{Uuid::random(), range.start, range.end, rect.x, rect.y,
                      rect.width,     rect.height, style,     0.5,    std::nullopt};
    editSettings([&](ComposeSettings& s) { s.blurRegions.push_back(region); });
    setSelectedBlurID(region.id);
    flash(QStringLiteral("Blur added — drag it over what you want to hide"));
}

void EditSession::addZoom(double sourceTime) {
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

void EditSession::addScene(double sourceTime, CameraLayout mode) {
    const SourceRange range = segmentRange(sourceTime, 2.5);
    LayoutSegment scene{Uuid::random(), range.start, range.end, mode};
    editSettings([&](ComposeSettings& s) { s.layoutSegments.push_back(scene); });
    setSelectedLayoutID(scene.id);
    static const char* kNames[] = {"Camera + Screen", "Camera only", "Screen only"};
    flash(QString::fromUtf8(kNames[static_cast<int>(mode)]) + QStringLiteral(" scene added"));
}

void EditSession::setBlurStyle(const Uuid& id, RedactStyle style) {
    editSettings([&](ComposeSettings& s) {
        if (BlurRegion* region = findIn(s.blurRegions, id))
            region->style = style;
    });
}

void EditSession::setSegmentScale(const Uuid& id, double scale) {
    if (!findByID(settings_.zoomSegments, std::optional(id)))
        return;
    editSettings([&](ComposeSettings& s) { findIn(s.zoomSegments, id)->scale = scale; });
    setSelectedSegmentID(id);
}

void EditSession::setSceneMode(const Uuid& id, CameraLayout mode) {
    if (!findByID(settings_.layoutSegments, std::optional(id)))
        return;
    editSettings([&](ComposeSettings& s) { findIn(s.layoutSegments, id)->mode = mode; });
    setSelectedLayoutID(id);
}

void EditSession::setTextStyle(const Uuid& id, TextStyle style) {
    editSettings([&](ComposeSettings& s) {
        if (TextSegment* text = findIn(s.textSegments, id))
            text->style = style;
    });
}

void EditSession::setTextWords(const Uuid& id, const std::string& words) {
    editSettings([&](ComposeSettings& s) {
        if (TextSegment* text = findIn(s.textSegments, id))
            text->text = words;
    });
}

void EditSession::setTextSubtext(const Uuid& id, const std::string& subtext) {
    editSettings([&](ComposeSettings& s) {
        if (TextSegment* text = findIn(s.textSegments, id))
            text->subtext = subtext;
    });
}

void EditSession::setTextPosition(const Uuid& id, double x, double y) {
    editSettings([&](ComposeSettings& s) {
        if (TextSegment* text = findIn(s.textSegments, id)) {
            text->posX = unit(x);
            text->posY = unit(y);
        }
    });
}

void EditSession::setTextAnchor(const Uuid& id, TextAnchor anchor) {
    editItem(&ComposeSettings::textSegments, id, [&](TextSegment& text) {
        text.anchor = anchor;
        text.posX.reset();
        text.posY.reset();
    });
}

void EditSession::setTextAnimation(const Uuid& id, TextAnimation animation) {
    // A text without an animation of its own keeps none when given the one it shows.
    editItem(&ComposeSettings::textSegments, id, [&](TextSegment& text) {
        if (text.effectiveAnimation() != animation)
            text.animation = animation;
    });
}

void EditSession::setTextScale(const Uuid& id, double scale) {
    editItem(&ComposeSettings::textSegments, id, [&](TextSegment& text) { text.scale = scale; });
}

void EditSession::setTextColor(const Uuid& id, const std::string& hex) {
    editItem(&ComposeSettings::textSegments, id,
             [&](TextSegment& text) { text.textColorHex = hex; });
}

void EditSession::setTextBackgroundColor(const Uuid& id, const std::string& hex) {
    editItem(&ComposeSettings::textSegments, id, [&](TextSegment& text) { text.bgColorHex = hex; });
}

void EditSession::setTextBackgroundOpacity(const Uuid& id, double opacity) {
    editItem(&ComposeSettings::textSegments, id,
             [&](TextSegment& text) { text.bgOpacity = opacity; });
}

void EditSession::resetTextLook(const Uuid& id) {
    editItem(&ComposeSettings::textSegments, id, [](TextSegment& text) {
        text.scale.reset();
        text.textColorHex.reset();
        text.bgColorHex.reset();
        text.bgOpacity.reset();
    });
}

void EditSession::setBlurRect(const Uuid& id, const PixelRect& rect) {
    editSettings([&](ComposeSettings& s) {
        if (BlurRegion* region = findIn(s.blurRegions, id)) {
            region->x = rect.x;
            region->y = rect.y;
            region->width = rect.width;
            region->height = rect.height;
        }
    });
}

void EditSession::setBlurStrength(const Uuid& id, double strength) {
    editItem(&ComposeSettings::blurRegions, id,
             [&](BlurRegion& region) { region.strength = strength; });
}

void EditSession::setBlurColor(const Uuid& id, const std::string& hex) {
    editItem(&ComposeSettings::blurRegions, id, [&](BlurRegion& region) { region.colorHex = hex; });
}

void EditSession::setSceneTransition(double seconds) {
    editSettings([&](ComposeSettings& s) { s.sceneTransition = seconds; });
}

void EditSession::setSegmentTimes(const Uuid& id, double start, double end) {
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

void EditSession::setSelectedScale(double scale) {
    if (!selectedSegment())
        return;
    editSettings(
        [&](ComposeSettings& s) { findIn(s.zoomSegments, *selection_.zoom)->scale = scale; });
}

void EditSession::setSelectedTarget(QPointF point) {
    if (!selectedSegment() || !recording_.events)
        return;
    const double x = unit(point.x()) * recording_.events->meta.pixelWidth;
    const double y = unit(point.y()) * recording_.events->meta.pixelHeight;
    const Uuid id = *selection_.zoom;
    editSettings([&](ComposeSettings& s) {
        findIn(s.zoomSegments, id)->targetX = x;
        findIn(s.zoomSegments, id)->targetY = y;
    });
}

void EditSession::clearSelectedTarget() {
    const auto zoom = selectedSegment();
    if (!zoom || !zoom->targetX)
        return;
    const Uuid id = zoom->id;
    editSettings([&](ComposeSettings& s) {
        findIn(s.zoomSegments, id)->targetX.reset();
        findIn(s.zoomSegments, id)->targetY.reset();
    });
}

std::optional<QPointF> EditSession::selectedTargetNorm() const {
    const auto zoom = selectedSegment();
    if (!zoom || !zoom->targetX || !zoom->targetY || !recording_.events)
        return std::nullopt;
    const double w = recording_.events->meta.pixelWidth;
    const double h = recording_.events->meta.pixelHeight;
    if (w < 1 || h < 1)
        return std::nullopt;
    return QPointF(*zoom->targetX / w, *zoom->targetY / h);
}

void EditSession::resetZoomToAuto() {
    if (!recording_.events)
        return;
    editSettings([&](ComposeSettings& s) {
        s.zoomSegments = CameraTimeline::initialZoomSegments(*recording_.events, s.zoom);
    });
    setSelectedSegmentID(std::nullopt);
    flash(QStringLiteral("Zoom reset to auto"));
}

void EditSession::ensureFocusFrame() {
    const auto zoom = selectedSegment();
    if (!zoom || !recording_.session) {
        focusFrame_ = QImage();
        focusFrameKey_.reset();
        emit changed();
        return;
    }
    const double mid = (zoom->start + zoom->end) * 0.5;
    // The load, not the folder's path as text: two folders whose names differ only in
    // bytes that are no valid UTF-8 would share that text.
    const QString key = QString::number(recording_.generation) + QLatin1Char('@') +
                        QString::number(static_cast<long long>(mid * 2));
    if (focusFrameKey_ == key)
        return;
    focusFrameKey_ = key;
    focusFrame_ = QImage();
    emit changed();
    const auto movie = recording_.session->folderURL / RecordingSession::kCaptureMovie;
    QPointer<EditSession> edits(this);
    runInBackground([movie, mid, key, edits] {
        const QImage image = movieStill(movie, mid, 520, 520);
        postToMain([edits, key, image] {
            if (!edits || edits->focusFrameKey_ != key)
                return;
            edits->focusFrame_ = image;
            emit edits->changed();
        });
    });
}

// --- Narration segments

void EditSession::setVoicePlacement(const Uuid& id, double start, double end, double fileOffset) {
    editItem(&ComposeSettings::voiceovers, id, [&](VoiceoverSegment& voice) {
        voice.start = start;
        voice.end = end;
        voice.fileOffset = fileOffset;
    });
}

void EditSession::setVoiceVolume(const Uuid& id, double volume) {
    editItem(&ComposeSettings::voiceovers, id,
             [&](VoiceoverSegment& voice) { voice.volume = volume; });
}

// --- Values of the settings

void EditSession::setZoomEnabled(bool enabled) {
    editSettings([&](ComposeSettings& s) { s.zoom.enabled = enabled; });
}

void EditSession::setMaxZoom(double level) {
    editSettings([&](ComposeSettings& s) { s.zoom.maxZoom = level; });
}

// --- Looks and music

void EditSession::applyStylePreset(const StylePreset& preset) {
    editSettings(preset.apply);
    flash(QString::fromUtf8(preset.name.data(), static_cast<qsizetype>(preset.name.size())) +
          QStringLiteral(" style"));
}

void EditSession::setMusic(const std::filesystem::path& file) {
    setMusicURL(file);
    persistEdit();
    for (const MusicTrack& track : MusicLibrary::tracks()) {
        if (track.url == file) {
            flash(QStringLiteral("Music: ") + QString::fromStdString(track.title));
            return;
        }
    }
}

void EditSession::removeMusic() {
    setMusicURL(std::nullopt);
    persistEdit();
}

QString EditSession::musicTitle() const {
    if (!musicURL_)
        return {};
    for (const MusicTrack& track : MusicLibrary::tracks()) {
        if (track.url == *musicURL_)
            return QString::fromStdString(track.display());
    }
    return QString::fromStdString(musicURL_->filename().string());
}

}  // namespace vm
