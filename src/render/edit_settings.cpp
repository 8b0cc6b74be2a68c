#include "render/edit_settings.h"

#include <system_error>

#include "base/json_coder.h"

namespace vm {

namespace {

template <class T>
void take(const std::optional<T>& stored, T& setting) {
    if (stored)
        setting = *stored;
}

template <class E>
void takeEnum(std::optional<E> stored, E& setting) {
    if (stored)
        setting = *stored;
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
    take(style.background, s.background);
    take(style.backgroundBlur, s.backgroundBlur);
    take(style.paddingFraction, s.paddingFraction);
    take(style.cornerRadius, s.cornerRadius);
    take(style.shadow, s.shadow);
    takeEnum(style.windowFrameValue(), s.windowFrame);
    takeEnum(style.aspectValue(), s.aspect);
    take(style.zoomMaxZoom, s.zoom.maxZoom);
    take(style.cursorSize, s.cursorSize);
    take(style.cursorSmoothing, s.cursorSmoothing);
    take(style.hideCursor, s.hideCursor);
    take(style.clickRipples, s.clickRipples);
    take(style.cursorHalo, s.cursorHalo);
    take(style.clickSound, s.clickSound);
    take(style.cursorSpotlight, s.cursorSpotlight);
    take(style.spotlightDim, s.spotlightDim);
    take(style.showKeystrokes, s.showKeystrokes);
    take(style.cameraEnabled, s.cameraEnabled);
    takeEnum(style.cameraPositionValue(), s.cameraPosition);
    take(style.cameraSize, s.cameraSize);
    const CameraBubbleStyle bubble =
        style.applyCameraStyle({s.cameraShape, s.cameraBorder, s.cameraBorderWidth});
    s.cameraShape = bubble.shape;
    s.cameraBorder = bubble.border;
    s.cameraBorderWidth = bubble.borderWidth;
    take(style.cameraShadow, s.cameraShadow);
}

StyleDocument styleDocumentOf(const ComposeSettings& s) {
    StyleDocument style;
    style.background = s.background;
    style.backgroundBlur = s.backgroundBlur;
    style.paddingFraction = s.paddingFraction;
    style.cornerRadius = s.cornerRadius;
    style.shadow = s.shadow;
    style.windowFrame = json::enumRaw(s.windowFrame);
    style.aspect = json::enumRaw(s.aspect);
    style.zoomMaxZoom = s.zoom.maxZoom;
    style.cursorSize = s.cursorSize;
    style.cursorSmoothing = s.cursorSmoothing;
    style.hideCursor = s.hideCursor;
    style.clickRipples = s.clickRipples;
    style.cursorHalo = s.cursorHalo;
    style.clickSound = s.clickSound;
    style.cursorSpotlight = s.cursorSpotlight;
    style.spotlightDim = s.spotlightDim;
    style.showKeystrokes = s.showKeystrokes;
    style.cameraEnabled = s.cameraEnabled;
    style.cameraPosition = json::enumRaw(s.cameraPosition);
    style.cameraSize = s.cameraSize;
    style.cameraShadow = s.cameraShadow;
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
    takeEnum(d.cameraBackdropValue(), s.cameraBackdrop);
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
