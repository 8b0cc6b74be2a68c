#include <gtest/gtest.h>

#include <limits>

#include "models/duration_text.h"
#include "models/rgb_color.h"
#include "models/unicode_text.h"

namespace vm {
namespace {

std::optional<RgbColor> bytes(int red, int green, int blue) {
    return RgbColor{red / 255.0, green / 255.0, blue / 255.0};
}

TEST(RgbColor, ReadsHexText) {
    struct Case {
        const char* text;
        std::optional<RgbColor> expected;
    };
    const Case cases[] = {
        {"#1a2b3c", bytes(0x1A, 0x2B, 0x3C)},
        {"1A2B3C", bytes(0x1A, 0x2B, 0x3C)},
        {"  #1A2B3C\t", bytes(0x1A, 0x2B, 0x3C)},
        {"\t1a2B3c ", bytes(0x1A, 0x2B, 0x3C)},
        {"\u00A0#1A2B3C\u3000", bytes(0x1A, 0x2B, 0x3C)},
        {"#000000", bytes(0, 0, 0)},
        {"#FFFFFF", bytes(255, 255, 255)},
        {"+ABCDE", bytes(0x0A, 0xBC, 0xDE)},
        {"#+ABCDE", bytes(0x0A, 0xBC, 0xDE)},
        {"-00000", bytes(0, 0, 0)},
        {"-00001", std::nullopt},
        {"#1A2B3C\n", std::nullopt},
        {"\n#1A2B3C", std::nullopt},
        {"##1A2B3C", std::nullopt},
        {"#1A2B3", std::nullopt},
        {"1A2B3C4", std::nullopt},
        {"#GGGGGG", std::nullopt},
        {"", std::nullopt},
        {"#", std::nullopt},
        {"# 1A2B3C", std::nullopt},
        {"1A 2B3C", std::nullopt},
        {"+-1234", std::nullopt},
        {"++1234", std::nullopt},
        {"0x1A2B", std::nullopt},
        {"ÄÖÜ", std::nullopt},  // six bytes, three characters
        {"1A2B3Ä", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(RgbColor::fromHex(c.text), c.expected);
    }
}

TEST(RgbColor, WritesUpperCaseHex) {
    struct Case {
        RgbColor color;
        const char* expected;
    };
    const Case cases[] = {
        {*RgbColor::fromHex("#1a2b3c"), "#1A2B3C"},
        {{0.5, 0.5, 0.5}, "#808080"},
        {{0, 1, 0.25}, "#00FF40"},
        {{127.4 / 255, 127.5 / 255, 127.6 / 255}, "#7F8080"},
        {{-0.5, 1.5, std::numeric_limits<double>::quiet_NaN()}, "#00FF00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(c.color.hexString(), c.expected);
    }
    for (int value : {0, 1, 0x7F, 0x80, 0xFE, 0xFF}) {
        SCOPED_TRACE(value);
        auto color = bytes(value, 255 - value, value / 2);
        EXPECT_EQ(RgbColor::fromHex(color->hexString()), color);
    }
}

TEST(DurationString, MinutesAndTwoDigitSeconds) {
    struct Case {
        double seconds;
        const char* expected;
    };
    const Case cases[] = {
        {0, "0:00"},
        {0.49, "0:00"},
        {0.5, "0:01"},
        {59.49, "0:59"},
        {59.5, "1:00"},
        {61, "1:01"},
        {600, "10:00"},
        {3599.5, "60:00"},
        {3725, "62:05"},
        {-0.4, "0:00"},
        {-61, "0:00"},
        {std::numeric_limits<double>::quiet_NaN(), "0:00"},
        {std::numeric_limits<double>::infinity(), "153722867280912930:07"},
        {1e300, "153722867280912930:07"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(durationString(c.seconds), c.expected);
    }
}

TEST(DurationText, TimeStringCutsToWholeSecondsWithUncappedMinutes) {
    struct Case {
        double seconds;
        const char* expected;
    };
    const Case cases[] = {
        {0, "00:00"},
        {59.9, "00:59"},
        {61, "01:01"},
        {65.9, "01:05"},
        {3600, "60:00"},
        {4509, "75:09"},
        {6005, "100:05"},
        {-3, "00:00"},
        {std::numeric_limits<double>::quiet_NaN(), "00:00"},
        {std::numeric_limits<double>::infinity(), "153722867280912930:07"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(timeString(c.seconds), c.expected);
    }
}

TEST(DurationText, SilenceDurationsShowTenthsUnderAMinuteThenMinutes) {
    struct Case {
        double seconds;
        const char* expected;
    };
    const Case cases[] = {
        {0, "0.0 s"},      {12.34, "12.3 s"},
        {59.94, "59.9 s"}, {60, "1:00"},
        {119.6, "2:00"},   {3725.4, "62:05"},
        {-3, "0.0 s"},     {std::numeric_limits<double>::quiet_NaN(), "0.0 s"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(silenceDurationString(c.seconds), c.expected);
    }
}

TEST(UnicodeText, TrimsOnlyTheChosenSetAndKeepsBrokenText) {
    struct Case {
        const char* text;
        TrimSet set;
        const char* expected;
    };
    const Case cases[] = {
        {" \t a b \t ", TrimSet::horizontalSpace, "a b"},
        {"\n a \n", TrimSet::horizontalSpace, "\n a \n"},
        {"\n a \r\n", TrimSet::whitespaceAndLineBreaks, "a"},
        {"\u2029\u0085a\u2028", TrimSet::whitespaceAndLineBreaks, "a"},
        {"\u2003a\u202F", TrimSet::horizontalSpace, "a"},
        {"   ", TrimSet::horizontalSpace, ""},
        {"a\xC2", TrimSet::horizontalSpace, "a\xC2"},
        {"\xA0 a", TrimSet::horizontalSpace, "\xA0 a"},
        {"\xC0\xA0"
         "a",
         TrimSet::horizontalSpace,
         "\xC0\xA0"
         "a"},  // an overlong space
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(trimmed(c.text, c.set), c.expected);
    }
}

TEST(UnicodeText, DecodesOnlyTheShortestFormOfEachCharacter) {
    struct Case {
        const char* name;
        std::string text;
        std::u32string expected;
    };
    const Case cases[] = {
        {"ascii and the longest forms", "Z\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
         U"Z\u00E9\u20AC\U0001F600"},
        {"the edges of each length", "\xC2\x80\xDF\xBF\xE0\xA0\x80\xF4\x8F\xBF\xBF",
         U"\u0080\u07FF\u0800\U0010FFFF"},
        {"overlong Z", "\xC1\x9A", U"\uFFFD\uFFFD"},
        {"overlong slash in three bytes", "\xE0\x80\xAF", U"\uFFFD\uFFFD\uFFFD"},
        {"overlong in four bytes", "\xF0\x8F\xBF\xBF", U"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"surrogates", "\xED\xA0\x80\xED\xBF\xBF", std::u32string(6, U'\uFFFD')},
        {"past U+10FFFF", "\xF4\x90\x80\x80", std::u32string(4, U'\uFFFD')},
        {"cut short", "a\xE2\x82", U"a\uFFFD\uFFFD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decodeUtf8(c.text), c.expected);
    }
}

}  // namespace
}  // namespace vm
