#pragma once

#include <cstdlib>
#include <string>

namespace vm::testing {

// Sets an environment variable while the value lives, and puts back what was there
// before. Make it before the threads that read it start, since the environment is not
// safe to change under running readers.
class EnvironmentOverride {
  public:
    EnvironmentOverride(const char* variable, const std::string& value) : variable_(variable) {
        if (const char* old = std::getenv(variable)) {
            hadValue_ = true;
            previous_ = old;
        }
        setenv(variable, value.c_str(), 1);
    }
    ~EnvironmentOverride() {
        if (hadValue_)
            setenv(variable_, previous_.c_str(), 1);
        else
            unsetenv(variable_);
    }
    EnvironmentOverride(const EnvironmentOverride&) = delete;
    EnvironmentOverride& operator=(const EnvironmentOverride&) = delete;

  private:
    const char* variable_;
    bool hadValue_ = false;
    std::string previous_;
};

}  // namespace vm::testing
