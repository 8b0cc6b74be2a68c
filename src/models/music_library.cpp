#include "models/music_library.h"

#include <algorithm>
#include <locale>
#include <system_error>

#include "models/unicode_text.h"

namespace vm {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kSeparator = " - ";

std::locale userLocale() {
    try {
        return std::locale("");
    } catch (const std::runtime_error&) {
        // The environment names a locale this system doesn't have.
        return std::locale::classic();
    }
}

std::wstring foldedCase(const std::string& text, const std::locale& locale) {
    std::wstring out;
    for (char32_t c : decodeUtf8(text))
        out.push_back(std::tolower(static_cast<wchar_t>(c), locale));
    return out;
}

}  // namespace

std::string MusicTrack::display() const {
    return artist.empty() ? title : title + " · " + artist;
}

MusicTrack MusicTrack::fromFile(fs::path file) {
    std::string name = file.stem().string();
    if (auto note = name.rfind(" ("); note != std::string::npos)
        name.resize(note);
    std::string_view rest = trimmed(name, TrimSet::horizontalSpace);
    auto separator = rest.find(kSeparator);
    if (separator == std::string_view::npos)
        return {std::move(file), std::string(rest), ""};
    return {std::move(file), std::string(rest.substr(separator + kSeparator.size())),
            std::string(rest.substr(0, separator))};
}

std::vector<MusicTrack> MusicLibrary::scan(const fs::path& folder) {
    std::vector<fs::path> files;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::error_code ignored;
        if (it->path().extension() == ".mp3" && it->is_regular_file(ignored))
            files.push_back(it->path());
    }
    // Directory order is the file system's whim; file-name order keeps ties stable.
    std::sort(files.begin(), files.end());
    struct Keyed {
        MusicTrack track;
        std::wstring key;
    };
    const std::locale locale = userLocale();
    std::vector<Keyed> keyed;
    for (auto& file : files) {
        MusicTrack track = MusicTrack::fromFile(std::move(file));
        std::wstring key = foldedCase(track.title, locale);
        keyed.push_back({std::move(track), std::move(key)});
    }
    const auto& collate = std::use_facet<std::collate<wchar_t>>(locale);
    std::stable_sort(keyed.begin(), keyed.end(), [&](const Keyed& a, const Keyed& b) {
        return collate.compare(a.key.data(), a.key.data() + a.key.size(), b.key.data(),
                               b.key.data() + b.key.size()) < 0;
    });
    std::vector<MusicTrack> tracks;
    for (auto& item : keyed)
        tracks.push_back(std::move(item.track));
    return tracks;
}

fs::path MusicLibrary::findFolder(const fs::path& executableFolder, const fs::path& buildFolder) {
    if (executableFolder.empty())
        return buildFolder;
    fs::path installed = executableFolder.parent_path() / "share" / "vellomark" / "Music";
    std::error_code ignored;
    return fs::is_directory(installed, ignored) ? installed : buildFolder;
}

fs::path MusicLibrary::bundledFolder() {
    std::error_code error;
    fs::path executable = fs::read_symlink("/proc/self/exe", error);
    return findFolder(error ? fs::path() : executable.parent_path(), VELLOMARK_BUILD_MUSIC_DIR);
}

const std::vector<MusicTrack>& MusicLibrary::tracks() {
    static const std::vector<MusicTrack> tracks = scan(bundledFolder());
    return tracks;
}

}  // namespace vm
