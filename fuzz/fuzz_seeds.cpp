// Writes the seed corpora of the fuzz targets into <folder>/<target>/: documents and
// movies made the way the application and its test fixtures make them.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "fixtures/foreign_movies.h"
#include "fixtures/recording_fixture.h"
#include "fixtures/test_movie.h"
#include "models/edit_document.h"
#include "timeline/audio_waveform_extractor.h"
#include "timeline/waveform_cache.h"

namespace {

using namespace vm;
namespace fs = std::filesystem;

bool save(const fs::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
    return static_cast<bool>(out);
}

template <class Document>
bool saveDocument(const fs::path& file, const Document& document) {
    auto text = json::encodeDocument(document);
    return text && save(file, text.value());
}

StyleDocument style() {
    StyleDocument s;
    s.backgroundBlur = 0.2;
    s.paddingFraction = 0.1;
    s.cornerRadius = 12;
    s.shadow = true;
    s.windowFrame = "macos";
    s.aspect = "16:9";
    s.cursorSize = 1.5;
    s.cameraEnabled = true;
    s.cameraPosition = "bottomRight";
    s.cameraShape = "circle";
    return s;
}

EditDocument edit() {
    EditDocument e;
    e.zoomSegments = {ZoomSegment{}};
    e.keptRanges = std::vector<KeptRange>{KeptRange{Uuid::random(), 0.5, 3, 2.0}};
    e.musicVolume = 0.4;
    e.layoutSegments = std::vector<LayoutSegment>{LayoutSegment{}};
    e.sceneTransition = 0.3;
    e.textSegments = std::vector<TextSegment>{TextSegment{}};
    e.blurRegions = std::vector<BlurRegion>{BlurRegion{}};
    e.cameraBackdrop = "blur";
    e.style = style();
    e.voiceovers = std::vector<VoiceoverSegment>{VoiceoverSegment{}};
    return e;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds <corpus folder>\n");
        return 2;
    }
    const fs::path root = argv[1];
    for (const char* target : {"events", "edit", "style", "waveform", "movie"}) {
        fs::create_directories(root / target);
    }
    bool ok = true;

    testing::RecordingSpec recording;
    recording.capture.duration = 1;
    recording.clicks = 3;
    ok &= save(root / "events" / "recording.json", testing::eventsFor(recording).toJson());
    recording.pointerSamplesPerSecond = 0;
    recording.clicks = 0;
    ok &= save(root / "events" / "still.json", testing::eventsFor(recording).toJson());

    ok &= saveDocument(root / "edit" / "full.json", edit());
    ok &= saveDocument(root / "edit" / "new.json", EditDocument{});
    ok &= saveDocument(root / "style" / "style.json", style());
    ok &= saveDocument(root / "style" / "empty.json", StyleDocument{});

    // Small movies: the capture's own shapes, then foreign ones.
    testing::TestMovieSpec small;
    small.width = 64;
    small.height = 48;
    small.duration = 0.5;
    small.frameRate = 10;
    ok &= testing::writeTestMovie(root / "movie" / "capture.mov", small).ok();
    testing::TestMovieSpec fragmented = small;
    fragmented.fragmented = true;
    ok &= testing::writeTestMovie(root / "movie" / "fragmented.mov", fragmented).ok();
    testing::TestMovieSpec mono = small;
    mono.video = false;
    mono.audio = {testing::ToneSpec(440, 0.5f, 1, 22050)};
    ok &= testing::writeTestMovie(root / "movie" / "mono.m4a", mono).ok();
    ok &= testing::writeChannelSwitchMovie(root / "movie" / "switch.ts", 0.3).ok();
    ok &= testing::writeShortSoundMovie(root / "movie" / "short.mkv", 0.2, 1).ok();
    ok &= testing::writeShortSoundMovie(root / "movie" / "short.webm", 0.2, 1).ok();
    ok &= testing::writeTransportStreamCopy(root / "movie" / "capture.mov",
                                            root / "movie" / "clock.ts", 1000, 0.2)
              .ok();
    ok &= testing::writeSoundGapMovie(root / "movie" / "gap.mkv", 1, 0.5, 4).ok();

    auto analysis = AudioWaveformExtractor::analyze(root / "movie" / "capture.mov", 0);
    ok &= analysis.envelope.has_value() &&
          saveDocument(root / "waveform" / "capture.json",
                       WaveformCache{*analysis.envelope, analysis.envelope->duration});
    ok &= saveDocument(root / "waveform" / "silent.json", AudioEnvelope::silent(1, 50));
    return ok ? 0 : 1;
}
