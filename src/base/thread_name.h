#pragma once

#include <cstddef>
#include <string_view>

namespace vm {

// A thread's name as the system shows it (top, ps, debuggers, /proc/<pid>/task/<tid>/comm).
// Linux keeps at most 15 bytes and refuses a longer name whole, which leaves the thread
// under the name of the thread that started it; a literal name longer than that does not
// compile.
class ThreadName {
  public:
    static constexpr std::size_t kMaxLength = 15;

    template <std::size_t N>
    consteval ThreadName(const char (&text)[N]) : text_(text) {
        static_assert(N >= 2, "a thread needs a name");
        if (N - 1 > kMaxLength)
            throw "a thread name holds at most 15 characters";
    }

    const char* c_str() const { return text_; }

  private:
    const char* text_;
};

// Names the calling thread. Threads it starts later begin with the same name.
void nameCurrentThread(ThreadName name);
// The same for a name made at run time: a longer one keeps its last 15 bytes, the end of
// a dotted name being the part that tells threads apart.
void nameCurrentThreadByTail(std::string_view name);

}  // namespace vm
