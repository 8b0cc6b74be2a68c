#pragma once

#include <functional>

namespace vm {

// Keeps at most one player seek in flight while the target keeps moving (a scrub): a
// request while a seek is outstanding only replaces the target, and when the seek lands
// the newest target is sought if it moved. The player always ends at the newest target.
// One thread (the player's).
class ChaseSeek {
  public:
    // Seeks the player to `time` with `tolerance` on both sides and calls `landed` once
    // (finished or replaced).
    using Actuator =
        std::function<void(double time, double tolerance, std::function<void()> landed)>;

    explicit ChaseSeek(Actuator actuate) : actuate_(std::move(actuate)) {}

    void request(double time, double tolerance);
    bool inProgress() const { return inProgress_; }

  private:
    void actuate();

    Actuator actuate_;
    bool inProgress_ = false;
    double time_ = 0;
    double tolerance_ = 0;
};

}  // namespace vm
