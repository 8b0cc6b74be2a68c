#include <gtest/gtest.h>

#include "capture/key_description.h"
#include "capture/tracker_log.h"

namespace vm {
namespace {

TEST(TrackerLog, ConvertsGlobalPointsToVideoPixels) {
    struct Case {
        const char* name;
        Rect region;
        Size video;
        Point global;
        bool clamped;
        Point expected;
    };
    Rect wide{0, 0, 1000, 500};
    const Case cases[] = {
        {"top-left", {0, 0, 1440, 900}, {2880, 1800}, {0, 900}, true, {0, 0}},
        {"bottom-right", {0, 0, 1440, 900}, {2880, 1800}, {1440, 0}, true, {2880, 1800}},
        {"fitted with bands", wide, {1920, 1200}, {0, 500}, true, {0, 120}},
        {"outside clamps to band edge", wide, {1920, 1200}, {-10, 600}, true, {0, 120}},
        {"outside unclamped", wide, {1920, 1200}, {-10, 600}, false, {-19.2, -72}},
        {"empty region", {0, 0, 0, 10}, {100, 100}, {5, 5}, true, {0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Point p = convertToVideo(c.global, c.region, c.video, c.clamped);
        EXPECT_NEAR(p.x, c.expected.x, 1e-9);
        EXPECT_NEAR(p.y, c.expected.y, 1e-9);
    }
}

TEST(TrackerLog, CollectKeepsTheWindowsAroundTheRecording) {
    double z = 100, d = 10;
    auto samples = collectSamples({{99.7, 1, 1}, {99.4, 2, 2}, {105, 3, 3}, {110.4, 4, 4}}, z, d);
    ASSERT_EQ(samples.size(), 3u);
    EXPECT_EQ(samples[0], (TrackedPoint{0, 1, 1}));
    EXPECT_EQ(samples[2], (TrackedPoint{10, 4, 4}));

    auto clicks = collectClicks({{99.9, 0, 0}, {104, 1, 1}, {110.01, 2, 2}}, z, d);
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_DOUBLE_EQ(clicks[0].t, 4);

    auto keys = collectKeystrokes({{110.4, "A"}, {110.6, "B"}}, z, d);
    ASSERT_TRUE(keys);
    ASSERT_EQ(keys->size(), 1u);
    EXPECT_EQ((*keys)[0].text, "A");
    EXPECT_FALSE(collectKeystrokes({{99, "A"}}, z, d));
}

TEST(TrackerLog, CursorTrackStartsAtZero) {
    auto track = collectCursorTrack({{99, 0}, {103, 1}, {104, 0}, {111, 1}}, 2, 100, 10);
    ASSERT_TRUE(track);
    ASSERT_EQ(track->size(), 3u);
    EXPECT_EQ((*track)[0], (TrackedCursorChange{0, 0}));
    EXPECT_EQ((*track)[1], (TrackedCursorChange{3, 1}));
    EXPECT_FALSE(collectCursorTrack({{99, 0}}, 0, 100, 10));
    EXPECT_FALSE(collectCursorTrack({}, 1, 100, 10));
}

TEST(TrackerLog, CursorHashTellsImagesApart) {
    CursorImage a{2, 1, 0, 0, {0xFF000000u, 0xFFFFFFFFu}};
    CursorImage b = a;
    EXPECT_EQ(cursorHash(a), cursorHash(b));
    b.hotX = 1;
    EXPECT_NE(cursorHash(a), cursorHash(b));
    b = a;
    b.argb[1] = 0xFFFFFFFEu;
    EXPECT_NE(cursorHash(a), cursorHash(b));
}

TEST(KeyDescription, GlyphsThenNameOrCharacters) {
    struct Case {
        const char* name;
        KeyPress key;
        std::optional<std::string> expected;
    };
    auto press = [](bool ctrl, bool alt, bool shift, bool super, std::optional<NamedKey> named,
                    std::string chars) {
        return KeyPress{0, ctrl, alt, shift, super, named, std::move(chars)};
    };
    const Case cases[] = {
        {"shift super a", press(false, false, true, true, {}, "A"), "⇧⌘A"},
        {"ctrl alt left", press(true, true, false, false, NamedKey::left, ""), "⌃⌥←"},
        {"return", press(false, false, false, false, NamedKey::returnKey, "\r"), "return"},
        {"ctrl a", press(true, false, false, false, {}, "a"), "⌃A"},
        {"keypad enter", press(false, false, false, false, NamedKey::enter, ""), "enter"},
        {"page up", press(false, false, false, false, NamedKey::pageUp, ""), "pg↑"},
        {"backspace", press(false, false, false, false, NamedKey::backspace, ""), "delete"},
        {"digit", press(false, false, false, false, {}, "7"), "7"},
        {"modifier alone", press(true, false, false, false, {}, ""), std::nullopt},
        {"control character", press(false, false, false, false, {}, "\x1b"), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(describeKey(c.key), c.expected);
    }
}

}  // namespace
}  // namespace vm
