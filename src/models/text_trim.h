#pragma once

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

}  // namespace vm
