#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "base/file_io.h"
#include "models/events_file.h"
#include "models/events_json_reader.h"
#include "support/special_files.h"
#include "temp_folder.h"

namespace vm {
namespace {

namespace fs = std::filesystem;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

EventsFile fullLog() {
    EventsFile events;
    events.meta = {2880, 1800, 2, 12.5, Date{756000000.25}, 0.125};
    events.samples = {{0, 10, 20}, {0.0083, 11.5, 20.25}, {12.5, 2879, 1799}};
    events.clicks = {{1.5, 100, 200}};
    events.cursorShapes = std::vector<CursorShape>{{"cursors/0.png", 64, 64, 32, 32, 4, 5.5}};
    events.cursorTrack = std::vector<CursorSample>{{0, 0}};
    events.keystrokes = std::vector<KeyEvent>{{2.25, "⌘⇧/"}};
    return events;
}

EventsFile importedLog() {
    EventsFile events;
    events.meta = {1920, 1080, 1, 3, Date{0}, std::nullopt};
    return events;
}

TEST(EventsFile, RoundTripsCompactAndLeavesOutAbsentMembers) {
    struct Case {
        const char* name;
        EventsFile events;
        std::vector<const char*> present;
        std::vector<const char*> absent;
    };
    const Case cases[] = {
        {"full",
         fullLog(),
         {"\"cameraDelay\"", "\"cursorShapes\"", "\"cursorTrack\"", R"("⌘⇧\/")"},
         {}},
        {"imported",
         importedLog(),
         {R"("samples":[])", R"("clicks":[])", "\"scale\":1"},
         {"cameraDelay", "cursorShapes", "cursorTrack", "keystrokes", "null"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = c.events.toJson();
        EXPECT_EQ(text.find_first_of(" \n\t"), std::string::npos) << text;
        for (const char* piece : c.present)
            EXPECT_NE(text.find(piece), std::string::npos) << piece << " in " << text;
        for (const char* piece : c.absent)
            EXPECT_EQ(text.find(piece), std::string::npos) << piece << " in " << text;
        auto back = EventsFile::fromJson(text);
        ASSERT_TRUE(back.ok()) << back.error().message;
        EXPECT_EQ(*back, c.events);
    }
}

TEST(EventsFile, ReadsWhatTheCoderConventionsAllow) {
    const std::string meta =
        R"("meta":{"pixelWidth":1920,"pixelHeight":1080,"scale":2,"duration":3,"createdAt":0})";
    struct Case {
        const char* name;
        std::string text;
        void (*check)(const EventsFile&);
    };
    const Case cases[] = {
        {"no camera delay", "{" + meta + R"(,"samples":[],"clicks":[]})",
         [](const EventsFile& e) { EXPECT_FALSE(e.meta.cameraDelay.has_value()); }},
        {"null keystrokes", "{" + meta + R"(,"samples":[],"clicks":[],"keystrokes":null})",
         [](const EventsFile& e) { EXPECT_FALSE(e.keystrokes.has_value()); }},
        {"unknown members",
         "{" + meta + R"(,"samples":[{"t":1,"x":2,"y":3,"p":9}],"clicks":[],"extra":[1,{}]})",
         [](const EventsFile& e) {
             EXPECT_EQ(e.samples, (std::vector<MouseSample>{{1, 2, 3}}));
         }},
        {"whole numbers", "{" + meta + R"(,"samples":[],"clicks":[]})",
         [](const EventsFile& e) {
             EXPECT_EQ(e.meta.pixelWidth, 1920);
             EXPECT_EQ(e.meta.duration, 3.0);
             EXPECT_EQ(e.meta.createdAt.unixTime(), 978307200.0);
         }},
        {"whole number written with a fraction",
         R"({"meta":{"pixelWidth":1920.0,"pixelHeight":1080,"scale":1,"duration":1,"createdAt":0},)"
         R"("samples":[],"clicks":[]})",
         [](const EventsFile& e) { EXPECT_EQ(e.meta.pixelWidth, 1920); }},
        {"members in any order", R"({"clicks":[],"samples":[{"y":3,"x":2,"t":1}],)" + meta + "}",
         [](const EventsFile& e) {
             EXPECT_EQ(e.samples, (std::vector<MouseSample>{{1, 2, 3}}));
         }},
        {"escaped solidus",
         "{" + meta + R"(,"samples":[],"clicks":[],"keystrokes":[{"t":0,"text":"\/"}]})",
         [](const EventsFile& e) { EXPECT_EQ(e.keystrokes->at(0).text, "/"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto events = EventsFile::fromJson(c.text);
        ASSERT_TRUE(events.ok()) << events.error().message;
        c.check(*events);
    }
}

using EventsFileOnDisk = testing::TempFolderTest;

TEST_F(EventsFileOnDisk, DamagedLogIsAClearErrorAndStaysUntouched) {
    const std::string valid = fullLog().toJson();
    const std::string meta =
        R"("meta":{"pixelWidth":1920,"pixelHeight":1080,"scale":1,"duration":1,"createdAt":0})";
    struct Case {
        const char* name;
        std::string bytes;
        const char* mentions;  // part of the error message that says what is wrong
    };
    const Case cases[] = {
        {"empty", "", "format"},
        {"truncated", valid.substr(0, valid.size() / 2), "format"},
        {"last brace missing", valid.substr(0, valid.size() - 1), "format"},
        {"garbage", "\x89PNG\r\n\x1a\n\0\0", "format"},
        {"invalid UTF-8", "{\"meta\":\"\xff\xfe\"}", "format"},
        {"array at the root", "[]", "expected an object"},
        {"null at the root", "null", "expected an object"},
        {"no meta", R"({"samples":[],"clicks":[]})", "meta"},
        {"meta null", R"({"meta":null,"samples":[],"clicks":[]})", "meta"},
        {"capitalised samples", "{" + meta + R"(,"Samples":[],"clicks":[]})", "samples"},
        {"fractional width",
         R"({"meta":{"pixelWidth":1920.5,"pixelHeight":1080,"scale":1,"duration":1,)"
         R"("createdAt":0},"samples":[],"clicks":[]})",
         "meta.pixelWidth"},
        {"width as text",
         R"({"meta":{"pixelWidth":"1920","pixelHeight":1080,"scale":1,"duration":1,)"
         R"("createdAt":0},"samples":[],"clicks":[]})",
         "meta.pixelWidth"},
        {"width beyond 64 bits",
         R"({"meta":{"pixelWidth":1e20,"pixelHeight":1080,"scale":1,"duration":1,)"
         R"("createdAt":0},"samples":[],"clicks":[]})",
         "meta.pixelWidth"},
        {"samples not a list", "{" + meta + R"(,"samples":{},"clicks":[]})", "samples"},
        {"sample without y", "{" + meta + R"(,"samples":[{"t":0,"x":1}],"clicks":[]})",
         "samples[0].y"},
        {"sample x as text", "{" + meta + R"(,"samples":[{"t":0,"x":"1","y":1}],"clicks":[]})",
         "samples[0].x"},
        {"click as number", "{" + meta + R"(,"samples":[],"clicks":[1]})", "clicks[0]"},
        {"fractional shape index",
         "{" + meta + R"(,"samples":[],"clicks":[],"cursorTrack":[{"t":0,"shape":1.5}]})",
         "cursorTrack[0].shape"},
        {"key text as number",
         "{" + meta + R"(,"samples":[],"clicks":[],"keystrokes":[{"t":0,"text":7}]})",
         "keystrokes[0].text"},
        {"shape without file",
         "{" + meta +
             R"(,"samples":[],"clicks":[],"cursorShapes":[{"pxW":1,"pxH":1,)"
             R"("ptW":1,"ptH":1,"hotX":0,"hotY":0}]})",
         "cursorShapes[0].file"},
    };
    const fs::path file = folder_ / EventsFile::kFileName;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(writeFileAtomically(file, c.bytes).ok());
        const auto writtenAt = fs::last_write_time(file);
        auto events = EventsFile::load(file);
        ASSERT_FALSE(events.ok());
        EXPECT_EQ(events.error().code, json::kDecodeErrorCode);
        EXPECT_NE(events.error().message.find(c.mentions), std::string::npos)
            << events.error().message;
        EXPECT_EQ(readFile(file).value(), c.bytes);
        EXPECT_EQ(fs::last_write_time(file), writtenAt);
    }
}

TEST(EventsFile, NestingPastTheCodersLimitIsRefusedByBothReaders) {
    const std::string head =
        R"({"meta":{"pixelWidth":8,"pixelHeight":6,"scale":1,"duration":2,"createdAt":0},)"
        R"("samples":[],"clicks":[],"unknown":)";
    auto nested = [&](size_t arrays) {
        return head + std::string(arrays, '[') + std::string(arrays, ']') + "}";
    };
    // Within the limit the quick reader takes an unknown member as it is.
    EXPECT_TRUE(decodeEventsQuickly(nested(json::kMaxDepth - 1)));
    for (size_t arrays : {size_t{json::kMaxDepth}, size_t{10'000'000}}) {
        SCOPED_TRACE(arrays);
        EXPECT_FALSE(decodeEventsQuickly(nested(arrays)));
        auto events = EventsFile::fromJson(nested(arrays));
        EXPECT_FALSE(events);
        if (!events) {
            EXPECT_EQ(events.error().code, json::kDecodeErrorCode);
            EXPECT_NE(events.error().message.find("levels deep"), std::string::npos)
                << events.error().message;
        }
    }
}

TEST_F(EventsFileOnDisk, MissingLogIsAReadError) {
    auto events = EventsFile::load(folder_ / EventsFile::kFileName);
    ASSERT_FALSE(events.ok());
    EXPECT_EQ(events.error().code, kFileReadErrorCode);
    EXPECT_NE(events.error().message.find("events.json"), std::string::npos);
}

TEST_F(EventsFileOnDisk, SpecialFilesAndOverlongLogsAreRefusedAtOnce) {
    using namespace std::chrono_literals;
    const fs::path file = folder_ / EventsFile::kFileName;
    for (const auto& c : testing::specialFileCases()) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(testing::makeSpecialFile(file, c.kind));
        EXPECT_TRUE(testing::returnsWithin(
            10s,
            [&] {
                auto events = EventsFile::load(file);
                ASSERT_FALSE(events.ok());
                EXPECT_EQ(events.error().code, kFileReadErrorCode);
                EXPECT_NE(events.error().message.find(c.mentions), std::string::npos);
                auto meta = EventsFile::loadMeta(file);
                ASSERT_FALSE(meta.ok());
                EXPECT_NE(meta.error().message.find(c.mentions), std::string::npos);
            },
            {file}));
    }
    // A log longer than any of ours is refused before a byte of it is held; its start
    // still gives the meta. (The file is sparse: it takes no room on the disk.)
    fs::remove_all(file);
    ASSERT_TRUE(writeFileAtomically(file, importedLog().toJson()));
    fs::resize_file(file, EventsFile::kMaxFileBytes + 1);
    auto events = EventsFile::load(file);
    ASSERT_FALSE(events.ok());
    EXPECT_NE(events.error().message.find("larger than 1 GB"), std::string::npos)
        << events.error().message;
    auto meta = EventsFile::loadMeta(file);
    ASSERT_TRUE(meta.ok()) << meta.error().message;
    EXPECT_EQ(*meta, importedLog().meta);
}

TEST_F(EventsFileOnDisk, TheMetaAloneIsReadFromTheStartOfTheLog) {
    const std::string ours = fullLog().toJson();
    const std::string meta =
        R"("meta":{"pixelWidth":1920,"pixelHeight":1080,"scale":1,"duration":3,"createdAt":0})";
    struct Case {
        const char* name;
        std::string bytes;
        std::optional<SessionMeta> expected;  // nothing: an error
    };
    const Case cases[] = {
        {"a log of ours", ours, fullLog().meta},
        {"cut short after the meta", ours.substr(0, ours.find("\"samples\"") + 30), fullLog().meta},
        {"damaged after the meta", "{" + meta + R"(,"samples":[{"t":"x"}],"clicks":5})",
         importedLog().meta},
        {"meta last, after strings with braces, quotes and escapes",
         R"( { "samples" : [ {"t":0,"x":1,"y":2} ], "note" : "}{\"]\\", )"
         R"("nested":{"meta":{"pixelWidth":1}}, )" +
             meta + " } ",
         importedLog().meta},
        {"meta only inside another member", R"({"other":{)" + meta + "}}", std::nullopt},
        {"meta no object", R"({"meta":5,"samples":[]})", std::nullopt},
        {"meta cut short", ours.substr(0, 30), std::nullopt},
        {"no object", "[" + ours + "]", std::nullopt},
        {"empty", "", std::nullopt},
        {"meta longer than any of ours",
         R"({"meta":{"pixelWidth":1920,"pixelHeight":1080,"scale":1,"duration":3,"createdAt":0,)"
         R"("padding":")" +
             std::string(EventsMetaScanner::kMaxMetaBytes, 'x') + "\"}}",
         std::nullopt},
    };
    const fs::path file = folder_ / EventsFile::kFileName;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(writeFileAtomically(file, c.bytes));
        auto read = EventsFile::loadMeta(file);
        if (!c.expected) {
            EXPECT_FALSE(read.ok());
            continue;
        }
        ASSERT_TRUE(read.ok()) << read.error().message;
        EXPECT_EQ(*read, *c.expected);
    }
    // However the text arrives in pieces, the same meta comes out.
    for (std::size_t size : {1, 2, 7, 64}) {
        SCOPED_TRACE(size);
        EventsMetaScanner scanner;
        for (std::size_t at = 0; at < ours.size() && scanner.feed(ours.substr(at, size));
             at += size) {
        }
        ASSERT_TRUE(scanner.text());
        EXPECT_EQ(json::decodeDocument<SessionMeta>(*scanner.text()).value(), fullLog().meta);
    }
}

TEST_F(EventsFileOnDisk, SaveReplacesTheWholeFileAndLoadsBack) {
    const fs::path file = folder_ / EventsFile::kFileName;
    ASSERT_TRUE(writeFileAtomically(file, std::string(100000, 'x')).ok());
    ASSERT_TRUE(importedLog().save(file).ok());
    EXPECT_EQ(readFile(file).value(), importedLog().toJson());
    auto events = EventsFile::load(file);
    ASSERT_TRUE(events.ok()) << events.error().message;
    EXPECT_EQ(*events, importedLog());
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1);
}

TEST_F(EventsFileOnDisk, NonFiniteNumbersAreMendedSoTheLogIsAlwaysWritten) {
    struct Case {
        const char* name;
        void (*spoil)(EventsFile&);
        void (*check)(const EventsFile&);
    };
    const Case cases[] = {
        {"sample x not a number", [](EventsFile& e) { e.samples[1].x = kNaN; },
         [](const EventsFile& e) {
             EXPECT_EQ(e.samples, (std::vector<MouseSample>{{0, 10, 20}, {12.5, 2879, 1799}}));
         }},
        {"sample time infinite", [](EventsFile& e) { e.samples[0].t = kInf; },
         [](const EventsFile& e) { EXPECT_EQ(e.samples.size(), 2u); }},
        {"click y not a number", [](EventsFile& e) { e.clicks[0].y = kNaN; },
         [](const EventsFile& e) { EXPECT_TRUE(e.clicks.empty()); }},
        {"keystroke time infinite", [](EventsFile& e) { e.keystrokes->at(0).t = -kInf; },
         [](const EventsFile& e) { EXPECT_TRUE(e.keystrokes->empty()); }},
        {"cursor track time not a number", [](EventsFile& e) { e.cursorTrack->at(0).t = kNaN; },
         [](const EventsFile& e) { EXPECT_TRUE(e.cursorTrack->empty()); }},
        {"cursor shape hot spot not a number",
         [](EventsFile& e) { e.cursorShapes->at(0).hotX = kNaN; },
         [](const EventsFile& e) {
             ASSERT_EQ(e.cursorShapes->size(), 1u);
             EXPECT_EQ(e.cursorShapes->at(0).hotX, 0);
             EXPECT_EQ(e.cursorShapes->at(0).hotY, 5.5);
         }},
        {"scale not a number", [](EventsFile& e) { e.meta.scale = kNaN; },
         [](const EventsFile& e) { EXPECT_EQ(e.meta.scale, 1); }},
        {"duration infinite", [](EventsFile& e) { e.meta.duration = kInf; },
         [](const EventsFile& e) { EXPECT_EQ(e.meta.duration, 12.5); }},
        {"duration not a number, no events",
         [](EventsFile& e) {
             e = importedLog();
             e.meta.duration = kNaN;
         },
         [](const EventsFile& e) { EXPECT_EQ(e.meta.duration, 0); }},
        {"camera delay infinite", [](EventsFile& e) { e.meta.cameraDelay = kInf; },
         [](const EventsFile& e) { EXPECT_FALSE(e.meta.cameraDelay.has_value()); }},
        {"date not a number", [](EventsFile& e) { e.meta.createdAt = Date{kNaN}; },
         [](const EventsFile& e) { EXPECT_EQ(e.meta.createdAt.sinceReferenceDate, 0); }},
    };
    const fs::path file = folder_ / EventsFile::kFileName;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EventsFile events = fullLog();
        c.spoil(events);
        ASSERT_TRUE(events.save(file).ok());
        auto back = EventsFile::load(file);
        ASSERT_TRUE(back.ok()) << back.error().message;
        c.check(*back);
    }
}

TEST(EventsFile, QuickReaderAgreesWithTheCoder) {
    const std::string meta =
        R"("meta":{"pixelWidth":8,"pixelHeight":6,"scale":1,"duration":2,"createdAt":0})";
    struct Case {
        const char* name;
        std::string text;
        bool quick;  // whether the quick reader takes it on itself
    };
    const Case cases[] = {
        {"our own output", fullLog().toJson(), true},
        {"indented", json::parse(fullLog().toJson()).dump(2), true},
        {"members and fields in any order",
         R"({"clicks":[{"y":1,"t":2,"x":3}],"samples":[{"x":0.5,"y":-0.25,"t":1e-3}],)" + meta +
             "}",
         true},
        {"number forms",
         "{" + meta +
             R"(,"clicks":[],"samples":[{"t":-0,"x":1E2,"y":12345678901234567890},)"
             R"({"t":-0.0,"x":2.5e+1,"y":9007199254740993}]})",
         true},
        {"empty lists", "{" + meta + R"(,"samples":[ ],"clicks":[]})", true},
        {"strings holding brackets",
         "{" + meta + R"(,"samples":[],"clicks":[],"keystrokes":[{"t":0,"text":"\"}]"}]})", true},
        {"unknown member in a sample",
         "{" + meta + R"(,"samples":[{"t":0,"x":1,"y":2,"p":[3]}],"clicks":[]})", false},
        {"samples twice",
         "{" + meta + R"(,"samples":[{"t":0,"x":1,"y":2}],"clicks":[],"samples":[]})", false},
        {"escaped member name", "{" + meta + R"(,"sampl\u0065s":[],"clicks":[]})", false},
        {"null sample field", "{" + meta + R"(,"samples":[{"t":0,"x":1,"y":null}],"clicks":[]})",
         false},
        {"leading zero", "{" + meta + R"(,"samples":[{"t":01,"x":1,"y":2}],"clicks":[]})", false},
        {"bare fraction", "{" + meta + R"(,"samples":[{"t":.5,"x":1,"y":2}],"clicks":[]})", false},
        {"plus sign", "{" + meta + R"(,"samples":[{"t":+1,"x":1,"y":2}],"clicks":[]})", false},
        {"huge exponent", "{" + meta + R"(,"samples":[{"t":1e400,"x":1,"y":2}],"clicks":[]})",
         false},
        {"trailing comma", "{" + meta + R"(,"samples":[{"t":1,"x":1,"y":2},],"clicks":[]})", false},
        {"text after the object", "{" + meta + R"(,"samples":[],"clicks":[]} x)", false},
        {"unclosed string elsewhere", "{" + meta + R"(,"samples":[],"clicks":[],"k":"abc})", false},
        {"mismatched brackets elsewhere", "{" + meta + R"(,"samples":[],"clicks":[],"k":[1}})",
         false},
        {"missing meta", R"({"samples":[],"clicks":[]})", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decodeEventsQuickly(c.text).has_value(), c.quick);
        auto both = EventsFile::fromJson(c.text);
        auto coder = json::decodeDocument<EventsFile>(c.text);
        ASSERT_EQ(both.ok(), coder.ok());
        if (coder.ok()) {
            EXPECT_EQ(*both, *coder);
            for (std::size_t i = 0; i < coder->samples.size(); ++i) {
                EXPECT_EQ(std::signbit(both->samples[i].t), std::signbit(coder->samples[i].t));
            }
        } else {
            EXPECT_EQ(both.error().message, coder.error().message);
        }
    }
}

TEST(EventsFile, QuickReaderReadsEveryNumberToTheSameDouble) {
    // Numbers the one-pass reading must round exactly as the coder does: halfway cases
    // between two doubles, mantissas past 2^53 and past 19 digits, long fractions,
    // exponents, and the ends of the range.
    std::vector<std::string> numbers = {
        "0.1",
        "9007199254740993",
        "9007199254740995",
        "18446744073709551615",
        "18446744073709551616",
        "12345678901234567890123",
        "1.00000000000000011102230246251565404236316680908203125",
        "1.0000000000000001110223024625156540423631668090820312",
        "1.0000000000000001110223024625156540423631668090820313",
        "0.000000000000000000000000000001234",
        "123456789012345678e-5",
        "1234.5583333333333",
        "0.008333333333333333",
        "2.2250738585072014e-308",
        "4.9e-324",
        "1.7976931348623157e308",
        "1e22",
        "1e23",
        "8.41e21",
        "5e-324",
        "3.0517578125e-05",
        "7.2057594037927933e16",
    };
    // And what the writer makes of values over many magnitudes, written shortest and with
    // 17 and 19 significant digits.
    std::mt19937_64 random(26);
    std::uniform_real_distribution<double> mantissa(1, 10);
    std::uniform_int_distribution<int> exponent(-12, 12);
    for (int i = 0; i < 20000; ++i) {
        const double value = mantissa(random) * std::pow(10.0, exponent(random));
        char text[64];
        numbers.emplace_back(text, std::to_chars(text, text + sizeof text, value).ptr);
        std::snprintf(text, sizeof text, i % 2 ? "%.17g" : "%.19g", value);
        numbers.emplace_back(text);
    }
    std::string samples;
    for (const std::string& number : numbers) {
        samples += (samples.empty() ? "" : ",") +
                   ("{\"t\":" + number + ",\"x\":-" + number + ",\"y\":" + number + "}");
    }
    const std::string text =
        R"({"meta":{"pixelWidth":8,"pixelHeight":6,"scale":1,"duration":2,"createdAt":0},)"
        R"("clicks":[],"samples":[)" +
        samples + "]}";
    auto quick = decodeEventsQuickly(text);
    auto coder = json::decodeDocument<EventsFile>(text);
    ASSERT_TRUE(quick);
    ASSERT_TRUE(coder.ok());
    ASSERT_EQ(quick->samples.size(), numbers.size());
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        SCOPED_TRACE(numbers[i]);
        const MouseSample& a = quick->samples[i];
        const MouseSample& b = coder->samples[i];
        EXPECT_EQ(std::bit_cast<std::uint64_t>(a.t), std::bit_cast<std::uint64_t>(b.t));
        EXPECT_EQ(std::bit_cast<std::uint64_t>(a.x), std::bit_cast<std::uint64_t>(b.x));
    }
}

TEST(EventsFile, QuickReaderAgreesWithTheCoderOnEveryCutAndChangedByte) {
    const std::string valid = fullLog().toJson();
    auto expectAgreement = [](const std::string& text) {
        auto both = EventsFile::fromJson(text);
        auto coder = json::decodeDocument<EventsFile>(text);
        ASSERT_EQ(both.ok(), coder.ok()) << text;
        if (coder.ok()) {
            EXPECT_EQ(*both, *coder) << text;
        }
    };
    for (std::size_t length = 0; length < valid.size(); ++length) {
        expectAgreement(valid.substr(0, length));
    }
    for (std::size_t at = 0; at < valid.size(); ++at) {
        for (char replacement :
             {'"', '{', '}', '[', ']', ',', ':', '\\', '0', '-', 'e', ' ', 'x'}) {
            std::string changed = valid;
            changed[at] = replacement;
            expectAgreement(changed);
        }
    }
}

TEST(EventsFile, DirectWriterAgreesWithTheCoder) {
    EventsFile spoiled = fullLog();
    spoiled.samples[1].y = kNaN;
    spoiled.clicks.push_back({kInf, 1, 1});
    spoiled.meta.duration = kNaN;
    for (const EventsFile& events : {fullLog(), importedLog(), spoiled}) {
        EXPECT_EQ(json::parse(events.toJson()),
                  json::parse(json::serialize(json::encodeValue(events))));
    }
}

TEST(EventsFile, RecordsCodeOnTheirOwn) {
    auto meta = json::decodeDocument<SessionMeta>(
        R"({"pixelWidth":640,"pixelHeight":480,"scale":1,"duration":2.5,"createdAt":-1,"cameraDelay":0.5})");
    ASSERT_TRUE(meta.ok()) << meta.error().message;
    EXPECT_EQ(*meta, (SessionMeta{640, 480, 1, 2.5, Date{-1}, 0.5}));
    auto sample = json::encodeDocument(MouseSample{1, kNaN, 2});
    EXPECT_FALSE(sample.ok());
}

TEST(EventsFile, ALogIsTrimmedToAMovieItRunsFarPast) {
    struct Case {
        const char* name;
        double logDuration;
        double movieDuration;
        double duration;    // the log's duration after
        size_t samples;     // of the three at 0, 0.0083 and 12.5 s
        size_t keystrokes;  // of the one at 2.25 s
    };
    const Case cases[] = {
        {"ten million seconds over a 2 s movie", 1e7, 2, 2, 2, 0},
        {"a frame or two past the movie", 12.5, 12.1, 12.5, 3, 1},
        {"shorter than the movie", 12.5, 20, 12.5, 3, 1},
        {"a movie of unknown length", 1e7, kNaN, 1e7, 3, 1},
        {"a movie of no length", 1e7, 0, 1e7, 3, 1},
        {"a duration that is no number", kNaN, 3, 3, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EventsFile events = fullLog();
        events.meta.duration = c.logDuration;
        events.trimToMovie(c.movieDuration);
        EXPECT_EQ(events.meta.duration, c.duration);
        // What the library shows without reading the whole log.
        EXPECT_EQ(EventsFile::durationWithin(c.logDuration, c.movieDuration), c.duration);
        EXPECT_EQ(events.samples.size(), c.samples);
        EXPECT_EQ(events.keystrokes->size(), c.keystrokes);
        EXPECT_EQ(events.clicks.size(), 1u) << "the click at 1.5 s stays";
        EXPECT_EQ(events.cursorTrack->size(), 1u);
    }
    EXPECT_EQ(EventsFile::durationWithin(1e7, std::nullopt), 1e7) << "an unreadable movie";
}

}  // namespace
}  // namespace vm
