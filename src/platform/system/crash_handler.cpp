#include "platform/system/crash_handler.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <system_error>

#include "base/paths.h"

// Everything the handler touches is prepared at installation: the folder as a C string,
// the version, the UTC offset, the alternate stack, and libgcc's unwinder (the first
// backtrace() loads it with dlopen, which must not happen inside the handler). The handler
// itself only calls async-signal-safe functions: clock_gettime, open, write, close,
// sigaction, raise, and backtrace_symbols_fd, which writes without allocating.

namespace vm {

namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGSYS, SIGTRAP};
constexpr std::size_t kPathCapacity = 4096;
constexpr int kMaxFrames = 64;

char gFolder[kPathCapacity];
char gVersion[128];
long gUtcOffset = 0;
volatile sig_atomic_t gHandling = 0;
alignas(16) char gAltStack[64 * 1024];

// A fixed buffer that text is appended to without allocating; too long text is cut.
struct Text {
    char data[kPathCapacity + 256];
    std::size_t size = 0;

    void add(const char* text) {
        while (*text != '\0' && size + 1 < sizeof(data))
            data[size++] = *text++;
        data[size] = '\0';
    }
    void addNumber(long long value, int width = 1) {
        char digits[24];
        int count = 0;
        const bool negative = value < 0;
        unsigned long long rest = negative ? 0ULL - static_cast<unsigned long long>(value)
                                           : static_cast<unsigned long long>(value);
        do {
            digits[count++] = static_cast<char>('0' + rest % 10);
            rest /= 10;
        } while (rest != 0 && count < 20);
        while (count < width)
            digits[count++] = '0';
        if (negative)
            add("-");
        char out[24];
        for (int i = 0; i < count; ++i)
            out[i] = digits[count - 1 - i];
        out[count] = '\0';
        add(out);
    }
};

struct CivilTime {
    long long year;
    int month, day, hour, minute, second;
};

// Days since 1970-01-01 to a proleptic Gregorian date (Howard Hinnant's algorithm): plain
// arithmetic, since localtime_r may take locks and read files.
CivilTime civil(long long unixSeconds) {
    long long days = unixSeconds / 86400;
    long long secs = unixSeconds % 86400;
    if (secs < 0) {
        secs += 86400;
        days -= 1;
    }
    days += 719468;
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const long long doe = days - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    const int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    return {yoe + era * 400 + (month <= 2 ? 1 : 0),
            month,
            day,
            static_cast<int>(secs / 3600),
            static_cast<int>(secs / 60 % 60),
            static_cast<int>(secs % 60)};
}

const char* signalName(int signal) {
    switch (signal) {
        case SIGSEGV:
            return "SIGSEGV";
        case SIGBUS:
            return "SIGBUS";
        case SIGILL:
            return "SIGILL";
        case SIGFPE:
            return "SIGFPE";
        case SIGABRT:
            return "SIGABRT";
        case SIGSYS:
            return "SIGSYS";
        case SIGTRAP:
            return "SIGTRAP";
        default:
            return "signal";
    }
}

void writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}

// "yyyy-MM-dd", `between`, then hours, minutes and seconds joined by `timeSeparator`.
void addStamp(Text& text, const CivilTime& t, const char* between, const char* timeSeparator) {
    text.addNumber(t.year, 4);
    text.add("-");
    text.addNumber(t.month, 2);
    text.add("-");
    text.addNumber(t.day, 2);
    text.add(between);
    text.addNumber(t.hour, 2);
    text.add(timeSeparator);
    text.addNumber(t.minute, 2);
    text.add(timeSeparator);
    text.addNumber(t.second, 2);
}

int openReport(const CivilTime& t) {
    for (int attempt = 1; attempt <= 20; ++attempt) {
        Text path;
        path.add(gFolder);
        path.add("/vellomark-");
        addStamp(path, t, "-", "");
        if (attempt > 1) {
            path.add("-");
            path.addNumber(attempt);
        }
        path.add(".crash");
        const int fd = ::open(path.data, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

void writeReport(int signal) {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const CivilTime t = civil(static_cast<long long>(now.tv_sec) + gUtcOffset);
    const int fd = openReport(t);
    if (fd < 0)
        return;

    Text head;
    head.add("Vellomark crash report\nSignal: ");
    head.addNumber(signal);
    head.add(" (");
    head.add(signalName(signal));
    head.add(")\nTime: ");
    addStamp(head, t, " ", ":");
    head.add(gUtcOffset < 0 ? " -" : " +");
    const long offset = gUtcOffset < 0 ? -gUtcOffset : gUtcOffset;
    head.addNumber(offset / 3600, 2);
    head.addNumber(offset / 60 % 60, 2);
    head.add("\nVersion: ");
    head.add(gVersion);
    head.add("\nProcess: ");
    head.addNumber(::getpid());
    head.add("\nBacktrace:\n");
    writeAll(fd, head.data, head.size);

    void* frames[kMaxFrames];
    const int count = ::backtrace(frames, kMaxFrames);
    ::backtrace_symbols_fd(frames, count, fd);
    ::close(fd);
}

void handleFatalSignal(int signal, siginfo_t*, void*) {
    // A second fault while writing the report, or a crash of another thread meanwhile,
    // goes straight to the default action: one report per process, never a loop.
    if (gHandling == 0) {
        gHandling = 1;
        writeReport(signal);
    }
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(signal, &fallback, nullptr);
    ::raise(signal);
}

void copyInto(char* target, std::size_t capacity, std::string_view text) {
    const std::size_t size = text.size() < capacity - 1 ? text.size() : capacity - 1;
    std::memcpy(target, text.data(), size);
    target[size] = '\0';
}

}  // namespace

std::filesystem::path crashReportsFolder() {
    return paths::applicationSupport() / "DiagnosticReports";
}

bool installCrashHandler(const std::filesystem::path& folder, std::string_view version) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    const bool ready = !error && std::filesystem::is_directory(folder, error);
    copyInto(gFolder, sizeof(gFolder), folder.string());
    copyInto(gVersion, sizeof(gVersion), version);

    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    gUtcOffset = local.tm_gmtoff;

    void* warmUp[1];
    ::backtrace(warmUp, 1);

    stack_t stack{};
    stack.ss_sp = gAltStack;
    stack.ss_size = sizeof(gAltStack);
    ::sigaltstack(&stack, nullptr);

    struct sigaction action {};
    action.sa_sigaction = handleFatalSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    for (int signal : kSignals)
        ::sigaction(signal, &action, nullptr);
    return ready;
}

}  // namespace vm
