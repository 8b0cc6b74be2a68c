#include "models/events_json_reader.h"

#include <charconv>

namespace vm {

namespace {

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

    // Moves past one value without examining it: strings and nested containers are
    // skipped as a whole, anything else runs to the next delimiter. The coder checks it.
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
            if (c == '{' || c == '[')
                ++depth;
            if ((c == '}' || c == ']') && --depth == 0)
                return true;
        }
        return false;
    }

    // A JSON number, read exactly as the coder reads it.
    std::optional<double> number() {
        skipSpace();
        std::size_t start = pos_;
        bool whole = true;
        if (pos_ < text_.size() && text_[pos_] == '-')
            ++pos_;
        if (pos_ < text_.size() && text_[pos_] == '0') {
            ++pos_;
        } else if (!digits()) {
            return std::nullopt;
        }
        if (pos_ < text_.size() && text_[pos_] == '.') {
            ++pos_;
            whole = false;
            if (!digits())
                return std::nullopt;
        }
        if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
            ++pos_;
            whole = false;
            if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-'))
                ++pos_;
            if (!digits())
                return std::nullopt;
        }
        double value = 0;
        auto [end, error] = std::from_chars(text_.data() + start, text_.data() + pos_, value);
        if (error != std::errc() || end != text_.data() + pos_)
            return std::nullopt;
        // The coder reads "-0" as the integer 0, which has no sign.
        if (whole && value == 0)
            value = 0;
        return value;
    }

  private:
    static bool isSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

    bool digits() {
        std::size_t start = pos_;
        while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9')
            ++pos_;
        return pos_ > start;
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
        auto value = in.number();
        if (!value)
            return std::nullopt;
        (bit == 1 ? out.t : bit == 2 ? out.x : out.y) = *value;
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

}  // namespace vm
