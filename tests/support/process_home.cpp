// Every test process runs in a home of its own: HOME and the XDG data, config, cache and
// state folders point into a fresh folder made before the first test, and removed once the
// tests have run. CTest runs each test as a process of its own, many at once; in the user's home
// they would share (and rewrite) one activity log, one settings file and one recordings
// folder, and a test reading the newest lines of the log could read another's. Tests that
// need a particular folder still set the variable themselves.

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace {

class ProcessHome : public testing::Environment {
  public:
    // Before the first test, while the process is still single-threaded: the environment
    // is not safe to change under running readers.
    void SetUp() override {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "vellomark-home-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            return;
        folder_ = pattern;
        const std::pair<const char*, std::filesystem::path> folders[] = {
            {"HOME", folder_},
            {"XDG_CONFIG_HOME", folder_ / ".config"},
            {"XDG_DATA_HOME", folder_ / ".local" / "share"},
            {"XDG_STATE_HOME", folder_ / ".local" / "state"},
            {"XDG_CACHE_HOME", folder_ / ".cache"},
        };
        for (const auto& [variable, path] : folders)
            setenv(variable, path.c_str(), 1);
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

  private:
    std::filesystem::path folder_;
};

[[maybe_unused]] testing::Environment* const home =
    testing::AddGlobalTestEnvironment(new ProcessHome);

}  // namespace
