#include "capture/event_journal.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <sstream>

#include "base/base64.h"
#include "base/file_io.h"

namespace vm {

namespace {

constexpr const char* kHead = "vellomark-journal 1";
// Over two days of pointer samples at 120 a second, with the cursor images beside them.
constexpr std::uint64_t kMaxJournalBytes = std::uint64_t{2} << 30;

Error journalError(const std::filesystem::path& path, int err) {
    return Error::make(kFileWriteErrorCode,
                       "The event journal " + path.string() + " could not be made.")
        .causedBy({kPosixErrorDomain, err, std::strerror(err), {}});
}

// The shortest text that reads back as the same double.
void number(std::string& out, double v) {
    char text[32];
    auto [end, ec] = std::to_chars(text, text + sizeof text, v);
    out += ' ';
    out.append(text, ec == std::errc() ? end : text);
}

void point(std::string& out, char kind, const TrackedPoint& p) {
    out += kind;
    number(out, p.t);
    number(out, p.x);
    number(out, p.y);
    out += '\n';
}

std::string shapeLine(size_t index, const CursorImage& image) {
    std::string line = "shape " + std::to_string(index) + ' ' + std::to_string(image.width) + ' ' +
                       std::to_string(image.height) + ' ' + std::to_string(image.hotX) + ' ' +
                       std::to_string(image.hotY) + ' ';
    line += base64::encode(reinterpret_cast<const uint8_t*>(image.argb.data()),
                           image.argb.size() * sizeof(uint32_t));
    return line + '\n';
}

// Reads the words of one line in turn; any failure marks the whole line bad.
class Words {
  public:
    explicit Words(std::string_view line) : rest_(line) {}
    std::string_view word() {
        size_t start = rest_.find_first_not_of(' ');
        if (start == std::string_view::npos) {
            ok_ = false;
            return {};
        }
        rest_ = rest_.substr(start);
        size_t end = std::min(rest_.find(' '), rest_.size());
        std::string_view w = rest_.substr(0, end);
        rest_ = rest_.substr(end);
        return w;
    }
    template <class T>
    T number() {
        std::string_view w = word();
        T value{};
        auto [end, ec] = std::from_chars(w.data(), w.data() + w.size(), value);
        if (ec != std::errc() || end != w.data() + w.size())
            ok_ = false;
        return value;
    }
    // The rest of the line after one space.
    std::string_view rest() {
        if (rest_.empty() || rest_.front() != ' ') {
            ok_ = false;
            return {};
        }
        return rest_.substr(1);
    }
    bool ok() const { return ok_; }
    bool done() const { return rest_.find_first_not_of(' ') == std::string_view::npos; }

  private:
    std::string_view rest_;
    bool ok_ = true;
};

std::optional<CursorImage> readShape(Words& w, size_t& index) {
    index = w.number<size_t>();
    CursorImage image;
    image.width = w.number<int>();
    image.height = w.number<int>();
    image.hotX = w.number<int>();
    image.hotY = w.number<int>();
    auto bytes = base64::decode(w.word());
    if (!w.ok() || !bytes || image.width <= 0 || image.height <= 0 ||
        bytes->size() != size_t(image.width) * image.height * 4 || index > 100000) {
        return std::nullopt;
    }
    image.argb.resize(bytes->size() / 4);
    std::memcpy(image.argb.data(), bytes->data(), bytes->size());
    return image;
}

void readLine(std::string_view line, EventJournal::Contents& c) {
    Words w(line);
    std::string_view kind = w.word();
    if (kind == "s" || kind == "c") {
        TrackedPoint p{w.number<double>(), w.number<double>(), w.number<double>()};
        if (w.ok() && w.done())
            (kind == "s" ? c.samples : c.clicks).push_back(p);
    } else if (kind == "k") {
        double t = w.number<double>();
        std::string_view text = w.rest();
        if (w.ok() && !text.empty())
            c.keys.push_back({t, std::string(text)});
    } else if (kind == "cur") {
        TrackedCursorChange change{w.number<double>(), w.number<int>()};
        if (w.ok() && w.done() && change.index >= 0)
            c.cursorTrack.push_back(change);
    } else if (kind == "shape") {
        size_t index = 0;
        if (auto image = readShape(w, index)) {
            if (c.shapes.size() <= index)
                c.shapes.resize(index + 1);
            c.shapes[index] = std::move(*image);
        }
    } else if (kind == "zero") {
        double zero = w.number<double>();
        if (w.ok() && w.done())
            c.zero = zero;
    } else if (kind == "meta") {
        EventJournal::Meta meta{w.number<int64_t>(), w.number<int64_t>(), w.number<double>()};
        if (w.ok() && w.done())
            c.meta = meta;
    }
}

}  // namespace

EventJournal::EventJournal(std::filesystem::path path, int fd) : path_(std::move(path)), fd_(fd) {}

EventJournal::~EventJournal() {
    stopAppending();
    if (fd_ >= 0)
        close(fd_);
}

void EventJournal::startAppending(std::function<Batch()> take) {
    stopAppending();
    take_ = std::move(take);
    stopping_ = false;
    thread_ = std::thread([this] {
        pthread_setname_np(pthread_self(), "vellomark-journal");
        std::unique_lock lock(mutex_);
        while (!stopping_) {
            wake_.wait_for(lock, std::chrono::seconds(1), [this] { return stopping_; });
            lock.unlock();
            Batch batch = take_();
            append(batch.zero, batch.increment);
            lock.lock();
        }
    });
}

void EventJournal::stopAppending() {
    if (!thread_.joinable())
        return;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

Result<std::unique_ptr<EventJournal>> EventJournal::create(const std::filesystem::path& folder,
                                                           const Meta& meta) {
    std::filesystem::path path = folder / kFileName;
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return journalError(path, errno);
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int err = errno;
        close(fd);
        return journalError(path, err);
    }
    std::unique_ptr<EventJournal> journal(new EventJournal(path, fd));
    std::string head = std::string(kHead) + "\nmeta " + std::to_string(meta.pixelWidth) + ' ' +
                       std::to_string(meta.pixelHeight);
    number(head, meta.scale);
    head += '\n';
    if (write(fd, head.data(), head.size()) != ssize_t(head.size()))
        return journalError(path, errno);
    return journal;
}

void EventJournal::append(std::optional<double> zero, const MouseTracker::Increment& increment) {
    if (fd_ < 0)
        return;
    std::string out;
    if (zero && !zeroWritten_) {
        out += "zero";
        number(out, *zero);
        out += '\n';
        zeroWritten_ = true;
    }
    for (const auto& s : increment.samples)
        point(out, 's', s);
    for (const auto& c : increment.clicks)
        point(out, 'c', c);
    for (const auto& k : increment.keys) {
        out += 'k';
        number(out, k.t);
        out += ' ' + k.text + '\n';
    }
    for (size_t i = 0; i < increment.shapes.size(); ++i)
        out += shapeLine(increment.firstShape + i, increment.shapes[i]);
    for (const auto& change : increment.cursorTrack) {
        out += "cur";
        number(out, change.t);
        out += ' ' + std::to_string(change.index) + '\n';
    }
    // One write a round: a crash cuts at most the last line, which the reader drops.
    size_t done = 0;
    while (done < out.size()) {
        ssize_t n = write(fd_, out.data() + done, out.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        done += size_t(n);
    }
    if (++appends_ % 5 == 0)
        fdatasync(fd_);
}

void EventJournal::remove() {
    stopAppending();
    if (fd_ < 0)
        return;
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
    close(fd_);
    fd_ = -1;
}

Result<EventJournal::Contents> EventJournal::read(const std::filesystem::path& file) {
    auto text = readFile(file, kMaxJournalBytes);
    if (!text)
        return text.error();
    std::string_view all = *text;
    if (all.substr(0, all.find('\n')) != kHead)
        return Error::make(kFileReadErrorCode,
                           "The event journal " + file.string() + " is not one of this program's.");
    Contents contents;
    size_t at = 0;
    for (size_t end = all.find('\n'); end != std::string_view::npos;
         at = end + 1, end = all.find('\n', at)) {
        readLine(all.substr(at, end - at), contents);
    }
    return contents;
}

bool EventJournal::inUse(const std::filesystem::path& file) {
    int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool locked = flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    close(fd);
    return locked;
}

}  // namespace vm
