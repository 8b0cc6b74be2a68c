#pragma once

#include <memory>
#include <string>
#include <utility>
#include <variant>

namespace vm {

// An error of the program's own, or one passed up from a library, with the
// error that caused it when there is one. Values, copied freely across threads.
struct Error {
    static constexpr const char* kDomain = "Vellomark";

    std::string domain = kDomain;
    int code = 0;
    std::string message;
    std::shared_ptr<const Error> underlying;

    static Error make(int code, std::string message) {
        return {kDomain, code, std::move(message), {}};
    }
    Error causedBy(Error cause) && {
        underlying = std::make_shared<const Error>(std::move(cause));
        return std::move(*this);
    }
    bool operator==(const Error& other) const {
        return domain == other.domain && code == other.code && message == other.message;
    }
};

// The error every long operation ends with when the user stops it; callers tell it
// apart from all others with isCancellation().
Error cancellationError();
bool isCancellation(const Error& error);

// A value or an error. Exceptions never cross threads or library boundaries: this does.
template <class T>
class [[nodiscard]] Result {
  public:
    Result(T value) : state_(std::move(value)) {}
    Result(Error error) : state_(std::move(error)) {}

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }
    T& value() & { return std::get<0>(state_); }
    const T& value() const& { return std::get<0>(state_); }
    T&& value() && { return std::get<0>(std::move(state_)); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    const Error& error() const { return std::get<1>(state_); }

  private:
    std::variant<T, Error> state_;
};

template <>
class [[nodiscard]] Result<void> {
  public:
    Result() = default;
    Result(Error error) : error_(std::make_shared<Error>(std::move(error))) {}

    bool ok() const { return !error_; }
    explicit operator bool() const { return ok(); }
    const Error& error() const { return *error_; }

  private:
    std::shared_ptr<Error> error_;
};

}  // namespace vm
