#include "models/events_json_reader.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "base/file_io.h"

namespace vm {

namespace {

// Sets `out` to mantissa × 10^scale correctly rounded to a double; false when this quick
// way cannot be sure of the rounding (the caller then reads the text with std::from_chars).
bool exactly(std::uint64_t mantissa, int scale, double& out) {
    if (mantissa == 0) {
        out = 0;
        return true;
    }
    // Both operands exact and one rounding: an exactly rounded result.
    constexpr std::uint64_t kExactInteger = std::uint64_t{1} << 53;
    static constexpr double kExactPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                              1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                              1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    if (mantissa <= kExactInteger && scale >= -22 && scale <= 22) {
        const auto m = static_cast<double>(mantissa);
        out = scale < 0 ? m / kExactPowers[-scale] : m * kExactPowers[scale];
        return true;
    }
    // Longer mantissas (what shortest round-trip writing gives for most values) are divided
    // or multiplied in extended precision, where 64-bit integers and powers of ten up to
    // 10^27 are exact: one rounding leaves the quotient within 2^-11 of a double's unit in
    // the last place of the true value, so its rounding to double is the true one unless
    // it lies that close to a halfway point.
    if constexpr (std::numeric_limits<long double>::digits >= 64) {
        if (scale < -27 || scale > 27)
            return false;
        static constexpr long double kWidePowers[] = {
            1e0L,  1e1L,  1e2L,  1e3L,  1e4L,  1e5L,  1e6L,  1e7L,  1e8L,  1e9L,
            1e10L, 1e11L, 1e12L, 1e13L, 1e14L, 1e15L, 1e16L, 1e17L, 1e18L, 1e19L,
            1e20L, 1e21L, 1e22L, 1e23L, 1e24L, 1e25L, 1e26L, 1e27L};
        const long double power = kWidePowers[scale < 0 ? -scale : scale];
        const auto m = static_cast<long double>(mantissa);
        const long double wide = scale < 0 ? m / power : m * power;
        const auto rounded = static_cast<double>(wide);
        if (!(rounded >= 1e-300 && rounded <= 1e300))
            return false;
        // The distance from `rounded` to its neighbour on the side where `wide` lies.
        const auto bits = std::bit_cast<std::uint64_t>(rounded);
        const long double residual = wide - rounded;
        const long double unit =
            residual >= 0 ? static_cast<long double>(std::bit_cast<double>(bits + 1)) - rounded
                          : rounded - static_cast<long double>(std::bit_cast<double>(bits - 1));
        const long double fromHalf = unit / 2 - (residual < 0 ? -residual : residual);
        if (!(fromHalf > unit / 1024))
            return false;
        out = rounded;
        return true;
    }
    return false;
}

// Walks the text once. Every step either moves on or reports that the text leaves the
// recognised shape; none of them judges whether the text is valid JSON in general.
class Scanner {
  public:
    explicit Scanner(std::string_view text) : text_(text) {}

    bool atEnd() const { return pos_ == text_.size(); }
    std::size_t position() const { return pos_; }
    std::string_view slice(std::size_t from) const { return text_.substr(from, pos_ - from); }

    void skipSpace() {
        while (pos_ < text_.size() && isSpace(text_[pos_]))
            ++pos_;
    }

    bool take(char c) {
        skipSpace();
        if (pos_ == text_.size() || text_[pos_] != c)
            return false;
        ++pos_;
        return true;
    }

    bool peekIs(char c) {
        skipSpace();
        return pos_ < text_.size() && text_[pos_] == c;
    }

    // A member name without escapes, returned without its quotes.
    std::optional<std::string_view> plainKey() {
        if (!take('"'))
            return std::nullopt;
        std::size_t start = pos_;
        while (pos_ < text_.size() && text_[pos_] != '"') {
            if (text_[pos_] == '\\')
                return std::nullopt;
            ++pos_;
        }
        if (pos_ == text_.size())
            return std::nullopt;
        return text_.substr(start, pos_++ - start);
    }

    // Moves past one value of the document's object without examining it: strings and
    // nested containers are skipped as a whole, anything else runs to the next delimiter.
    // The coder checks it, and refuses nesting past its limit: a value that nests that deep
    // is left to it at once.
    bool skipValue() {
        skipSpace();
        if (pos_ == text_.size())
            return false;
        char first = text_[pos_];
        if (first == '"')
            return skipString();
        if (first != '{' && first != '[') {
            while (pos_ < text_.size() && !isSpace(text_[pos_]) && text_[pos_] != ',' &&
                   text_[pos_] != '}')
                ++pos_;
            return true;
        }
        int depth = 0;
        while (pos_ < text_.size()) {
            char c = text_[pos_];
            if (c == '"') {
                if (!skipString())
                    return false;
                continue;
            }
            ++pos_;
            if ((c == '{' || c == '[') && ++depth >= json::kMaxDepth)
                return false;
            if ((c == '}' || c == ']') && --depth == 0)
                return true;
        }
        return false;
    }

    // A JSON number, read exactly as the coder reads it (correctly rounded), in one pass
    // over its characters: the digits become an integer and a power of ten as they are
    // scanned, and only a number too long or too close to halfway between two doubles is
    // read again by the standard library.
    // Returns whether a number was read (into `out`); a plain bool rather than an optional
    // keeps this, the hottest step of a long log, out of memory round trips.
    bool number(double& out) {
        skipSpace();
        const std::size_t start = pos_;
        const bool negative = pos_ < text_.size() && text_[pos_] == '-';
        if (negative)
            ++pos_;
        std::uint64_t mantissa = 0;
        int significant = 0;      // digits in `mantissa`, leading zeros of a fraction included
        int scale = 0;            // the power of ten that `mantissa` is multiplied by
        bool overflowed = false;  // nonzero digits past the first 19 were left out
        if (pos_ < text_.size() && text_[pos_] == '0') {
            ++pos_;
        } else if (pos_ < text_.size() && isDigit(text_[pos_])) {
            const std::size_t first = pos_;
            digits(mantissa, significant, overflowed);
            scale += static_cast<int>(pos_ - first) - significant;
        } else {
            return false;
        }
        bool whole = true;
        if (pos_ < text_.size() && text_[pos_] == '.') {
            ++pos_;
            whole = false;
            const std::size_t first = pos_;
            const int before = significant;
            digits(mantissa, significant, overflowed);
            scale -= significant - before;
            if (pos_ == first)
                return false;
        }
        if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
            ++pos_;
            whole = false;
            bool minus = false;
            if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-'))
                minus = text_[pos_++] == '-';
            const std::size_t first = pos_;
            int exponent = 0;
            for (; pos_ < text_.size() && isDigit(text_[pos_]); ++pos_) {
                if (exponent < 100000)
                    exponent = exponent * 10 + (text_[pos_] - '0');
            }
            if (pos_ == first)
                return false;
            scale += minus ? -exponent : exponent;
        }
        if (!overflowed && exactly(mantissa, scale, out)) {
            out = negative ? -out : out;
        } else {
            auto [end, error] = std::from_chars(text_.data() + start, text_.data() + pos_, out);
            if (error != std::errc() || end != text_.data() + pos_)
                return false;
        }
        // The coder reads "-0" as the integer 0, which has no sign.
        if (whole && out == 0)
            out = 0;
        return true;
    }

  private:
    // Digits that always fit in 64 bits.
    static constexpr int kMaxDigits = 19;

    static bool isSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }
    static bool isDigit(char c) { return c >= '0' && c <= '9'; }

    // Eight digits at `at` as a number, when all eight are digits: the characters are read
    // as one little-endian word and combined in three multiplications.
    static std::optional<std::uint32_t> eightDigits(const char* at) {
        if constexpr (std::endian::native != std::endian::little) {
            return std::nullopt;
        }
        std::uint64_t word = 0;
        std::memcpy(&word, at, sizeof word);
        if ((((word & 0xF0F0F0F0F0F0F0F0) |
              (((word + 0x0606060606060606) & 0xF0F0F0F0F0F0F0F0) >> 4)) != 0x3333333333333333)) {
            return std::nullopt;
        }
        word = (word & 0x0F0F0F0F0F0F0F0F) * 2561 >> 8;
        word = (word & 0x00FF00FF00FF00FF) * 6553601 >> 16;
        return static_cast<std::uint32_t>((word & 0x0000FFFF0000FFFF) * 42949672960001 >> 32);
    }

    // Reads a run of digits into `mantissa` while it has room (19 digits), counting them in
    // `significant`; digits after that are passed over, and `overflowed` notes a nonzero one.
    void digits(std::uint64_t& mantissa, int& significant, bool& overflowed) {
        while (significant + 8 <= kMaxDigits && pos_ + 8 <= text_.size()) {
            auto eight = eightDigits(text_.data() + pos_);
            if (!eight)
                break;
            mantissa = mantissa * 100000000 + *eight;
            significant += 8;
            pos_ += 8;
        }
        for (; pos_ < text_.size() && isDigit(text_[pos_]); ++pos_) {
            if (significant < kMaxDigits) {
                mantissa = mantissa * 10 + static_cast<unsigned>(text_[pos_] - '0');
                ++significant;
            } else {
                overflowed = overflowed || text_[pos_] != '0';
            }
        }
    }

    bool skipString() {
        ++pos_;
        while (pos_ < text_.size()) {
            char c = text_[pos_++];
            if (c == '\\') {
                ++pos_;
            } else if (c == '"') {
                return true;
            }
        }
        return false;
    }

    std::string_view text_;
    std::size_t pos_ = 0;
};

// {"t":…,"x":…,"y":…} in any order, each member once and nothing else.
template <class Point>
std::optional<Point> point(Scanner& in) {
    if (!in.take('{'))
        return std::nullopt;
    Point out;
    unsigned seen = 0;
    for (int member = 0; member < 3; ++member) {
        if (member > 0 && !in.take(','))
            return std::nullopt;
        auto key = in.plainKey();
        if (!key || key->size() != 1 || !in.take(':'))
            return std::nullopt;
        unsigned bit = (*key)[0] == 't' ? 1u : (*key)[0] == 'x' ? 2u : (*key)[0] == 'y' ? 4u : 0u;
        if (bit == 0 || (seen & bit) != 0)
            return std::nullopt;
        seen |= bit;
        if (!in.number(bit == 1 ? out.t : bit == 2 ? out.x : out.y))
            return std::nullopt;
    }
    if (!in.take('}'))
        return std::nullopt;
    return out;
}

template <class Point>
bool points(Scanner& in, std::vector<Point>& out) {
    if (!in.take('['))
        return false;
    if (in.take(']'))
        return true;
    do {
        auto next = point<Point>(in);
        if (!next)
            return false;
        out.push_back(*next);
    } while (in.take(','));
    return in.take(']');
}

// About the length of one written {"t","x","y"} record with its comma; a list is reserved
// for the text's length over this and grows past it only for unusually short records.
constexpr std::size_t kTypicalPointBytes = 48;

}  // namespace

std::optional<EventsFile> decodeEventsQuickly(std::string_view text) {
    Scanner in(text);
    std::vector<MouseSample> samples;
    std::vector<ClickEvent> clicks;
    bool hasSamples = false;
    bool hasClicks = false;
    // The members the coder reads, with the two long lists replaced by empty ones.
    std::string rest = "{";
    if (!in.take('{'))
        return std::nullopt;
    if (!in.peekIs('}')) {
        do {
            auto key = in.plainKey();
            if (!key || !in.take(':'))
                return std::nullopt;
            if (*key == "samples" || *key == "clicks") {
                bool& seen = *key == "samples" ? hasSamples : hasClicks;
                if (*key == "samples" && !hasSamples) {
                    // The pointer samples are nearly all of the rest of the text.
                    samples.reserve((text.size() - in.position()) / kTypicalPointBytes);
                }
                bool read = *key == "samples" ? points(in, samples) : points(in, clicks);
                if (seen || !read)
                    return std::nullopt;
                seen = true;
                rest += "\"" + std::string(*key) + "\":[],";
                continue;
            }
            in.skipSpace();
            std::size_t start = in.position();
            if (!in.skipValue())
                return std::nullopt;
            rest += "\"" + std::string(*key) + "\":" + std::string(in.slice(start)) + ",";
        } while (in.take(','));
    }
    if (!in.take('}'))
        return std::nullopt;
    in.skipSpace();
    if (!in.atEnd())
        return std::nullopt;
    if (rest.back() == ',')
        rest.pop_back();
    rest += "}";
    auto events = json::decodeDocument<EventsFile>(rest);
    if (!events)
        return std::nullopt;
    events->samples = std::move(samples);
    events->clicks = std::move(clicks);
    return std::move(events).value();
}

bool EventsMetaScanner::feed(std::string_view piece) {
    for (char c : piece) {
        if (stopped_)
            break;
        stopped_ = !step(c);
    }
    return !stopped_;
}

std::optional<std::string> EventsMetaScanner::text() const {
    return found_ ? std::optional(meta_) : std::nullopt;
}

bool EventsMetaScanner::step(char c) {
    if (capturing_) {
        // Whatever ends the member (a comma or the object's brace at the top level) is
        // taken off again below.
        meta_ += c;
        if (meta_.size() > kMaxMetaBytes)
            return false;
    }
    const bool topLevel = depth_ == 1;
    if (inString_) {
        if (escaped_) {
            escaped_ = false;
        } else if (c == '\\') {
            escaped_ = true;
            // A name spelled with escapes is never taken for "meta"; our writer uses none.
            if (topLevel && key_ == Key::reading)
                keyText_ = "\\";
        } else if (c == '"') {
            inString_ = false;
            if (topLevel && key_ == Key::reading)
                key_ = Key::read;
        } else if (topLevel && key_ == Key::reading && keyText_.size() <= 4) {
            keyText_ += c;
        }
        return true;
    }
    auto endMember = [&] {
        if (!capturing_)
            return true;
        meta_.pop_back();
        capturing_ = false;
        found_ = true;
        return false;
    };
    switch (c) {
        case ' ':
        case '\n':
        case '\r':
        case '\t':
            return true;
        case '"':
            inString_ = true;
            if (topLevel && key_ == Key::expected) {
                key_ = Key::reading;
                keyText_.clear();
            }
            return depth_ > 0;
        case '{':
        case '[':
            if (depth_ == 0 && c != '{')
                return false;
            if (++depth_ == 1)
                key_ = Key::expected;
            return true;
        case '}':
        case ']':
            if (topLevel && !endMember())
                return false;
            return --depth_ > 0;
        case ',':
            if (topLevel) {
                if (!endMember())
                    return false;
                key_ = Key::expected;
            }
            return depth_ > 0;
        case ':':
            if (topLevel && key_ == Key::read) {
                key_ = Key::none;
                if (keyText_ == "meta") {
                    capturing_ = true;
                    meta_.clear();
                }
            }
            return depth_ > 0;
        default:
            return depth_ > 0;
    }
}

Result<EventsFile> EventsFile::fromJson(std::string_view text) {
    if (auto events = decodeEventsQuickly(text))
        return std::move(*events);
    return json::decodeDocument<EventsFile>(text);
}

Result<SessionMeta> EventsFile::loadMeta(const std::filesystem::path& file) {
    EventsMetaScanner scanner;
    auto read =
        readFilePieces(file, [&scanner](std::string_view piece) { return scanner.feed(piece); });
    if (!read)
        return read.error();
    auto text = scanner.text();
    if (!text) {
        return Error::make(json::kDecodeErrorCode,
                           "The event log “" + file.filename().string() + "” holds no meta.");
    }
    return json::decodeDocument<SessionMeta>(*text);
}

}  // namespace vm
