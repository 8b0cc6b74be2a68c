#pragma once

// An X server of a test's own (Xvfb on a free display number), for tests that must make
// the server go away under running code without taking the shared one with it.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "support/environment_override.h"

namespace vm::testing {

class PrivateXServer {
  public:
    // `screen` as Xvfb takes it: width x height x depth.
    explicit PrivateXServer(const char* screen = "640x480x24") {
        int out[2];
        if (pipe(out) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], STDOUT_FILENO);
            close(out[0]);
            close(out[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", "1", "-noreset", "-screen", "0", screen,
                   "-nolisten", "tcp", "+extension", "Composite", "+extension", "DAMAGE",
                   "+extension", "XFIXES", "+extension", "XInputExtension", "+extension", "RANDR",
                   "+extension", "XTEST", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(out[1]);
        // The server writes its display number, then a line end, once it accepts
        // connections; the pipe stays open until both came, or the server dies of it.
        std::string number;
        char c = 0;
        while (read(out[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(out[0]);
        if (!number.empty() && number.find_first_not_of("0123456789") == std::string::npos)
            display_ = ":" + number;
    }
    ~PrivateXServer() { kill(); }
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;

    // ":N", or empty when the server did not start.
    const std::string& display() const { return display_; }
    // The server's process.
    pid_t pid() const { return pid_; }

    // Ends the server at once; its clients lose their connections.
    void kill() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }

  private:
    pid_t pid_ = -1;
    std::string display_;
};

// Points DISPLAY elsewhere for as long as it lives.
class DisplayOverride : public EnvironmentOverride {
  public:
    explicit DisplayOverride(const std::string& display)
        : EnvironmentOverride("DISPLAY", display) {}
};

}  // namespace vm::testing
