#include "editor/chase_seek.h"

namespace vm {

void ChaseSeek::request(double time, double tolerance) {
    time_ = time;
    tolerance_ = tolerance;
    if (!inProgress_)
        actuate();
}

void ChaseSeek::actuate() {
    inProgress_ = true;
    const double target = time_;
    actuate_(target, tolerance_, [this, target] {
        if (time_ != target)
            actuate();
        else
            inProgress_ = false;
    });
}

}  // namespace vm
