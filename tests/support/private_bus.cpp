#include "support/private_bus.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include <systemd/sd-bus.h>

namespace vm::testing {

namespace {

struct BusDeleter {
    void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
};
using BusPtr = std::unique_ptr<sd_bus, BusDeleter>;

BusPtr connect(const std::string& address) {
    sd_bus* bus = nullptr;
    if (sd_bus_new(&bus) < 0)
        return nullptr;
    BusPtr owned(bus);
    if (sd_bus_set_address(bus, address.c_str()) < 0 || sd_bus_set_bus_client(bus, 1) < 0 ||
        sd_bus_start(bus) < 0)
        return nullptr;
    return owned;
}

}  // namespace

PrivateBus::PrivateBus(const std::map<std::string, std::optional<std::string>>& environment) {
    int out[2];
    // Close-on-exec, so no other child keeps the pipe open should the daemon die.
    if (pipe2(out, O_CLOEXEC) != 0)
        return;
    pid_ = fork();
    if (pid_ == 0) {
        // A test that crashes must not leave its daemon behind.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        // Its complaints (an fd limit it may not raise) are no concern of the tests.
        int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, STDERR_FILENO);
        for (const auto& [name, value] : environment) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
        execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", "--print-address=1",
               static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    // The daemon prints its address as one line once it listens.
    char c = 0;
    while (read(out[0], &c, 1) == 1 && c != '\n')
        address_ += c;
    close(out[0]);
}

PrivateBus::~PrivateBus() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
}

bool PrivateBus::announceSleep(bool goingToSleep) {
    BusPtr bus = connect(address_);
    return bus && sd_bus_request_name(bus.get(), "org.freedesktop.login1", 0) >= 0 &&
           sd_bus_emit_signal(bus.get(), "/org/freedesktop/login1",
                              "org.freedesktop.login1.Manager", "PrepareForSleep", "b",
                              int(goingToSleep)) >= 0;
}

BusName::~BusName() {
    if (connection_)
        sd_bus_flush_close_unref(connection_);
}

BusName PrivateBus::own(const std::string& name) {
    BusPtr bus = connect(address_);
    if (!bus || sd_bus_request_name(bus.get(), name.c_str(), 0) < 0)
        return BusName(nullptr);
    return BusName(bus.release());
}

int PrivateBus::clientCount() {
    BusPtr bus = connect(address_);
    if (!bus)
        return -1;
    sd_bus_message* reply = nullptr;
    int r = sd_bus_call_method(bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                               "org.freedesktop.DBus", "ListNames", nullptr, &reply, "");
    char** names = nullptr;
    if (r >= 0)
        r = sd_bus_message_read_strv(reply, &names);
    sd_bus_message_unref(reply);
    if (r < 0)
        return -1;
    // Every connection has one unique name, ":1.N"; the others are well-known names.
    int clients = 0;
    for (char** name = names; name && *name; ++name) {
        clients += (*name)[0] == ':';
        std::free(*name);
    }
    std::free(names);
    return clients - 1;
}

}  // namespace vm::testing
