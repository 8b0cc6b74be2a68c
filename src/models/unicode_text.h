#pragma once

#include <string>
#include <string_view>

namespace vm {

enum class TrimSet {
    horizontalSpace,          // blanks and tabs: tab and every Unicode space separator
    whitespaceAndLineBreaks,  // the above, plus line feed, carriage return, vertical tab,
                              // form feed, next line and the line and paragraph separators
};

// The UTF-8 text without the characters of `set` at either end; the middle is untouched.
// Invalid UTF-8 is never trimmed. The result views into `text`.
std::string_view trimmed(std::string_view text, TrimSet set);

// The characters of UTF-8 text; each byte that is no valid UTF-8 becomes U+FFFD. Overlong
// forms, surrogates and values past U+10FFFF are not valid.
std::u32string decodeUtf8(std::string_view text);

}  // namespace vm
