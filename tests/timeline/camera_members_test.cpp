#include <gtest/gtest.h>

#include <random>

#include "timeline/camera_members.h"

namespace vm::camera_path {
namespace {

// The rule the chooser keeps, scanned directly over the group for every query.
MemberChooser::Choice scanChoice(const std::vector<Member>& members, const Group& group,
                                 double out) {
    const Member* best = nullptr;
    double scale = 0;
    for (std::size_t i = group.first; i < group.first + group.count; ++i) {
        const Member& m = members[i];
        if (!(m.start < out && out <= m.end))
            continue;
        scale = std::max(scale, m.segment->scale);
        auto key = [](const Member& x) {
            return std::tie(x.start, x.end, x.segment->scale, x.idText);
        };
        if (best == nullptr || key(*best) < key(m))
            best = &m;
    }
    if (best != nullptr)
        return {best, scale};
    for (std::size_t i = group.first; i < group.first + group.count; ++i) {
        const Member& m = members[i];
        if (!(m.end < out))
            continue;
        auto key = [](const Member& x) { return std::tie(x.end, x.start, x.idText); };
        if (best == nullptr || key(*best) < key(m))
            best = &m;
    }
    if (best == nullptr)
        best = &members[group.first];
    return {best, best->segment->scale};
}

TEST(MemberChooser, AgreesWithAScanOfTheGroupAtEveryFrame) {
    std::mt19937 rng(17);
    std::uniform_real_distribution<double> unit(0, 1);
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        // Coarse values make equal starts, ends and scales common, so the tie rules matter.
        std::vector<ZoomSegment> segments;
        const int count = 1 + static_cast<int>(unit(rng) * 25);
        for (int i = 0; i < count; ++i) {
            const double start = std::floor(unit(rng) * 40) / 2;
            const double end = start + 0.5 + std::floor(unit(rng) * 8) / 2;
            const double scale = 1.5 + std::floor(unit(rng) * 3) / 2;
            ZoomSegment segment{Uuid::random(), start, end, scale, {}, {}};
            segments.push_back(segment);
            if (unit(rng) < 0.2)
                segments.push_back(segment);  // same identifier twice
        }
        const OutputClock clock(std::nullopt, 30);
        const auto members = makeMembers(segments, clock, CameraMotion::standard);
        const auto groups = makeGroups(members, CameraMotion::standard.groupGap);
        MemberChooser chooser(members);
        for (const auto& group : groups) {
            chooser.enterGroup(group);
            for (double out = group.start + 1.0 / 60; out <= group.end; out += 1.0 / 60) {
                const auto fast = chooser.choose(out);
                const auto scan = scanChoice(members, group, out);
                ASSERT_EQ(fast.member, scan.member) << "at " << out;
                ASSERT_EQ(fast.scale, scan.scale) << "at " << out;
            }
        }
    }
}

TEST(CameraMembers, MembersAreOrderedAndGroupedInOutputTime) {
    // Clips 0...4 and 6...12 (at speed 2): a zoom inside the cut is dropped, one in the second
    // clip is placed at its output time, its lead time stopped at the clip's output start.
    const std::vector<KeptRange> ranges{{Uuid::random(), 0, 4, {}}, {Uuid::random(), 6, 12, 2.0}};
    const OutputClock clock(ranges, 12);
    const std::vector<ZoomSegment> segments{{Uuid::random(), 8, 10, 2, {}, {}},
                                            {Uuid::random(), 4.5, 5.5, 2, {}, {}},
                                            {Uuid::random(), 1, 3, 1.5, {}, {}},
                                            {Uuid::random(), 6.2, 7, 1.001, {}, {}}};
    const auto members = makeMembers(segments, clock, CameraMotion::standard);
    ASSERT_EQ(members.size(), 2u);
    EXPECT_EQ(members[0].segment, &segments[2]);
    EXPECT_DOUBLE_EQ(members[0].start, 0.75);
    EXPECT_DOUBLE_EQ(members[0].end, 3);
    EXPECT_EQ(members[1].segment, &segments[0]);
    EXPECT_DOUBLE_EQ(members[1].start, 4.75);  // output 5 - 0.25; the stretch starts at 4
    EXPECT_DOUBLE_EQ(members[1].end, 6);
    const auto groups = makeGroups(members, 2.5);
    ASSERT_EQ(groups.size(), 1u);  // 4.75 - 3 < 2.5
    EXPECT_EQ(groups[0].count, 2u);
    EXPECT_EQ(makeGroups(members, 1.75).size(), 2u);
    EXPECT_EQ(makeGroups(members, 1.76).size(), 1u);
}

}  // namespace
}  // namespace vm::camera_path
