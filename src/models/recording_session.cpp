#include "models/recording_session.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <iomanip>
#include <sstream>
#include <system_error>

#include "base/file_io.h"
#include "base/file_times.h"
#include "base/paths.h"
#include "models/unicode_text.h"

namespace vm {

namespace fs = std::filesystem;

namespace {

constexpr int kMaxSameSecondFolders = 1000;
// A name is a line of text; a longer "name.txt" is no name of ours.
constexpr std::uint64_t kMaxNameBytes = 64 * 1024;
constexpr std::string_view kFolderPattern = "%Y-%m-%d %H.%M.%S";

std::tm localTime(Date at) {
    auto seconds = static_cast<std::time_t>(std::floor(at.unixTime()));
    std::tm local{};
    ::localtime_r(&seconds, &local);
    return local;
}

std::string format(Date at, const char* pattern) {
    std::tm local = localTime(at);
    char text[128];
    std::size_t length = std::strftime(text, sizeof text, pattern, &local);
    return std::string(text, length);
}

bool objectExists(const fs::path& path) {
    std::error_code ignored;
    return fs::symlink_status(path, ignored).type() != fs::file_type::not_found;
}

Error folderError(const fs::path& folder, const std::error_code& error) {
    return Error::make(kFileWriteErrorCode, "The folder “" + folder.filename().string() +
                                                "” couldn’t be created: " + error.message() + ".");
}

// A " (n)" suffix that newSessionFolder adds within one second, with n a number.
bool isCollisionSuffix(std::string_view rest) {
    if (rest.empty())
        return true;
    if (rest.size() < 4 || !rest.starts_with(" (") || !rest.ends_with(")"))
        return false;
    auto digits = rest.substr(2, rest.size() - 3);
    return std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::vector<RecordingSession> RecordingSession::loadAll() {
    return loadAll(paths::recordingsRoot());
}

std::vector<RecordingSession> RecordingSession::loadAll(const fs::path& root) {
    struct Listed {
        RecordingSession session;
        Date createdAt;
    };
    std::vector<Listed> listed;
    std::error_code error;
    for (fs::directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
        const fs::path& folder = it->path();
        if (!objectExists(folder / kCaptureMovie) || !objectExists(folder / kEventsFile))
            continue;
        RecordingSession session{folder};
        listed.push_back({session, session.createdAt()});
    }
    std::stable_sort(listed.begin(), listed.end(),
                     [](const Listed& a, const Listed& b) { return a.createdAt > b.createdAt; });
    std::vector<RecordingSession> sessions;
    sessions.reserve(listed.size());
    for (auto& item : listed)
        sessions.push_back(std::move(item.session));
    return sessions;
}

Result<fs::path> RecordingSession::newSessionFolder() {
    return newSessionFolder(paths::recordingsRoot(), Date::now());
}

Result<fs::path> RecordingSession::newSessionFolder(const fs::path& root, Date now) {
    std::error_code error;
    fs::create_directories(root, error);
    if (error)
        return folderError(root, error);
    const std::string base = folderName(now);
    for (int attempt = 1; attempt <= kMaxSameSecondFolders; ++attempt) {
        fs::path folder =
            root / (attempt == 1 ? base : base + " (" + std::to_string(attempt) + ")");
        // Creating the last component alone tells a new folder from an existing one in one
        // step, so two recordings started at once never share a folder.
        if (fs::create_directory(folder, error))
            return folder;
        if (error && error != std::errc::file_exists)
            return folderError(folder, error);
    }
    return folderError(root / base, std::make_error_code(std::errc::file_exists));
}

std::string RecordingSession::folderName(Date at) {
    return format(at, kFolderPattern.data());
}

std::optional<Date> RecordingSession::dateFromFolderName(std::string_view name) {
    constexpr std::size_t kLength = 19;  // "yyyy-MM-dd HH.mm.ss"
    if (name.size() < kLength || !isCollisionSuffix(name.substr(kLength)))
        return std::nullopt;
    std::tm local{};
    std::istringstream in{std::string(name.substr(0, kLength))};
    in >> std::get_time(&local, kFolderPattern.data());
    if (in.fail() || in.peek() != std::char_traits<char>::eof())
        return std::nullopt;
    local.tm_isdst = -1;
    std::time_t seconds = std::mktime(&local);
    if (seconds == static_cast<std::time_t>(-1))
        return std::nullopt;
    return Date::fromUnix(static_cast<double>(seconds));
}

Date RecordingSession::createdAt() const {
    if (auto born = fileBirthTime(folderURL))
        return *born;
    if (auto named = dateFromFolderName(folderName()))
        return *named;
    if (auto modified = fileModificationTime(folderURL))
        return *modified;
    return kDistantPast;
}

std::optional<std::string> RecordingSession::customName() const {
    auto text = readFile(folderURL / kNameFile, kMaxNameBytes);
    if (!text)
        return std::nullopt;
    auto name = trimmed(*text, TrimSet::whitespaceAndLineBreaks);
    if (name.empty())
        return std::nullopt;
    return std::string(name);
}

void RecordingSession::setCustomName(const std::optional<std::string>& name) const {
    auto text = name ? trimmed(*name, TrimSet::whitespaceAndLineBreaks) : std::string_view();
    if (!text.empty()) {
        (void)writeFileAtomically(folderURL / kNameFile, text);
        return;
    }
    std::error_code ignored;
    fs::remove(folderURL / kNameFile, ignored);
}

bool RecordingSession::isFavorite() const {
    return objectExists(folderURL / kFavoriteFile);
}

void RecordingSession::setFavorite(bool favorite) const {
    if (favorite) {
        (void)writeFileAtomically(folderURL / kFavoriteFile, "");
        return;
    }
    std::error_code ignored;
    fs::remove(folderURL / kFavoriteFile, ignored);
}

}  // namespace vm
