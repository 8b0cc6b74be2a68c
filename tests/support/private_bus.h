#pragma once

#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <utility>

#include "support/environment_override.h"

struct sd_bus;

namespace vm::testing {

// A name owned on a bus for as long as the value lives.
class BusName {
  public:
    explicit BusName(sd_bus* connection) : connection_(connection) {}
    BusName(BusName&& other) noexcept : connection_(std::exchange(other.connection_, nullptr)) {}
    ~BusName();
    BusName(const BusName&) = delete;
    BusName& operator=(const BusName&) = delete;
    bool owned() const { return connection_ != nullptr; }

  private:
    sd_bus* connection_;
};

// A private message bus (a dbus-daemon of its own) standing in for the system bus, and a
// peer on it that speaks as logind does. The daemon goes with the value, and with the
// test process should that die first.
class PrivateBus {
  public:
    // `environment` changes the daemon's environment (and so that of the services it
    // starts on demand): a value sets the variable, nullopt removes it.
    explicit PrivateBus(const std::map<std::string, std::optional<std::string>>& environment = {});
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    // The bus address to connect to; empty when the daemon did not start.
    const std::string& address() const { return address_; }

    // Owns logind's name on the bus and emits its PrepareForSleep(goingToSleep) signal, as
    // logind does before the machine sleeps (true) and after it wakes (false). Returns once
    // the signal is sent; false when the bus refused any step.
    bool announceSleep(bool goingToSleep);

    // Owns a well-known name (a service such as the notification server) on the bus
    // while the value lives; owned() is false when the bus refused.
    BusName own(const std::string& name);

    // How many clients are connected, not counting the connection this call makes; -1
    // when the bus cannot be asked.
    int clientCount();

  private:
    pid_t pid_ = -1;
    std::string address_;
};

// Makes `address` this process's system bus (DBUS_SYSTEM_BUS_ADDRESS) while it lives.
class SystemBusAddress : public EnvironmentOverride {
  public:
    explicit SystemBusAddress(const std::string& address)
        : EnvironmentOverride("DBUS_SYSTEM_BUS_ADDRESS", address) {}
};

// Makes `address` this process's session bus (DBUS_SESSION_BUS_ADDRESS) while it lives.
class SessionBusAddress : public EnvironmentOverride {
  public:
    explicit SessionBusAddress(const std::string& address)
        : EnvironmentOverride("DBUS_SESSION_BUS_ADDRESS", address) {}
};

}  // namespace vm::testing
