#pragma once

#include <sys/types.h>

#include <string>

namespace vm::testing {

// A private message bus (a dbus-daemon of its own) standing in for the system bus, and a
// peer on it that speaks as logind does. The daemon goes with the value, and with the
// test process should that die first.
class PrivateBus {
  public:
    PrivateBus();
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    // The bus address to connect to; empty when the daemon did not start.
    const std::string& address() const { return address_; }

    // Owns logind's name on the bus and emits its PrepareForSleep(goingToSleep) signal, as
    // logind does before the machine sleeps (true) and after it wakes (false). Returns once
    // the signal is sent; false when the bus refused any step.
    bool announceSleep(bool goingToSleep);

    // How many clients are connected, not counting the connection this call makes; -1
    // when the bus cannot be asked.
    int clientCount();

  private:
    pid_t pid_ = -1;
    std::string address_;
};

// Makes `address` this process's system bus (DBUS_SYSTEM_BUS_ADDRESS) while the value
// lives, and puts back what was there before. Make it before the threads that connect
// start, since the environment is not safe to change under running readers.
class SystemBusAddress {
  public:
    explicit SystemBusAddress(const std::string& address);
    ~SystemBusAddress();
    SystemBusAddress(const SystemBusAddress&) = delete;
    SystemBusAddress& operator=(const SystemBusAddress&) = delete;

  private:
    bool hadValue_ = false;
    std::string previous_;
};

}  // namespace vm::testing
