#include "bench_support.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace vm::bench {

double secondsOf(const std::function<bool()>& work) {
    const auto start = std::chrono::steady_clock::now();
    if (!work()) {
        std::fprintf(stderr, "benchmark step failed\n");
        std::exit(1);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::optional<std::string> runFfmpeg(const std::string& arguments) {
    const std::string command = "ffmpeg -nostdin -hide_banner -y " + arguments + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        return std::nullopt;
    }
    std::string output;
    std::array<char, 4096> buffer{};
    while (fgets(buffer.data(), buffer.size(), pipe)) {
        output += buffer.data();
    }
    if (pclose(pipe) != 0) {
        return std::nullopt;
    }
    return output;
}

void writeInput(const std::filesystem::path& path, const testing::TestMovieSpec& spec) {
    if (spec.video) {
        std::printf("writing %s (%dx%d, %.0f fps, %.0f s)\n", path.filename().c_str(), spec.width,
                    spec.height, spec.frameRate, spec.duration);
    } else {
        std::printf("writing %s (audio only, %.0f s)\n", path.filename().c_str(), spec.duration);
    }
    std::fflush(stdout);
    if (!testing::writeTestMovie(path, spec)) {
        std::fprintf(stderr, "could not write %s\n", path.c_str());
        std::exit(1);
    }
}

ClipCompositionBuilder::Built buildWhole(const std::filesystem::path& movie, double duration) {
    ClipCompositionBuilder::Request request;
    request.asset = movie;
    request.keptRanges = {KeptRange{Uuid::random(), 0, duration, std::nullopt}};
    request.fullDuration = duration;
    auto built = ClipCompositionBuilder::build(request);
    if (!built) {
        std::fprintf(stderr, "could not build the composition: %s\n",
                     built.error().message.c_str());
        std::exit(1);
    }
    return std::move(built.value());
}

}  // namespace vm::bench
