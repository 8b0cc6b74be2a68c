#include "platform/system/system_info.h"

#include <gtest/gtest.h>
#include <sys/utsname.h>

namespace vm {
namespace {

TEST(SystemInfo, MemoryRoundsToWholeGigabytesHalvesUp) {
    constexpr uint64_t kGiB = 1ull << 30;
    struct Case {
        uint64_t bytes;
        long long gigabytes;
    };
    for (const Case& c : {Case{0, 0}, Case{kGiB / 2 - 1, 0}, Case{kGiB / 2, 1},
                          Case{kGiB * 3 / 2, 2}, Case{kGiB * 16 - 200 * 1024 * 1024, 16}}) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(system_info::memoryGB(c.bytes), c.gigabytes);
    }
}

// The report names the machine it runs on, never a fixed vendor.
TEST(SystemInfo, DescribesThisMachine) {
    utsname names{};
    ASSERT_EQ(::uname(&names), 0);
    EXPECT_EQ(system_info::architecture(), names.machine);
    EXPECT_EQ(system_info::osVersion().rfind(std::string("Linux ") + names.release, 0), 0u);
    EXPECT_FALSE(system_info::hardwareModel().empty());
    EXPECT_GT(system_info::physicalMemoryBytes(), 0u);
}

}  // namespace
}  // namespace vm
