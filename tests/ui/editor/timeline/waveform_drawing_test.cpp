#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "ui/editor/timeline/waveform_drawing.h"

namespace vm {
namespace {

TEST(WaveformDrawing, CutMarksMergeWhenLessThanAPointApart) {
    using Runs = std::vector<std::pair<double, double>>;
    struct Case {
        const char* name;
        Runs spans;
        Runs runs;
    };
    const Case cases[] = {
        {"none", {}, {}},
        {"apart", {{10, 12}, {20, 21.5}}, {{10, 12}, {20, 21.5}}},
        {"unsorted and reversed", {{21.5, 20}, {10, 12}}, {{10, 12}, {20, 21.5}}},
        {"closer than a point", {{10, 12}, {12.9, 14}}, {{10, 14}}},
        {"exactly a point apart", {{10, 12}, {13, 14}}, {{10, 12}, {13, 14}}},
        {"overlapping and inside", {{10, 20}, {12, 13}, {19, 25}}, {{10, 25}}},
        {"a chain", {{0, 1.5}, {2, 3.5}, {4, 5.5}, {9, 10.5}}, {{0, 5.5}, {9, 10.5}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(mergedRuns(c.spans, 1.0), c.runs);
    }
}

}  // namespace
}  // namespace vm
