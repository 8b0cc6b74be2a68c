#include "render/edit_settings.h"

#include <system_error>
#include <type_traits>

#include "base/json_coder.h"

namespace vm {

namespace {

template <class T>
void take(const std::optional<T>& stored, T& setting) {
    if (stored)
        setting = *stored;
}

// Enumerations are stored as their raw texts; a text that is no raw value leaves the setting.
template <class E>
requires std::is_enum_v<E>
void take(const std::optional<std::string>& stored, E& setting) {
    if (const std::optional<E> value = stored ? json::enumFromRaw<E>(*stored) : std::nullopt)
        setting = *value;
}

template <class T>
void store(const T& setting, std::optional<T>& stored) {
    stored = setting;
}

template <class E>
requires std::is_enum_v<E>
void store(E setting, std::optional<std::string>& stored) {
    stored = json::enumRaw(setting);
}

// The style's members, each once: the document's member and the setting it stands for.
// Applying a document, making one and the presets all go through this list. The webcam
// bubble's outline and rim are decided together (see StyleDocument) and come after it.
template <class Document, class Settings, class Visit>
void visitStyleMembers(Document& d, Settings& s, Visit&& visit) {
    visit(d.background, s.background);
    visit(d.backgroundBlur, s.backgroundBlur);
    visit(d.paddingFraction, s.paddingFraction);
    visit(d.cornerRadius, s.cornerRadius);
    visit(d.shadow, s.shadow);
    visit(d.windowFrame, s.windowFrame);
    visit(d.aspect, s.aspect);
    visit(d.zoomMaxZoom, s.zoom.maxZoom);
    visit(d.cursorSize, s.cursorSize);
    visit(d.cursorSmoothing, s.cursorSmoothing);
    visit(d.hideCursor, s.hideCursor);
    visit(d.clickRipples, s.clickRipples);
    visit(d.cursorHalo, s.cursorHalo);
    visit(d.clickSound, s.clickSound);
    visit(d.cursorSpotlight, s.cursorSpotlight);
    visit(d.spotlightDim, s.spotlightDim);
    visit(d.showKeystrokes, s.showKeystrokes);
    visit(d.cameraEnabled, s.cameraEnabled);
    visit(d.cameraPosition, s.cameraPosition);
    visit(d.cameraSize, s.cameraSize);
    visit(d.cameraShadow, s.cameraShadow);
}

std::optional<std::filesystem::path> resolvedMusic(const std::string& stored,
                                                   const std::vector<MusicTrack>& tracks) {
    const std::filesystem::path path(stored);
    std::error_code error;
    if (std::filesystem::exists(path, error))
        return path;
    for (const MusicTrack& track : tracks) {
        if (track.url.filename() == path.filename())
            return track.url;
    }
    return std::nullopt;
}

}  // namespace

void applyStyle(const StyleDocument& style, ComposeSettings& s) {
    visitStyleMembers(style, s, [](const auto& stored, auto& setting) { take(stored, setting); });
    const CameraBubbleStyle bubble =
        style.applyCameraStyle({s.cameraShape, s.cameraBorder, s.cameraBorderWidth});
    s.cameraShape = bubble.shape;
    s.cameraBorder = bubble.border;
    s.cameraBorderWidth = bubble.borderWidth;
}

StyleDocument styleDocumentOf(const ComposeSettings& s) {
    StyleDocument style;
    visitStyleMembers(style, s, [](auto& stored, const auto& setting) { store(setting, stored); });
    style.setCameraStyle({s.cameraShape, s.cameraBorder, s.cameraBorderWidth});
    return style;
}

KeptRange fullClip(double sourceDuration) {
    return KeptRange{Uuid::random(), 0, sourceDuration, std::nullopt};
}

AppliedEdit applyEditDocument(const EditDocument& d, const ComposeSettings& defaults,
                              double sourceDuration, const std::vector<MusicTrack>& tracks) {
    AppliedEdit edit{defaults, {}, std::nullopt, d.musicVolume};
    ComposeSettings& s = edit.settings;
    s.zoom.enabled = d.zoomEnabled;
    s.zoomSegments = d.zoomSegments;
    s.layoutSegments = d.layoutSegments.value_or(std::vector<LayoutSegment>{});
    s.textSegments = d.textSegments.value_or(std::vector<TextSegment>{});
    s.blurRegions = d.blurRegions.value_or(std::vector<BlurRegion>{});
    s.voiceovers = d.voiceovers.value_or(std::vector<VoiceoverSegment>{});
    take(d.sceneTransition, s.sceneTransition);
    take(d.cameraBackdrop, s.cameraBackdrop);
    take(d.cameraScene, s.cameraScene);
    if (d.style)
        applyStyle(*d.style, s);
    edit.keptRanges = d.keptRanges ? *d.keptRanges : std::vector{fullClip(sourceDuration)};
    if (d.musicPath)
        edit.musicPath = resolvedMusic(*d.musicPath, tracks);
    return edit;
}

EditDocument editDocumentOf(const ComposeSettings& s, const std::vector<KeptRange>& keptRanges,
                            const std::optional<std::filesystem::path>& musicPath,
                            double musicVolume) {
    EditDocument d;
    d.zoomEnabled = s.zoom.enabled;
    d.zoomSegments = s.zoomSegments;
    d.keptRanges = keptRanges;
    if (musicPath)
        d.musicPath = musicPath->string();
    d.musicVolume = musicVolume;
    d.layoutSegments = s.layoutSegments;
    d.sceneTransition = s.sceneTransition;
    d.textSegments = s.textSegments;
    d.blurRegions = s.blurRegions;
    d.cameraBackdrop = json::enumRaw(s.cameraBackdrop);
    d.cameraScene = s.cameraScene;
    d.style = styleDocumentOf(s);
    d.voiceovers = s.voiceovers;
    return d;
}

}  // namespace vm
