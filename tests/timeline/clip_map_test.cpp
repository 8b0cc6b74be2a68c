#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "timeline/clip_map.h"

namespace vm {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kNone = kNaN;  // marks an absent result in the tables below

KeptRange range(double start, double end, std::optional<double> speed = std::nullopt) {
    return {Uuid::random(), start, end, speed};
}

struct Span {
    double start = 0;
    double end = 0;
    std::optional<double> speed = std::nullopt;
};

std::vector<KeptRange> ranges(std::initializer_list<Span> spans) {
    std::vector<KeptRange> out;
    for (const Span& s : spans)
        out.push_back(range(s.start, s.end, s.speed));
    return out;
}

void expectTime(std::optional<double> actual, double expected) {
    if (std::isnan(expected)) {
        EXPECT_FALSE(actual.has_value()) << "got " << actual.value_or(0);
    } else {
        ASSERT_TRUE(actual.has_value());
        EXPECT_DOUBLE_EQ(*actual, expected);
    }
}

TEST(KeptRange, EffectiveSpeedIsClampedAndNeverRewritesTheStoredValue) {
    struct Case {
        std::optional<double> speed;
        double effective;
    };
    const Case cases[] = {
        {std::nullopt, 1},
        {1, 1},
        {2, 2},
        {0.25, 0.25},
        {0.1, 0.25},
        {-3, 0.25},
        {0, 0.25},
        {4, 4},
        {10, 4},
        {std::numeric_limits<double>::infinity(), 4},
        {kNaN, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speed ? std::to_string(*c.speed) : "absent");
        KeptRange r = range(0, 8, c.speed);
        EXPECT_EQ(r.effectiveSpeed(), c.effective);
        EXPECT_DOUBLE_EQ(r.outputLength(), 8 / c.effective);
        ClipMap map({r}, 8);
        EXPECT_DOUBLE_EQ(map.outputDuration(), 8 / c.effective);
        EXPECT_EQ(map.ranges()[0].speed.has_value(), c.speed.has_value());
        if (c.speed && !std::isnan(*c.speed)) {
            EXPECT_EQ(*map.ranges()[0].speed, *c.speed);
        }
    }
}

TEST(KeptRange, LengthIsNeverNegative) {
    EXPECT_EQ(range(5, 3).length(), 0);
    EXPECT_EQ(range(5, 3).outputLength(), 0);
    EXPECT_EQ(range(1, 3.5).length(), 2.5);
}

TEST(KeptRange, AbsentSpeedIsNotEqualToSpeedOne) {
    KeptRange a = range(0, 2);
    KeptRange b = a;
    b.speed = 1;
    EXPECT_NE(a, b);
    EXPECT_EQ(a.effectiveSpeed(), b.effectiveSpeed());
}

TEST(ClipMap, ConstructionFiltersSortsAndFallsBack) {
    struct Case {
        const char* name;
        std::vector<KeptRange> given;
        double fullDuration;
        std::vector<std::pair<double, double>> kept;
        std::vector<double> offsets;
        double outputDuration;
        bool disjoint;
    };
    const Case cases[] = {
        {"no ranges, duration 0", {}, 0, {{0, 0.1}}, {0}, 0.1, true},
        {"no ranges, negative duration", {}, -4, {{0, 0.1}}, {0}, 0.1, true},
        {"no ranges, duration not a number", {}, kNaN, {{0, 0.1}}, {0}, 0.1, true},
        {"no ranges, duration 12", {}, 12, {{0, 12}}, {0}, 12, true},
        {"half a millisecond is dropped", ranges({{5, 5.0005}}), 9, {{0, 9}}, {0}, 9, true},
        {"exactly a millisecond is dropped", ranges({{0, 0.001}}), 9, {{0, 9}}, {0}, 9, true},
        {"just over a millisecond is kept",
         ranges({{5, 5.0011}}),
         9,
         {{5, 5.0011}},
         {0},
         0.0011,
         true},
        {"inverted range is dropped", ranges({{3, 1}, {4, 5}}), 9, {{4, 5}}, {0}, 1, true},
        {"bound not a number is dropped",
         ranges({{kNaN, 2}, {1, kNaN}, {4, 5}}),
         9,
         {{4, 5}},
         {0},
         1,
         true},
        {"sorted by start", ranges({{4, 6}, {0, 2}}), 9, {{0, 2}, {4, 6}}, {0, 2}, 4, true},
        {"touching ranges are disjoint",
         ranges({{0, 2}, {2, 4, 2}}),
         9,
         {{0, 2}, {2, 4}},
         {0, 2},
         3,
         true},
        {"overlapping ranges are kept whole",
         ranges({{0, 4}, {2, 6}}),
         9,
         {{0, 4}, {2, 6}},
         {0, 4},
         8,
         false},
        {"speeds 10, 0.1 and absent",
         ranges({{0, 8, 10}, {8, 9, 0.1}, {9, 10}}),
         10,
         {{0, 8}, {8, 9}, {9, 10}},
         {0, 2, 6},
         7,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClipMap map(c.given, c.fullDuration);
        ASSERT_EQ(map.ranges().size(), c.kept.size());
        for (std::size_t i = 0; i < c.kept.size(); ++i) {
            EXPECT_EQ(map.ranges()[i].start, c.kept[i].first);
            EXPECT_EQ(map.ranges()[i].end, c.kept[i].second);
        }
        ASSERT_EQ(map.offsets().size(), c.offsets.size());
        for (std::size_t i = 0; i < c.offsets.size(); ++i) {
            EXPECT_DOUBLE_EQ(map.offsets()[i], c.offsets[i]);
        }
        EXPECT_NEAR(map.outputDuration(), c.outputDuration, 1e-12);
        EXPECT_EQ(map.disjoint(), c.disjoint);
    }
}

TEST(ClipMap, FallbackRangeHasFreshIdentityAndNoSpeed) {
    ClipMap a({}, 3);
    ClipMap b({}, 3);
    EXPECT_NE(a.ranges()[0].id, b.ranges()[0].id);
    EXPECT_FALSE(a.ranges()[0].speed.has_value());
}

TEST(ClipMap, RangesWithEqualStartsKeepTheirGivenOrder) {
    std::vector<KeptRange> given = ranges({{3, 5}, {1, 2}, {3, 4}, {3, 9}});
    ClipMap map(given, 10);
    ASSERT_EQ(map.ranges().size(), 4u);
    EXPECT_EQ(map.ranges()[0].id, given[1].id);
    EXPECT_EQ(map.ranges()[1].id, given[0].id);
    EXPECT_EQ(map.ranges()[2].id, given[2].id);
    EXPECT_EQ(map.ranges()[3].id, given[3].id);
}

struct TimeCase {
    const char* name;
    std::vector<KeptRange> given;
    double in;
    double out;  // kNone: absent
};

TEST(ClipMap, OutputTimeForSource) {
    const TimeCase cases[] = {
        {"whole recording", {}, 5, 5},
        {"end of a touching range belongs to it", ranges({{0, 2}, {2, 4, 2}}), 2, 2},
        {"inside a faster range", ranges({{0, 2}, {2, 4, 2}}), 3, 2.5},
        {"end of the last range is the output duration", ranges({{0, 2}, {2, 4, 2}}), 4, 3},
        {"start of the first range", ranges({{1, 3}}), 1, 0},
        {"before the first range", ranges({{1, 3}}), 0.5, kNone},
        {"in a cut", ranges({{0, 0.5}, {2, 3}}), 1, kNone},
        {"start after a cut", ranges({{0, 0.5}, {2, 3}}), 2, 0.5},
        {"after the last range", ranges({{0, 0.5}, {2, 3}}), 10, kNone},
        {"not a number", ranges({{0, 0.5}, {2, 3}}), kNaN, kNone},
        {"overlap maps to the first occurrence", ranges({{0, 4}, {2, 6}}), 3, 3},
        {"overlap, only in the second range", ranges({{0, 4}, {2, 6}}), 5, 7},
        {"overlap, after the last", ranges({{0, 4}, {2, 6}}), 7, kNone},
        {"overlap, not a number", ranges({{0, 4}, {2, 6}}), kNaN, kNone},
        {"slow range", ranges({{10, 11, 0.5}}), 10.5, 1},
    };
    for (const TimeCase& c : cases) {
        SCOPED_TRACE(c.name);
        ClipMap map(c.given, 12);
        expectTime(map.outputTime(c.in), c.out);
    }
}

TEST(ClipMap, CollapsedOutputTimeForSource) {
    const TimeCase cases[] = {
        {"inside a range", ranges({{0, 0.5}, {2, 3}}), 2.5, 1},
        {"in a cut collapses onto the next range", ranges({{0, 0.5}, {2, 3}}), 1, 0.5},
        {"after the last range", ranges({{0, 0.5}, {2, 3}}), 10, 1.5},
        {"before the first range", ranges({{1, 3}}), 0.5, 0},
        {"not a number", ranges({{1, 3}}), kNaN, 2},
        {"overlap, after the last", ranges({{0, 4}, {2, 6}}), 7, 8},
        {"overlap, inside", ranges({{0, 4}, {2, 6}}), 3, 3},
        {"overlap, in a cut", ranges({{0, 4}, {2, 6}, {8, 9}}), 7, 8},
        {"overlap, before the first", ranges({{1, 4}, {2, 6}}), 0, 0},
    };
    for (const TimeCase& c : cases) {
        SCOPED_TRACE(c.name);
        ClipMap map(c.given, 12);
        EXPECT_DOUBLE_EQ(map.collapsedOutputTime(c.in), c.out);
    }
}

TEST(ClipMap, SourceTimeForOutput) {
    const TimeCase cases[] = {
        {"junction belongs to the earlier range", ranges({{0, 2}, {2, 4, 2}}), 2, 2},
        {"inside a faster range", ranges({{0, 2}, {2, 4, 2}}), 2.5, 3},
        {"junction across a cut", ranges({{0, 0.5}, {2, 3}}), 0.5, 0.5},
        {"just after the junction", ranges({{0, 0.5}, {2, 3}}), 0.75, 2.25},
        {"negative clamps to the first start", ranges({{1, 3}, {5, 6}}), -5, 1},
        {"beyond the end clamps to the last end", ranges({{1, 3}, {5, 6}}), 3 + 10, 6},
        {"not a number counts as 0", ranges({{1, 3}, {5, 6}}), kNaN, 1},
        {"overlap", ranges({{0, 4}, {2, 6}}), 5, 3},
        {"slow range", ranges({{10, 11, 0.5}}), 1, 10.5},
    };
    for (const TimeCase& c : cases) {
        SCOPED_TRACE(c.name);
        ClipMap map(c.given, 12);
        EXPECT_DOUBLE_EQ(map.sourceTime(c.in), c.out);
    }
}

// The disjoint lookup uses a binary search with a boundary rule; on any disjoint map it
// must answer exactly as the plain first-match scan over the ranges does.
TEST(ClipMap, BinarySearchAgreesWithScanOnDisjointMaps) {
    std::mt19937 engine(7);
    std::uniform_real_distribution<double> gap(0, 1);
    std::vector<KeptRange> given;
    double t = 0;
    for (int i = 0; i < 400; ++i) {
        double start = gap(engine) < 0.3 ? t : t + gap(engine);  // some ranges touch
        double end = start + 0.01 + gap(engine) * 3;
        given.push_back(range(start, end, i % 3 == 0 ? std::optional(0.5 + i % 7) : std::nullopt));
        t = end;
    }
    ClipMap map(given, t);
    ASSERT_TRUE(map.disjoint());
    auto scan = [&](double s) -> std::optional<double> {
        for (std::size_t i = 0; i < map.ranges().size(); ++i) {
            const KeptRange& r = map.ranges()[i];
            if (r.start <= s && s <= r.end)
                return map.offsets()[i] + (s - r.start) / r.effectiveSpeed();
        }
        return std::nullopt;
    };
    std::vector<double> probes{-1, t + 1};
    for (const KeptRange& r : map.ranges()) {
        probes.insert(probes.end(), {r.start, r.end, (r.start + r.end) / 2, r.end + 1e-9});
    }
    for (double s : probes) {
        SCOPED_TRACE(s);
        auto expected = scan(s);
        auto actual = map.outputTime(s);
        ASSERT_EQ(actual.has_value(), expected.has_value());
        if (expected) {
            EXPECT_EQ(*actual, *expected);
        }
    }
}

TEST(ClipMap, SourceTimeInvertsOutputTimeInsideRanges) {
    ClipMap map(ranges({{0, 2}, {3, 5, 2}, {6, 7, 0.5}, {7, 9, 4}}), 10);
    for (double s : {0.0, 1.0, 2.0, 3.5, 4.0, 5.0, 6.25, 7.0, 7.5, 9.0}) {
        SCOPED_TRACE(s);
        auto output = map.outputTime(s);
        ASSERT_TRUE(output.has_value());
        EXPECT_NEAR(map.sourceTime(*output), s, 1e-12);
    }
}

}  // namespace
}  // namespace vm
