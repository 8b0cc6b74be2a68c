// Opening the event log of a one-hour recording beside Python's json module reading the
// same file in the same run. Both sides are timed from the file on disk to the values in
// memory (Python's interpreter start is not counted); each figure is the median of the
// runs, and the ratio ours/Python is printed last.
//
//   events_read_bench [runs]     (default 9)

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "one_hour_events.h"

namespace {

namespace fs = std::filesystem;

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Python's own median of `runs` reads of `file` with json.load, in seconds; a negative value
// when python3 could not run.
double pythonMedian(const fs::path& file, int runs) {
    const std::string script =
        "import json, statistics, sys, time\n"
        "times = []\n"
        "for _ in range(int(sys.argv[2])):\n"
        "    start = time.perf_counter()\n"
        "    with open(sys.argv[1], 'rb') as f:\n"
        "        data = json.load(f)\n"
        "    times.append(time.perf_counter() - start)\n"
        "    assert len(data['samples']) > 0\n"
        "print(statistics.median(times))\n";
    const fs::path scriptFile =
        fs::temp_directory_path() / ("vm-events-read-" + std::to_string(::getpid()) + ".py");
    if (FILE* out = std::fopen(scriptFile.c_str(), "w")) {
        std::fputs(script.c_str(), out);
        std::fclose(out);
    }
    const std::string command =
        "python3 " + scriptFile.string() + " " + file.string() + " " + std::to_string(runs);
    double seconds = -1;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        if (std::fscanf(pipe, "%lf", &seconds) != 1) {
            seconds = -1;
        }
        if (::pclose(pipe) != 0) {
            seconds = -1;
        }
    }
    fs::remove(scriptFile);
    return seconds;
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    const vm::EventsFile events = vm::bench::oneHourLog();
    const fs::path file =
        fs::temp_directory_path() / ("vm-events-read-" + std::to_string(::getpid()) + ".json");
    if (auto saved = events.save(file); !saved) {
        std::fprintf(stderr, "could not write the log: %s\n", saved.error().message.c_str());
        return 1;
    }
    std::printf("events.json of one hour: %zu samples, %.1f MB\n", events.samples.size(),
                static_cast<double>(fs::file_size(file)) / 1e6);
    std::vector<double> ours;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        auto loaded = vm::EventsFile::load(file);
        ours.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (!loaded || loaded->samples.size() != events.samples.size()) {
            std::fprintf(stderr, "the log did not read back\n");
            fs::remove(file);
            return 1;
        }
    }
    const double python = pythonMedian(file, runs);
    fs::remove(file);
    if (python <= 0) {
        std::fprintf(stderr, "python3 could not read the log\n");
        return 1;
    }
    const double mine = median(ours);
    std::printf("ours %.1f ms   Python json %.1f ms   (medians of %d)\n", mine * 1e3, python * 1e3,
                runs);
    std::printf("ours/Python %.3f\n", mine / python);
    return 0;
}
