#pragma once

// What the bug report says about the machine. Read from the kernel and /etc; any thread.

#include <cstdint>
#include <string>

namespace vm::system_info {

// The kernel and the distribution: "Linux 6.1.0-18-amd64 (Debian GNU/Linux 12 (bookworm))";
// without /etc/os-release only "Linux 6.1.0-18-amd64".
std::string osVersion();

// The machine's model as its firmware names it ("Standard PC (Q35 + ICH9, 2009)", from DMI or
// the device tree); "Unknown model" when neither says.
std::string hardwareModel();

// The processor architecture the kernel runs on ("x86_64", "aarch64").
std::string architecture();

// Physical memory in bytes; 0 when it cannot be read.
uint64_t physicalMemoryBytes();

// Whether the desktop session is a Wayland one (XDG_SESSION_TYPE, else WAYLAND_DISPLAY),
// where screens cannot be recorded through X11.
bool isWaylandSession();

// Bytes in GiB, rounded to the nearest whole number, halves away from zero.
long long memoryGB(uint64_t bytes);

}  // namespace vm::system_info
