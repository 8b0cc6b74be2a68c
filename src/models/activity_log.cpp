#include "models/activity_log.h"

#include <cmath>
#include <ctime>
#include <system_error>

#include "base/file_io.h"
#include "base/paths.h"

namespace vm {

namespace {

std::vector<std::string> nonEmptyLines(std::string_view text) {
    std::vector<std::string> lines;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty())
            lines.emplace_back(line);
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

std::string joined(const std::vector<std::string>& lines, std::size_t from) {
    std::string text;
    for (std::size_t i = from; i < lines.size(); ++i) {
        if (i > from)
            text += '\n';
        text += lines[i];
    }
    return text;
}

}  // namespace

ActivityLog::ActivityLog(std::filesystem::path folder)
    : folder_(std::move(folder)), file_(folder_ / kFileName) {}

std::string ActivityLog::line(Date at, std::string_view message) {
    auto seconds = static_cast<std::time_t>(std::floor(at.unixTime()));
    std::tm local{};
    ::localtime_r(&seconds, &local);
    char stamp[32];
    std::size_t length = std::strftime(stamp, sizeof stamp, "%m-%d %H:%M:%S", &local);
    std::string text(stamp, length);
    text += "  ";
    text += message;
    return text;
}

void ActivityLog::log(std::string_view message) {
    queue_.async([this, text = line(Date::now(), message)]() mutable { append(std::move(text)); });
}

void ActivityLog::append(std::string text) {
    if (!loaded_) {
        std::error_code ignored;
        std::filesystem::create_directories(folder_, ignored);
        if (auto existing = readFile(file_))
            buffer_ = nonEmptyLines(*existing);
        loaded_ = true;
    }
    buffer_.push_back(std::move(text));
    if (buffer_.size() > kMaxLines)
        buffer_.erase(buffer_.begin(), buffer_.end() - kMaxLines);
    // Replacing the file whole means a reader never sees half a line; a failed write
    // keeps the previous file and the buffer keeps the line either way.
    (void)writeFileAtomically(file_, joined(buffer_, 0));
}

std::string ActivityLog::recent(std::size_t lines) const {
    std::vector<std::string> all;
    if (auto text = readFile(file_)) {
        all = nonEmptyLines(*text);
    } else {
        queue_.sync([&] { all = nonEmptyLines(joined(buffer_, 0)); });
    }
    return joined(all, all.size() > lines ? all.size() - lines : 0);
}

void ActivityLog::flush() const {
    queue_.sync([] {});
}

ActivityLog& Diagnostics::shared() {
    static ActivityLog log(paths::applicationSupport());
    return log;
}

}  // namespace vm
