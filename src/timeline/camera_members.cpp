#include "timeline/camera_members.h"

#include <algorithm>
#include <limits>
#include <tuple>

namespace vm::camera_path {

namespace {

constexpr double kMinZoomScale = 1.001;
// A zoom whose output span is shorter than this lies in a cut.
constexpr double kMinOutputSpan = 0.001;
// Kept ranges closer than this form one contiguous stretch for the lead time.
constexpr double kStretchJoin = 0.001;

// Heap orders over member indices: each says whether a ranks below b. Equal keys rank the
// later member lower, so ties keep the member met first.
struct CoveringOrder {
    const std::vector<Member>* members;
    bool operator()(std::size_t a, std::size_t b) const {
        const Member& x = (*members)[a];
        const Member& y = (*members)[b];
        auto kx = std::tie(x.start, x.end, x.segment->scale, x.idText);
        auto ky = std::tie(y.start, y.end, y.segment->scale, y.idText);
        return kx < ky || (kx == ky && a > b);
    }
};

struct ScaleOrder {
    const std::vector<Member>* members;
    bool operator()(std::size_t a, std::size_t b) const {
        return (*members)[a].segment->scale < (*members)[b].segment->scale;
    }
};

struct EndedOrder {
    const std::vector<Member>* members;
    bool operator()(std::size_t a, std::size_t b) const {
        const Member& x = (*members)[a];
        const Member& y = (*members)[b];
        auto kx = std::tie(x.end, x.start, x.idText);
        auto ky = std::tie(y.end, y.start, y.idText);
        return kx < ky || (kx == ky && a > b);
    }
};

template <class Order>
void pushHeap(std::vector<std::size_t>& heap, std::size_t i, Order order) {
    heap.push_back(i);
    std::push_heap(heap.begin(), heap.end(), order);
}

}  // namespace

OutputClock::OutputClock(const std::optional<std::vector<KeptRange>>& keptRanges, double duration) {
    if (!keptRanges || keptRanges->empty())
        return;
    map_.emplace(*keptRanges, duration);
    const auto& ranges = map_->ranges();
    double stretch = ranges.front().start;
    double largestEnd = -std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        if (i > 0 && ranges[i - 1].end + kStretchJoin < ranges[i].start)
            stretch = ranges[i].start;
        largestEnd = std::max(largestEnd, ranges[i].end);
        stretchStarts_.push_back(stretch);
        endsSoFar_.push_back(largestEnd);
    }
}

double OutputClock::earliestStart(double source) const {
    if (!map_)
        return -std::numeric_limits<double>::infinity();
    // The first range ending at or after `source` is where the running largest end first
    // reaches it; that running maximum ascends, so a binary search finds it.
    auto it = std::lower_bound(endsSoFar_.begin(), endsSoFar_.end(), source);
    if (it == endsSoFar_.end())
        return output(source);
    auto i = static_cast<std::size_t>(it - endsSoFar_.begin());
    if (source < map_->ranges()[i].start)
        return output(source);
    return output(stretchStarts_[i]);
}

std::vector<Member> makeMembers(const std::vector<ZoomSegment>& segments, const OutputClock& clock,
                                const CameraMotion& motion) {
    std::vector<Member> usable;
    for (const auto& segment : segments) {
        if (segment.end > segment.start && segment.scale > kMinZoomScale) {
            usable.push_back({0, &segment, segment.id.text(), 0, 0});
        }
    }
    std::stable_sort(usable.begin(), usable.end(), [](const Member& a, const Member& b) {
        const auto& x = *a.segment;
        const auto& y = *b.segment;
        return std::tie(x.start, x.end, x.scale, a.idText) <
               std::tie(y.start, y.end, y.scale, b.idText);
    });
    std::vector<Member> members;
    for (auto& member : usable) {
        double outStart = clock.output(member.segment->start);
        double outEnd = clock.output(member.segment->end);
        if (outEnd - outStart < kMinOutputSpan)
            continue;
        member.index = members.size();
        member.end = outEnd;
        member.start =
            std::max(outStart - motion.leadTime, clock.earliestStart(member.segment->start));
        members.push_back(std::move(member));
    }
    return members;
}

std::vector<Group> makeGroups(const std::vector<Member>& members, double groupGap) {
    std::vector<Group> groups;
    for (const auto& member : members) {
        if (!groups.empty() && member.start - groups.back().end < groupGap) {
            groups.back().end = std::max(groups.back().end, member.end);
            ++groups.back().count;
        } else {
            groups.push_back({member.start, member.end, member.index, 1});
        }
    }
    return groups;
}

void MemberChooser::enterGroup(const Group& group) {
    group_ = group;
    byStart_.clear();
    for (std::size_t i = group.first; i < group.first + group.count; ++i)
        byStart_.push_back(i);
    byEnd_ = byStart_;
    std::stable_sort(byStart_.begin(), byStart_.end(), [&](std::size_t a, std::size_t b) {
        return members_[a].start < members_[b].start;
    });
    std::stable_sort(byEnd_.begin(), byEnd_.end(), [&](std::size_t a, std::size_t b) {
        return members_[a].end < members_[b].end;
    });
    nextStart_ = nextEnd_ = 0;
    covering_.clear();
    byScale_.clear();
    lastEnded_.reset();
}

MemberChooser::Choice MemberChooser::choose(double out) {
    admit(out);
    dropEnded(covering_, false, out);
    dropEnded(byScale_, true, out);
    if (!covering_.empty()) {
        return {&members_[covering_.front()], members_[byScale_.front()].segment->scale};
    }
    const Member& chosen = members_[lastEnded_ ? *lastEnded_ : group_.first];
    return {&chosen, chosen.segment->scale};
}

// Moves the members that have started into the covering heaps and remembers the one that
// ended last.
void MemberChooser::admit(double out) {
    for (; nextStart_ < byStart_.size() && members_[byStart_[nextStart_]].start < out;
         ++nextStart_) {
        pushHeap(covering_, byStart_[nextStart_], CoveringOrder{&members_});
        pushHeap(byScale_, byStart_[nextStart_], ScaleOrder{&members_});
    }
    for (; nextEnd_ < byEnd_.size() && members_[byEnd_[nextEnd_]].end < out; ++nextEnd_) {
        std::size_t i = byEnd_[nextEnd_];
        if (!lastEnded_ || EndedOrder{&members_}(*lastEnded_, i))
            lastEnded_ = i;
    }
}

void MemberChooser::dropEnded(std::vector<std::size_t>& heap, bool byScale, double out) {
    while (!heap.empty() && members_[heap.front()].end < out) {
        if (byScale) {
            std::pop_heap(heap.begin(), heap.end(), ScaleOrder{&members_});
        } else {
            std::pop_heap(heap.begin(), heap.end(), CoveringOrder{&members_});
        }
        heap.pop_back();
    }
}

}  // namespace vm::camera_path
