// Test programs end as the application does (see platform/system/process_end.h): Qt
// Multimedia's sound engine races its own loop thread in its exit handler, and a test
// program that had played sound crashed after its tests had passed, about one run in fifty.
// Once gtest has printed its results, an exit handler registered then (the last, so it runs
// first) ends the process with gtest's verdict before the libraries' handlers run. Not built
// under a sanitizer, whose leak check runs from the exit handlers.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace {

class EndAfterResults : public testing::EmptyTestEventListener {
    void OnTestProgramEnd(const testing::UnitTest&) override {
        std::atexit([] {
            std::fflush(nullptr);
            std::_Exit(testing::UnitTest::GetInstance()->Passed() ? 0 : 1);
        });
    }
};

[[maybe_unused]] const bool installed = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new EndAfterResults);
    return true;
}();

}  // namespace
