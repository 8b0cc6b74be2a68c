#include <gtest/gtest.h>

#include "base/file_io.h"
#include "models/music_library.h"
#include "temp_folder.h"

namespace vm {
namespace {

namespace fs = std::filesystem;
using MusicFolder = testing::TempFolderTest;

void touch(const fs::path& file) {
    fs::create_directories(file.parent_path());
    ASSERT_TRUE(writeFileAtomically(file, "ID3").ok());
}

TEST(MusicTrackName, ArtistAndTitleFromTheFileName) {
    struct Case {
        const char* file;
        const char* artist;
        const char* title;
        const char* display;
    };
    const Case cases[] = {
        {"Vellomark - Morning Light.mp3", "Vellomark", "Morning Light",
         "Morning Light · Vellomark"},
        {"Ann Lee - Blue Hour (Instrumental).mp3", "Ann Lee", "Blue Hour", "Blue Hour · Ann Lee"},
        {"Ann Lee - Blue Hour (Live) (Remastered).mp3", "Ann Lee", "Blue Hour (Live)",
         "Blue Hour (Live) · Ann Lee"},
        {"(Intro) Ann Lee - Dawn.mp3", "(Intro) Ann Lee", "Dawn", "Dawn · (Intro) Ann Lee"},
        {"Lullaby.mp3", "", "Lullaby", "Lullaby"},
        {"  Lullaby \t.mp3", "", "Lullaby", "Lullaby"},
        {"A - B - C.mp3", "A", "B - C", "B - C · A"},
        {"A -  Title.mp3", "A", " Title", " Title · A"},
        {"A-B.mp3", "", "A-B", "A-B"},
        {"clip.final.mp3", "", "clip.final", "clip.final"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        MusicTrack track = MusicTrack::fromFile(fs::path("/music") / c.file);
        EXPECT_EQ(track.artist, c.artist);
        EXPECT_EQ(track.title, c.title);
        EXPECT_EQ(track.display(), c.display);
        EXPECT_EQ(track.id(), c.file);
    }
}

TEST_F(MusicFolder, ListsOnlyMp3FilesOfTheFolderSortedByTitle) {
    for (const char* name : {"X - beta.mp3", "Y - Alpha.mp3", "Z - alpha.mp3", "W - ALPHA.mp3",
                             "Gamma.mp3", "notes.txt", "Delta.wav", "Epsilon.mp3.part"}) {
        touch(folder_ / name);
    }
    touch(folder_ / "nested" / "Aardvark.mp3");
    fs::create_directories(folder_ / "Folder.mp3");
    std::vector<std::string> ids;
    for (const auto& track : MusicLibrary::scan(folder_))
        ids.push_back(track.id());
    EXPECT_EQ(ids, (std::vector<std::string>{"W - ALPHA.mp3", "Y - Alpha.mp3", "Z - alpha.mp3",
                                             "X - beta.mp3", "Gamma.mp3"}));
    EXPECT_TRUE(MusicLibrary::scan(folder_ / "missing").empty());
}

TEST_F(MusicFolder, InstalledMusicBesideTheBinaryWinsOverTheBuildTree) {
    const fs::path build = folder_ / "build" / "resources" / "Music";
    EXPECT_EQ(MusicLibrary::findFolder(folder_ / "prefix" / "bin", build), build);
    EXPECT_EQ(MusicLibrary::findFolder(fs::path(), build), build);
    fs::create_directories(folder_ / "prefix" / "share" / "vellomark" / "Music");
    EXPECT_EQ(MusicLibrary::findFolder(folder_ / "prefix" / "bin", build),
              folder_ / "prefix" / "share" / "vellomark" / "Music");
}

TEST(MusicLibraryTracks, TheGeneratedTracksComeWithTheBuild) {
    const auto& tracks = MusicLibrary::tracks();
    ASSERT_GE(tracks.size(), 2u);
    EXPECT_EQ(tracks[0].display(), "Morning Light · Vellomark");
    EXPECT_EQ(tracks[1].display(), "Quiet Harbour · Vellomark");
    for (const auto& track : tracks) {
        SCOPED_TRACE(track.id());
        auto bytes = readFile(track.url);
        ASSERT_TRUE(bytes.ok());
        // An MPEG audio file: an ID3 tag or a frame sync at the start.
        ASSERT_GT(bytes->size(), 10000u);
        EXPECT_TRUE(bytes->starts_with("ID3") || static_cast<unsigned char>((*bytes)[0]) == 0xFF);
    }
    EXPECT_EQ(&MusicLibrary::tracks(), &tracks);
}

}  // namespace
}  // namespace vm
