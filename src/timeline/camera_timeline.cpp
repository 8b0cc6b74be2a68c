#include "timeline/camera_timeline.h"

#include <algorithm>
#include <cmath>

#include "timeline/camera_members.h"

namespace vm {

namespace {

using camera_path::Group;
using camera_path::Member;
using camera_path::MemberChooser;
using camera_path::OutputClock;

// A damaged log could claim any length; past a day the grid would only exhaust memory.
constexpr double kMaxGridSeconds = 24 * 3600;
// Log scale at or below which the camera counts as not zoomed.
constexpr double kAtRest = 0.0005;

struct Point {
    double x = 0;
    double y = 0;
};
Point operator+(Point a, Point b) {
    return {a.x + b.x, a.y + b.y};
}
Point operator-(Point a, Point b) {
    return {a.x - b.x, a.y - b.y};
}
Point operator*(Point a, double f) {
    return {a.x * f, a.y * f};
}

// The pointer position at source times that only grow; linear between samples.
class PointerTrack {
  public:
    PointerTrack(const std::vector<MouseSample>& samples, Point centre)
        : samples_(samples), centre_(centre) {}

    Point at(double t) {
        if (samples_.empty())
            return centre_;
        while (cursor_ + 1 < samples_.size() && samples_[cursor_ + 1].t <= t)
            ++cursor_;
        const MouseSample& a = samples_[cursor_];
        if (cursor_ + 1 == samples_.size() || a.t >= t)
            return {a.x, a.y};
        const MouseSample& b = samples_[cursor_ + 1];
        double f = (t - a.t) / std::max(b.t - a.t, 1e-6);
        return {a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f};
    }

  private:
    const std::vector<MouseSample>& samples_;
    Point centre_;
    std::size_t cursor_ = 0;
};

// Runs the frame loop: pick the zoom, aim, ramp the target, step the springs.
class PathBuilder {
  public:
    PathBuilder(const EventsFile& events, const CameraMotion& motion, const OutputClock& clock,
                const std::vector<Member>& members, const std::vector<Group>& groups, double width,
                double height)
        : motion_(motion),
          clock_(clock),
          groups_(groups),
          chooser_(members),
          pointer_(events.samples, {width / 2, height / 2}),
          width_(width),
          height_(height),
          aspect_(height / width),
          halfDiag_(std::hypot(0.5, 0.5 * height / width)),
          aim_{width / 2, height / 2} {}

    std::vector<CameraFrame> run(std::size_t count) {
        std::vector<CameraFrame> frames;
        frames.reserve(count);
        double previousOut = clock_.output(0);
        for (std::size_t k = 0; k < count; ++k) {
            const double t = static_cast<double>(k) / CameraTimeline::kGridFPS;
            const double out = clock_.output(t);
            const double dt = k == 0 ? 0 : std::max(out - previousOut, 0.0);
            previousOut = out;
            const Group* group = activeGroup(out);
            if (group != nullptr) {
                steer(out, t);
            } else {
                targetLn_ = 0;
                chosenDuration_ = 0;
                previousMember_.reset();
            }
            ramp(dt, group != nullptr);
            frames.push_back(stepSprings(dt));
        }
        return frames;
    }

  private:
    const Group* activeGroup(double out) {
        while (groupCursor_ < groups_.size() && groups_[groupCursor_].end < out)
            ++groupCursor_;
        if (groupCursor_ == groups_.size() || !(out > groups_[groupCursor_].start))
            return nullptr;
        if (enteredGroup_ != groupCursor_) {
            chooser_.enterGroup(groups_[groupCursor_]);
            enteredGroup_ = groupCursor_;
        }
        return &groups_[groupCursor_];
    }

    void steer(double out, double t) {
        auto choice = chooser_.choose(out);
        const ZoomSegment& segment = *choice.member->segment;
        if (segment.targetX && segment.targetY) {
            aim_ = {*segment.targetX, *segment.targetY};
        } else {
            followPointer(pointer_.at(t), choice.member->index);
        }
        previousMember_ = choice.member->index;
        aimAt(choice.scale, choice.member->end - choice.member->start);
    }

    // The aim snaps to the pointer when another zoom takes over; otherwise it trails the
    // pointer only once it leaves the dead zone (sized by the previous frame's scale).
    void followPointer(Point p, std::size_t memberIndex) {
        if (previousMember_ != memberIndex)
            aim_ = p;
        const double z = std::exp(lnZ_);
        aim_.x = trail(aim_.x, p.x, width_ / z * motion_.deadZone);
        aim_.y = trail(aim_.y, p.y, height_ / z * motion_.deadZone);
    }

    static double trail(double aim, double pointer, double deadZone) {
        if (!(std::abs(pointer - aim) > deadZone))
            return aim;
        return pointer > aim ? pointer - deadZone : pointer + deadZone;
    }

    // Where the visible window of a zoom of scale s must lie, normalised, to centre the aim.
    static double normalised(double aim, double size, double s) {
        const double travel = size - size / s;
        if (travel <= 1e-9)
            return 0.5;
        return std::clamp((aim - size / (2 * s)) / travel, 0.0, 1.0);
    }

    void aimAt(double scale, double chosenDuration) {
        targetLn_ = std::log(scale);
        const Point next{normalised(aim_.x, width_, scale), normalised(aim_.y, height_, scale)};
        // At scale 1 the pan is invisible: jump there, so the zoom heads straight for the aim.
        if (lnZ_ <= kAtRest) {
            ramp_ = pos_ = next;
            vP_ = {0, 0};
        } else if (rampLn_ <= kAtRest) {
            ramp_ = next;
        }
        target_ = next;
        chosenDuration_ = chosenDuration;
    }

    // Moves the ramped target towards the target at a bounded speed; zoom and pan travel the
    // same fraction so that they arrive together. The zoom slows near the picture's edges.
    void ramp(double dt, bool active) {
        const double m = std::max({std::exp(lnZ_), std::exp(rampLn_), std::exp(targetLn_)});
        const double dLn = targetLn_ - rampLn_;
        const Point dP = target_ - ramp_;
        const double panDistance = std::hypot(dP.x * (m - 1), dP.y * (m - 1) * aspect_);
        const double far =
            std::hypot(std::max(ramp_.x, 1 - ramp_.x), std::max(ramp_.y, 1 - ramp_.y) * aspect_);
        double rate = motion_.zoomSpeed * std::sqrt(halfDiag_ / std::max(far, halfDiag_));
        if (active && dLn > 0) {
            rate = std::max(rate,
                            targetLn_ / (motion_.zoomInShare * std::max(chosenDuration_, 0.001)));
        }
        const double T = std::max(std::abs(dLn) / rate, panDistance / motion_.panSpeed);
        const double f = dt <= 0 ? 0 : (dt >= T ? 1 : dt / T);
        rampLn_ += dLn * f;
        ramp_ = ramp_ + dP * f;
    }

    // Exact critically damped steps of both springs towards the ramped target.
    CameraFrame stepSprings(double dt) {
        const double omega = motion_.springFrequency;
        const double decay = std::exp(-omega * dt);
        const double e = lnZ_ - rampLn_;
        const double q = (omega * e + vZ_) * dt;
        const double next = (e + q) * decay + rampLn_;
        double scale = 1;
        if (next < 0) {
            lnZ_ = 0;
            vZ_ = 0;
        } else {
            vZ_ = (vZ_ - q * omega) * decay;
            lnZ_ = next;
            scale = std::max(std::exp(next), 1.0);
        }
        const Point d = pos_ - ramp_;
        const Point qP = (d * omega + vP_) * dt;
        pos_ = (d + qP) * decay + ramp_;
        vP_ = (vP_ - qP * omega) * decay;

        const Point c{std::clamp(pos_.x, 0.0, 1.0), std::clamp(pos_.y, 0.0, 1.0)};
        const Point visible{width_ / scale, height_ / scale};
        return {scale, visible.x / 2 + (width_ - visible.x) * c.x,
                visible.y / 2 + (height_ - visible.y) * c.y};
    }

    const CameraMotion& motion_;
    const OutputClock& clock_;
    const std::vector<Group>& groups_;
    MemberChooser chooser_;
    PointerTrack pointer_;
    const double width_;
    const double height_;
    const double aspect_;
    const double halfDiag_;

    double lnZ_ = 0;
    double vZ_ = 0;
    double rampLn_ = 0;
    double targetLn_ = 0;
    Point pos_{0.5, 0.5};
    Point vP_{0, 0};
    Point ramp_{0.5, 0.5};
    Point target_{0.5, 0.5};
    Point aim_;
    double chosenDuration_ = 0;
    std::optional<std::size_t> previousMember_;
    std::size_t groupCursor_ = 0;
    std::optional<std::size_t> enteredGroup_;
};

}  // namespace

CameraTimeline::CameraTimeline(const EventsFile& events, const std::vector<ZoomSegment>& segments,
                               const std::optional<std::vector<KeptRange>>& keptRanges,
                               const CameraMotion& motion)
    : width_(static_cast<double>(events.meta.pixelWidth)),
      height_(static_cast<double>(events.meta.pixelHeight)) {
    const CameraFrame centred{1, width_ / 2, height_ / 2};
    const double duration =
        std::isnan(events.meta.duration) ? 0.1 : std::max(events.meta.duration, 0.1);
    // Without a picture size there is nothing to pan over.
    if (!(width_ > 0 && height_ > 0)) {
        frames_ = {centred};
        return;
    }
    const OutputClock clock(keptRanges, duration);
    const auto members = camera_path::makeMembers(segments, clock, motion);
    if (members.empty()) {
        frames_ = {centred};
        return;
    }
    const auto groups = camera_path::makeGroups(members, motion.groupGap);
    const auto count = static_cast<std::size_t>(std::min(duration, kMaxGridSeconds) * kGridFPS) + 2;
    frames_ = PathBuilder(events, motion, clock, members, groups, width_, height_).run(count);
}

CameraFrame CameraTimeline::camera(double sourceTime) const {
    if (frames_.empty())
        return {1, width_ / 2, height_ / 2};
    if (frames_.size() == 1)
        return frames_.front();
    const double x = std::isnan(sourceTime) ? 0 : std::max(sourceTime, 0.0) * kGridFPS;
    const std::size_t last = frames_.size() - 2;
    const std::size_t i = x >= static_cast<double>(last) ? last : static_cast<std::size_t>(x);
    const double f = std::min(x - static_cast<double>(i), 1.0);
    const CameraFrame& a = frames_[i];
    const CameraFrame& b = frames_[i + 1];
    return {a.scale + (b.scale - a.scale) * f, a.cx + (b.cx - a.cx) * f, a.cy + (b.cy - a.cy) * f};
}

}  // namespace vm
