#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "fixtures/temp_dir.h"
#include "support/environment_override.h"

namespace vm {
namespace {

namespace fs = std::filesystem;

// A Unix socket where a user's own server would listen. It records whether anything
// connected and hangs up on whoever does, so a client that was fooled fails at once.
class DecoyServer {
  public:
    explicit DecoyServer(const fs::path& socketPath) : path_(socketPath) {
        fs::create_directories(path_.parent_path());
        fs::remove(path_);
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path_.c_str());
        listening_ = fd_ >= 0 &&
                     ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                     ::listen(fd_, 16) == 0;
        if (listening_) {
            thread_ = std::thread([this] { serve(); });
        }
    }
    ~DecoyServer() {
        stop_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fs::remove(path_);
    }
    bool listening() const { return listening_; }
    bool touched() const { return touched_; }

  private:
    void serve() {
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 50) > 0) {
                if (int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC); client >= 0) {
                    touched_ = true;
                    ::close(client);
                }
            }
        }
    }

    fs::path path_;
    int fd_ = -1;
    bool listening_ = false;
    std::atomic<bool> stop_{false};
    std::atomic<bool> touched_{false};
    std::thread thread_;
};

// The "export NAME=VALUE" lines the script prints.
std::map<std::string, std::string> exportsOf(const std::string& output) {
    std::map<std::string, std::string> values;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        const std::string prefix = "export ";
        if (line.rfind(prefix, 0) == 0) {
            const auto equals = line.find('=');
            values[line.substr(prefix.size(), equals - prefix.size())] = line.substr(equals + 1);
        }
    }
    return values;
}

// On a desktop the environment names the user's own sound server and display; the test
// services must start and name their own instead, and never talk to the user's.
TEST(TestServices, NeverTouchTheUsersSoundServerOrDisplay) {
    testing::TempDir home;
    const fs::path runtime = home / "run-user";
    DecoyServer sound(runtime / "pulse" / "native");
    // A display number no test service uses (theirs are 100 ... 499).
    const int number = 900 + static_cast<int>(::getpid() % 90);
    DecoyServer display(fs::path("/tmp/.X11-unix") / ("X" + std::to_string(number)));
    ASSERT_TRUE(sound.listening());
    if (!display.listening()) {
        GTEST_SKIP() << "cannot listen in /tmp/.X11-unix";
    }
    testing::EnvironmentOverride runtimeDir("XDG_RUNTIME_DIR", runtime.string());
    testing::EnvironmentOverride displayName("DISPLAY", ":" + std::to_string(number));
    testing::EnvironmentOverride pulseServer("PULSE_SERVER",
                                             "unix:" + (runtime / "pulse" / "native").string());
    ::unsetenv("VELLOMARK_TEST_DISPLAY");

    const std::string command =
        std::string("timeout 120 ") + VELLOMARK_SOURCE_DIR "/scripts/test-services.sh 2>&1";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    ASSERT_TRUE(pipe);
    std::string output;
    std::array<char, 4096> buffer{};
    while (size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe.get())) {
        output.append(buffer.data(), n);
    }
    const int status = ::pclose(pipe.release());
    EXPECT_EQ(status, 0) << output;

    EXPECT_FALSE(sound.touched()) << "the user's sound server was used";
    EXPECT_FALSE(display.touched()) << "the user's display was used";
    const auto exported = exportsOf(output);
    ASSERT_TRUE(exported.count("XDG_RUNTIME_DIR")) << output;
    EXPECT_NE(exported.at("XDG_RUNTIME_DIR"), runtime.string());
    ASSERT_TRUE(exported.count("DISPLAY")) << output;
    EXPECT_NE(exported.at("DISPLAY"), ":" + std::to_string(number));
    EXPECT_TRUE(exported.count("PULSE_SERVER")) << "a PULSE_SERVER of the user's stays in force";
}

}  // namespace
}  // namespace vm
