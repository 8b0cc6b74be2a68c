// Movie-layer throughput beside the ffmpeg command-line tool doing the same work in the
// same run. Inputs are written at start with our own writer into a temporary folder.
//
//   media_bench [--quick] [decode|composition|analysis]
//     --quick: shorter inputs, for a smoke run; a part's name runs that part alone

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_support.h"
#include "fixtures/foreign_movies.h"
#include "fixtures/temp_dir.h"
#include "fixtures/test_movie.h"
#include "media/composition_video_reader.h"
#include "media/video_decoder.h"
#include "timeline/audio_waveform_extractor.h"

namespace {

using namespace vm;
using bench::secondsOf;

bool runFfmpeg(const std::string& arguments) {
    return bench::runFfmpeg("-v error " + arguments + " -f null -").has_value();
}

void report(const char* what, double units, const char* unit, double ours, double theirs) {
    std::printf("%-44s ours %9.1f %s/s   ffmpeg %9.1f %s/s   ours/ffmpeg %.2f\n", what,
                units / ours, unit, units / theirs, unit, theirs / ours);
}

// Decodes the whole movie and reports the rate; returns our seconds per frame.
double decodeThroughput(const std::filesystem::path& movie, const char* label) {
    int64_t frames = 0;
    double ours = secondsOf([&] {
        auto decoder = media::VideoDecoder::open(movie);
        if (!decoder) {
            return false;
        }
        for (;;) {
            auto frame = decoder->next();
            if (!frame) {
                return false;
            }
            if (!frame.value()) {
                return true;
            }
            ++frames;
        }
    });
    double theirs =
        secondsOf([&] { return runFfmpeg("-threads 0 -i '" + movie.string() + "' -map 0:v"); });
    report(label, static_cast<double>(frames), "frames", ours, theirs);
    return ours / static_cast<double>(std::max<int64_t>(1, frames));
}

// The same 1080p movie made by the ffmpeg tool twice, untagged and tagged with the SD matrix:
// a picture of the second is converted to colours as it is decoded, which the difference of
// the two decodes prices.
void sdMatrixCost(const std::filesystem::path& dir, double seconds) {
    const char* tags[] = {"",
                          "-colorspace smpte170m -color_primaries smpte170m "
                          "-color_trc smpte170m "};
    const char* names[] = {"untagged.mp4", "sd.mp4"};
    double perFrame[2] = {};
    for (int i = 0; i < 2; ++i) {
        char input[96];
        std::snprintf(input, sizeof input, "testsrc2=size=1920x1080:rate=30:duration=%.0f",
                      seconds);
        const auto movie = dir / names[i];
        if (!bench::runFfmpeg("-v error -f lavfi -i " + std::string(input) +
                              " -c:v libx264 -preset ultrafast -pix_fmt yuv420p " + tags[i] + "'" +
                              movie.string() + "'")) {
            std::fprintf(stderr, "could not write %s\n", names[i]);
            std::exit(1);
        }
        perFrame[i] = decodeThroughput(movie, i == 0 ? "decode 1920x1080 H.264, untagged"
                                                     : "decode 1920x1080 H.264, SD matrix");
    }
    std::printf("%-44s %.2f ms a frame\n", "SD matrix to colours, 1920x1080",
                (perFrame[1] - perFrame[0]) * 1000);
}

// An edit of `cuts` + 1 clips spread over the source, `outputSeconds` long, read frame by
// frame at 30 fps through the composition reader; ffmpeg trims and concatenates the same
// ranges.
void compositionRead(const std::filesystem::path& movie, double sourceSeconds, double outputSeconds,
                     int cuts) {
    int clips = cuts + 1;
    double clipLength = outputSeconds / clips;
    double stride = (sourceSeconds - clipLength) / (clips - 1);
    media::Composition composition;
    int32_t track = composition.addTrack(media::TrackKind::video);
    std::string graph;
    for (int i = 0; i < clips; ++i) {
        int64_t from = std::llround(i * stride * 600);
        int64_t length = std::llround(clipLength * 600);
        if (!composition.insertRange(track, {movie, 0},
                                     {media::ticksFrom600ths(from), media::ticksFrom600ths(length)},
                                     media::ticksFrom600ths(length * i))) {
            std::exit(1);
        }
        char part[160];
        std::snprintf(part, sizeof part, "[0:v]trim=start=%.4f:end=%.4f,setpts=PTS-STARTPTS[v%d];",
                      from / 600.0, (from + length) / 600.0, i);
        graph += part;
    }
    for (int i = 0; i < clips; ++i) {
        graph += "[v" + std::to_string(i) + "]";
    }
    graph += "concat=n=" + std::to_string(clips) + ":v=1:a=0[out]";
    int64_t frames = std::llround(outputSeconds * 30);
    double ours = secondsOf([&] {
        auto reader = media::CompositionVideoReader::open(composition, track);
        if (!reader) {
            return false;
        }
        for (int64_t n = 0; n < frames; ++n) {
            auto frame = reader->frameAt(media::Ticks{n * 1600});
            if (!frame || !frame.value()) {
                return false;
            }
        }
        return true;
    });
    double theirs = secondsOf([&] {
        return runFfmpeg("-threads 0 -i '" + movie.string() + "' -filter_complex '" + graph +
                         "' -map '[out]' -r 30");
    });
    char label[96];
    std::snprintf(label, sizeof label, "composition read, %.0f min edit, %d cuts",
                  outputSeconds / 60, cuts);
    report(label, static_cast<double>(frames), "frames", ours, theirs);
}

// The envelope of a recording's audio (decode, levels per 1/50 s of the sound as decoded);
// beside it the ffmpeg tool decoding the same sound and resampling it to 22,050 Hz mono,
// writing nothing: what the analysis did before it measured the decoded sound directly.
void audioAnalysis(const std::filesystem::path& movie, double seconds,
                   const char* what = "recording") {
    double ours = secondsOf([&] {
        auto outcome = AudioWaveformExtractor::analyze(movie, seconds);
        return outcome.kind == AudioWaveformExtractor::Outcome::Kind::envelope;
    });
    double theirs = secondsOf(
        [&] { return runFfmpeg("-i '" + movie.string() + "' -map 0:a -ar 22050 -ac 1"); });
    char label[96];
    std::snprintf(label, sizeof label, "audio analysis, %.0f min %s", seconds / 60, what);
    report(label, seconds, "audio s", ours, theirs);
}

}  // namespace

int main(int argc, char** argv) {
    bool quick = false;
    std::string only;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--quick") {
            quick = true;
        } else if (arg == "decode" || arg == "composition" || arg == "analysis") {
            only = arg;
        } else {
            std::fprintf(stderr, "usage: media_bench [--quick] [decode|composition|analysis]\n");
            return 2;
        }
    }
    auto runs = [&](const char* part) { return only.empty() || only == part; };
    testing::TempDir dir;

    if (runs("decode")) {
        testing::TestMovieSpec hd;
        hd.width = 1920;
        hd.height = 1080;
        hd.frameRate = 60;
        hd.duration = quick ? 1 : 10;
        hd.codec = media::VideoCodec::hevc;
        bench::writeInput(dir / "hd.mov", hd);
        decodeThroughput(dir / "hd.mov", "decode 1920x1080 60 fps HEVC");

        testing::TestMovieSpec retina = hd;
        retina.width = 2880;
        retina.height = 1800;
        retina.duration = quick ? 1 : 4;
        bench::writeInput(dir / "retina.mov", retina);
        decodeThroughput(dir / "retina.mov", "decode 2880x1800 60 fps HEVC");

        sdMatrixCost(dir.path(), quick ? 2 : 10);
    }

    if (runs("composition")) {
        testing::TestMovieSpec edit;
        edit.width = 640;
        edit.height = 360;
        edit.frameRate = 30;
        edit.duration = quick ? 70 : 660;
        edit.audio.clear();
        bench::writeInput(dir / "long.mov", edit);
        compositionRead(dir / "long.mov", edit.duration, quick ? 60 : 600, 20);
    }

    if (runs("analysis")) {
        testing::TestMovieSpec minutes;
        minutes.video = false;
        minutes.duration = quick ? 60 : 600;
        bench::writeInput(dir / "minutes.mov", minutes);
        audioAnalysis(dir / "minutes.mov", minutes.duration, "AAC");

        testing::TestMovieSpec hour;
        hour.video = false;
        hour.duration = quick ? 120 : 3600;
        bench::writeInput(dir / "hour.mov", hour);
        audioAnalysis(dir / "hour.mov", hour.duration);

        // Matroska whose sound ends long before its picture: past the sound is silence.
        const double pictureSeconds = quick ? 60 : 600;
        if (testing::writeShortSoundMovie(dir / "short.mkv", 5, pictureSeconds)) {
            audioAnalysis(dir / "short.mkv", pictureSeconds, "MKV, 5 s of sound");
        }
        // Ten seconds of sound whose second half is stamped long after the first, under a
        // picture that runs to its end: the gap is silence, read through once.
        const double gapSeconds = quick ? 50 : 595;
        if (testing::writeSoundGapMovie(dir / "gap.mkv", 10, 5, gapSeconds)) {
            audioAnalysis(dir / "gap.mkv", 10 + gapSeconds, "MKV, sound gap");
        }
    }
    return 0;
}
