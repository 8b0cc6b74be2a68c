#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <ctime>
#include <thread>
#include <unordered_set>

#include "base/file_io.h"
#include "models/recording_session.h"
#include "support/special_files.h"
#include "temp_folder.h"

namespace vm {
namespace {

namespace fs = std::filesystem;
using RecordingFolders = testing::TempFolderTest;

Date localDate(int year, int month, int day, int hour, int minute, int second) {
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    local.tm_isdst = -1;
    return Date::fromUnix(static_cast<double>(std::mktime(&local)));
}

void touch(const fs::path& file, const std::string& contents = "") {
    fs::create_directories(file.parent_path());
    ASSERT_TRUE(writeFileAtomically(file, contents).ok());
}

std::vector<std::string> names(const std::vector<RecordingSession>& sessions) {
    std::vector<std::string> out;
    for (const auto& s : sessions)
        out.push_back(s.folderName());
    return out;
}

TEST(RecordingFolderNames, FormatAndReadBackInLocalTime) {
    const Date at = localDate(2025, 3, 9, 14, 5, 7);
    EXPECT_EQ(RecordingSession::folderName(at), "2025-03-09 14.05.07");
    EXPECT_EQ(RecordingSession::folderName(Date{at.sinceReferenceDate + 0.999}),
              "2025-03-09 14.05.07");

    struct Case {
        const char* name;
        std::optional<Date> expected;
    };
    const Case cases[] = {
        {"2025-03-09 14.05.07", at},
        {"2025-03-09 14.05.07 (2)", at},
        {"2025-03-09 14.05.07 (12)", at},
        {"2025-03-09 14.05.07 (x)", std::nullopt},
        {"2025-03-09 14.05.07x", std::nullopt},
        {"2025-03-09 14:05:07", std::nullopt},
        {"2025-03-09", std::nullopt},
        {"Demo take", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RecordingSession::dateFromFolderName(c.name), c.expected);
    }
}

TEST_F(RecordingFolders, NewFolderNeverReusesAnExistingOne) {
    const Date at = localDate(2025, 3, 9, 14, 5, 7);
    const fs::path root = folder_ / "Videos" / "Vellomark";
    auto first = RecordingSession::newSessionFolder(root, at);
    ASSERT_TRUE(first.ok()) << first.error().message;
    EXPECT_EQ(*first, root / "2025-03-09 14.05.07");
    touch(*first / "capture.mov", "movie");

    touch(root / "2025-03-09 14.05.07 (2)" / "capture.mov", "someone else's");
    touch(root / "2025-03-09 14.05.07 (3)");  // a plain file in the way
    auto second = RecordingSession::newSessionFolder(root, at);
    ASSERT_TRUE(second.ok()) << second.error().message;
    EXPECT_EQ(*second, root / "2025-03-09 14.05.07 (4)");
    EXPECT_TRUE(fs::is_empty(*second));
    EXPECT_EQ(readFile(*first / "capture.mov").value(), "movie");

    std::unordered_set<std::string> made;
    for (int i = 0; i < 5; ++i) {
        auto folder = RecordingSession::newSessionFolder(root, at);
        ASSERT_TRUE(folder.ok());
        EXPECT_TRUE(made.insert(folder->string()).second) << *folder;
    }
}

TEST_F(RecordingFolders, NewFolderFailsClearlyWhenTheRootCannotBeMade) {
    touch(folder_ / "Vellomark");  // a file where the root should be
    auto folder = RecordingSession::newSessionFolder(folder_ / "Vellomark", Date::now());
    ASSERT_FALSE(folder.ok());
    EXPECT_NE(folder.error().message.find("Vellomark"), std::string::npos)
        << folder.error().message;
}

TEST_F(RecordingFolders, ListingKeepsOnlyFoldersWithMovieAndEventLog) {
    const fs::path root = folder_ / "Vellomark";
    EXPECT_TRUE(RecordingSession::loadAll(root).empty());
    EXPECT_FALSE(fs::exists(root)) << "listing must not create the root";

    struct Case {
        const char* folder;
        std::vector<const char*> files;
        bool listed;
    };
    const Case cases[] = {
        {"movie only", {"capture.mov"}, false},
        {"log only", {"events.json"}, false},
        {"both, damaged log", {"capture.mov", "events.json"}, true},
        {".hidden", {"capture.mov", "events.json"}, true},
        {"other files", {"camera.mov", "edit.json", "name.txt"}, false},
    };
    std::vector<std::string> expected;
    for (const auto& c : cases) {
        // Birth times on disk have the resolution of the kernel's clock tick: keep them apart.
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
        for (const char* file : c.files)
            touch(root / c.folder / file, "{");
        if (c.listed)
            expected.insert(expected.begin(), c.folder);
    }
    touch(root / "stray.txt");
    EXPECT_EQ(names(RecordingSession::loadAll(root)), expected);
}

TEST_F(RecordingFolders, ListingIsNewestFirstAndRenamingKeepsThePlace) {
    const fs::path root = folder_ / "Vellomark";
    std::vector<RecordingSession> made;
    for (const char* name : {"b", "c", "a"}) {
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
        touch(root / name / "capture.mov");
        touch(root / name / "events.json");
        made.push_back({root / name});
    }
    EXPECT_EQ(names(RecordingSession::loadAll(root)), (std::vector<std::string>{"a", "c", "b"}));
    EXPECT_GT(made[2].createdAt(), made[0].createdAt());

    made[0].setCustomName("Zebra");
    auto after = RecordingSession::loadAll(root);
    EXPECT_EQ(names(after), (std::vector<std::string>{"a", "c", "b"}));
    EXPECT_EQ(after[2], made[0]);
    EXPECT_EQ(after[2].customName(), "Zebra");
}

TEST_F(RecordingFolders, CreationDateOfANewFolderIsNow) {
    const Date before{std::floor(Date::now().sinceReferenceDate) - 1};
    auto folder = RecordingSession::newSessionFolder(folder_, Date::now());
    ASSERT_TRUE(folder.ok());
    const Date after{Date::now().sinceReferenceDate + 1};
    const Date created = RecordingSession{*folder}.createdAt();
    EXPECT_GE(created, before);
    EXPECT_LE(created, after);
    EXPECT_EQ(RecordingSession{folder_ / "missing"}.createdAt(), kDistantPast);
}

TEST_F(RecordingFolders, CustomNameIsTrimmed) {
    struct Case {
        const char* name;
        std::optional<std::string> file;  // contents of "name.txt", none for no file
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"padded", "  Demo\n", "Demo"},
        {"blank", " \n\t \r\n", std::nullopt},
        {"empty", "", std::nullopt},
        {"missing", std::nullopt, std::nullopt},
        {"inner blanks kept", "\tMy  demo take \n", "My  demo take"},
        {"unicode spaces and separators", "\u00A0\u3000Démo\u2028", "Démo"},
    };
    RecordingSession session{folder_};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(folder_ / "name.txt");
        if (c.file)
            touch(folder_ / "name.txt", *c.file);
        EXPECT_EQ(session.customName(), c.expected);
    }
}

TEST_F(RecordingFolders, ANameThatIsNoFileOfOursIsNoName) {
    using namespace std::chrono_literals;
    RecordingSession session{folder_};
    const fs::path name = folder_ / RecordingSession::kNameFile;
    for (const auto& c : testing::specialFileCases()) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(testing::makeSpecialFile(name, c.kind));
        EXPECT_TRUE(testing::returnsWithin(
            10s, [&] { EXPECT_EQ(session.customName(), std::nullopt); }, {name}));
    }
    fs::remove_all(name);
    touch(name, std::string(64 * 1024, 'n'));
    EXPECT_EQ(session.customName(), std::string(64 * 1024, 'n'));
    touch(name, std::string(64 * 1024 + 1, 'n'));
    EXPECT_EQ(session.customName(), std::nullopt);
}

TEST_F(RecordingFolders, SettingTheCustomNameWritesTrimmedOrDeletes) {
    struct Case {
        const char* name;
        std::optional<std::string> given;
        std::optional<std::string> file;  // what "name.txt" holds afterwards
    };
    const Case cases[] = {
        {"padded", "  Demo  ", "Demo"},       {"line breaks", "\nDemo take\r\n", "Demo take"},
        {"two blanks", "  ", std::nullopt},   {"empty", "", std::nullopt},
        {"none", std::nullopt, std::nullopt},
    };
    RecordingSession session{folder_};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        touch(folder_ / "name.txt", "Previous");
        session.setCustomName(c.given);
        if (c.file)
            EXPECT_EQ(readFile(folder_ / "name.txt").value(), *c.file);
        else
            EXPECT_FALSE(fs::exists(folder_ / "name.txt"));
    }
    RecordingSession{folder_ / "missing"}.setCustomName("Demo");
    EXPECT_FALSE(fs::exists(folder_ / "missing"));
}

TEST_F(RecordingFolders, FavouriteMarker) {
    RecordingSession session{folder_};
    EXPECT_FALSE(session.isFavorite());
    session.setFavorite(false);
    EXPECT_TRUE(fs::is_empty(folder_));
    touch(folder_ / "favorite", "stale contents");
    session.setFavorite(true);
    session.setFavorite(true);
    EXPECT_TRUE(session.isFavorite());
    EXPECT_EQ(fs::file_size(folder_ / "favorite"), 0u);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1);
    RecordingSession other{folder_};
    other.setFavorite(false);
    EXPECT_FALSE(session.isFavorite());
}

TEST(RecordingSessionIdentity, EqualAndHashedByFolder) {
    RecordingSession a{"/videos/Vellomark/2025-03-09 14.05.07"};
    RecordingSession b{"/videos/Vellomark/2025-03-09 14.05.07"};
    RecordingSession c{"/videos/Vellomark/2025-03-09 14.05.08"};
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    EXPECT_EQ(std::hash<RecordingSession>{}(a), std::hash<RecordingSession>{}(b));
    EXPECT_EQ(a.id(), "/videos/Vellomark/2025-03-09 14.05.07");
    EXPECT_EQ(a.folderName(), "2025-03-09 14.05.07");
}

}  // namespace
}  // namespace vm
