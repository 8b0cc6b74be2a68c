#pragma once

// A PulseAudio server of a test's own, in a runtime folder of its own, for tests that must
// make the sound server go away under running code without taking the shared one with it.
// It has a null sink and a sine source, each the default, as the shared test server does.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "fixtures/temp_dir.h"

namespace vm::testing {

class PrivateSoundServer {
  public:
    PrivateSoundServer() : address_("unix:" + (folder_ / "native").string()) {
        const std::string runtime = folder_.path().string();
        const std::string protocol =
            "module-native-protocol-unix auth-anonymous=1 socket=" + (folder_ / "native").string();
        pid_ = fork();
        if (pid_ == 0) {
            setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
            setenv("HOME", runtime.c_str(), 1);
            unsetenv("PULSE_SERVER");
            execlp("pulseaudio", "pulseaudio", "--daemonize=no", "--exit-idle-time=-1",
                   "--system=false", "--disallow-exit", "-n", "--log-target=stderr",
                   "--log-level=0", ("--load=" + protocol).c_str(),
                   "--load=module-null-sink sink_name=private_null",
                   "--load=module-sine-source source_name=private_mic rate=48000 frequency=440",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        // Ready once it answers (a generous limit guards against a server that never does).
        const std::string probe = "pactl --server=" + address_ + " info >/dev/null 2>&1";
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (pid_ > 0 && std::chrono::steady_clock::now() < end) {
            if (std::system(probe.c_str()) == 0) {
                ready_ = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    ~PrivateSoundServer() { kill(); }
    PrivateSoundServer(const PrivateSoundServer&) = delete;
    PrivateSoundServer& operator=(const PrivateSoundServer&) = delete;

    bool ready() const { return ready_; }
    // What PULSE_SERVER names it by.
    const std::string& address() const { return address_; }

    // Ends the server at once, as a crash would; its clients lose their connections.
    void kill() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }

  private:
    TempDir folder_;
    std::string address_;
    pid_t pid_ = -1;
    bool ready_ = false;
};

}  // namespace vm::testing
