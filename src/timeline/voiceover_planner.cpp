#include "timeline/voiceover_planner.h"

#include <algorithm>
#include <cmath>
#include <queue>

#include "timeline/clip_map.h"

namespace vm {

namespace VoiceoverPlanner {

namespace {

constexpr double kUnloweredLevel = 0.999;
constexpr double kBridgeGap = 0.05;
constexpr double kTouch = 0.0005;
constexpr double kSameLevel = 0.000001;
constexpr double kMinPiece = 0.005;

// NaN goes to the lower bound, so a damaged value can only make things quieter.
double clampLevel(double value, double lo, double hi) {
    return std::isnan(value) ? lo : std::clamp(value, lo, hi);
}

// Calls fn(index) for every range of the map that overlaps [from, to). For the usual map
// without overlaps the range ends ascend, so a binary search finds the first candidate and the
// walk stops at the first range starting at or after `to`.
template <class Fn>
void forEachRangeOverlapping(const ClipMap& map, double from, double to, Fn&& fn) {
    const auto& ranges = map.ranges();
    std::size_t first = 0;
    if (map.disjoint()) {
        first = static_cast<std::size_t>(
            std::partition_point(ranges.begin(), ranges.end(),
                                 [&](const KeptRange& r) { return r.end <= from; }) -
            ranges.begin());
    }
    for (std::size_t i = first; i < ranges.size(); ++i) {
        if (map.disjoint() && ranges[i].start >= to)
            break;
        fn(i);
    }
}

std::vector<Duck> rawDucks(const std::vector<VoiceoverSegment>& segments, const ClipMap& map) {
    std::vector<Duck> raw;
    for (const auto& segment : segments) {
        if (!(segment.originalVolume < kUnloweredLevel) || !(segment.end > segment.start))
            continue;
        const double level = clampLevel(segment.originalVolume, 0, 1);
        forEachRangeOverlapping(map, segment.start, segment.end, [&](std::size_t i) {
            const auto& range = map.ranges()[i];
            double lo = std::max(range.start, segment.start);
            double hi = std::min(range.end, segment.end);
            if (!(lo < hi))
                return;
            double speed = range.effectiveSpeed();
            Duck duck{map.offsets()[i] + (lo - range.start) / speed,
                      map.offsets()[i] + (hi - range.start) / speed, level};
            // Rounding can collapse a sliver of a clip far into the output to nothing.
            if (duck.end > duck.start)
                raw.push_back(duck);
        });
    }
    std::stable_sort(raw.begin(), raw.end(), [](const Duck& a, const Duck& b) {
        return a.start < b.start || (a.start == b.start && a.end < b.end);
    });
    return raw;
}

// Splits the output at every duck boundary and gives each piece the lowest level of the ducks
// covering it (1 where none does), joining neighbours of the same level.
std::vector<Duck> sweep(const std::vector<Duck>& raw) {
    std::vector<double> bounds;
    bounds.reserve(raw.size() * 2);
    for (const auto& duck : raw) {
        bounds.push_back(duck.start);
        bounds.push_back(duck.end);
    }
    std::sort(bounds.begin(), bounds.end());
    bounds.erase(std::unique(bounds.begin(), bounds.end()), bounds.end());

    // Lowest level on top. A duck that has ended stays until it surfaces: the bounds only
    // grow, so once ended it is ended for good.
    auto louder = [](const Duck& a, const Duck& b) { return a.level > b.level; };
    std::priority_queue<Duck, std::vector<Duck>, decltype(louder)> active(louder);
    std::vector<Duck> swept;
    std::size_t next = 0;
    for (std::size_t i = 0; i + 1 < bounds.size(); ++i) {
        const double a = bounds[i];
        for (; next < raw.size() && raw[next].start <= a; ++next)
            active.push(raw[next]);
        while (!active.empty() && active.top().end <= a)
            active.pop();
        const double level = active.empty() ? 1 : active.top().level;
        if (swept.empty() || swept.back().level != level) {
            swept.push_back({a, bounds[i + 1], level});
        } else {
            swept.back().end = bounds[i + 1];
        }
    }
    return swept;
}

std::vector<Duck> cleanUp(const std::vector<Duck>& swept) {
    std::vector<Duck> out;
    for (std::size_t k = 0; k < swept.size(); ++k) {
        Duck span = swept[k];
        const double length = span.end - span.start;
        if (span.level >= kUnloweredLevel) {
            bool outer = k == 0 || k + 1 == swept.size();
            if (outer || length >= kBridgeGap)
                continue;
            span.level = std::max(swept[k - 1].level, swept[k + 1].level);
        }
        if (!out.empty() && span.start - out.back().end <= kTouch &&
            (std::abs(span.level - out.back().level) < kSameLevel || length < kTouch)) {
            out.back().end = span.end;
        } else if (length >= kTouch) {
            out.push_back(span);
        }
    }
    return out;
}

bool pieceOrder(const Piece& a, const Piece& b) {
    if (a.outputStart != b.outputStart)
        return a.outputStart < b.outputStart;
    if (a.fileStart != b.fileStart)
        return a.fileStart < b.fileStart;
    return a.file < b.file;
}

void addPiece(std::vector<Piece>& list, Piece piece) {
    if (!list.empty()) {
        Piece& last = list.back();
        bool continuesOutput =
            std::abs(last.outputStart + last.duration - piece.outputStart) <= kTouch;
        bool continuesFile = std::abs(last.fileStart + last.duration - piece.fileStart) <= kTouch;
        if (continuesOutput && continuesFile) {
            last.duration += piece.duration;
            return;
        }
    }
    list.push_back(std::move(piece));
}

std::vector<Piece> segmentPieces(const VoiceoverSegment& segment, double fileLength,
                                 const ClipMap& map) {
    std::vector<Piece> list;
    forEachRangeOverlapping(map, segment.start, segment.end, [&](std::size_t i) {
        const auto& range = map.ranges()[i];
        if (range.speed && *range.speed != 1)
            return;
        double lo = std::max(range.start, segment.start);
        double hi = std::min(range.end, segment.end);
        if (!(hi > lo))
            return;
        double f = lo - segment.start + segment.fileOffset;
        double fileStart = std::max(0.0, f);
        double s = f < 0 ? lo - f : lo;
        double duration = std::min(fileLength - fileStart, hi - s);
        if (!(duration >= kMinPiece))
            return;
        addPiece(list, {*segment.file, s - range.start + map.offsets()[i], fileStart, duration,
                        clampLevel(segment.volume, 0, 2)});
    });
    return list;
}

}  // namespace

std::vector<Duck> ducks(const std::vector<VoiceoverSegment>& segments,
                        const std::vector<KeptRange>& clips, double sourceDuration) {
    const ClipMap map(clips, sourceDuration);
    auto raw = rawDucks(segments, map);
    if (raw.empty())
        return {};
    return cleanUp(sweep(raw));
}

std::vector<Piece> pieces(const std::vector<VoiceoverSegment>& segments,
                          const std::vector<KeptRange>& clips, double sourceDuration,
                          const FileDurations& fileDurations) {
    const ClipMap map(clips, sourceDuration);
    std::vector<Piece> result;
    for (const auto& segment : segments) {
        if (!segment.file || !(segment.end > segment.start))
            continue;
        auto length = fileDurations.find(*segment.file);
        if (length == fileDurations.end())
            continue;
        auto list = segmentPieces(segment, length->second, map);
        result.insert(result.end(), list.begin(), list.end());
    }
    std::stable_sort(result.begin(), result.end(), pieceOrder);
    return result;
}

std::vector<std::vector<Piece>> packTracks(std::vector<Piece> pieces) {
    std::stable_sort(pieces.begin(), pieces.end(), pieceOrder);
    std::vector<std::vector<Piece>> tracks;
    // Work is pieces times the deepest overlap, which is the number of tracks.
    for (auto& piece : pieces) {
        auto fits = [&](const std::vector<Piece>& track) {
            return track.back().outputStart + track.back().duration <= piece.outputStart + kTouch;
        };
        auto track = std::find_if(tracks.begin(), tracks.end(), fits);
        if (track == tracks.end()) {
            tracks.push_back({std::move(piece)});
        } else {
            track->push_back(std::move(piece));
        }
    }
    return tracks;
}

std::vector<VoiceoverSegment> carve(const std::vector<VoiceoverSegment>& existing,
                                    const std::vector<VoiceoverSegment>& around) {
    constexpr double kShortestPiece = 0.05;
    std::vector<std::pair<double, double>> cuts;
    for (const auto& segment : around) {
        if (segment.end > segment.start)
            cuts.emplace_back(segment.start, segment.end);
    }
    if (cuts.empty())
        return existing;
    std::vector<VoiceoverSegment> result;
    for (const auto& segment : existing) {
        std::vector<VoiceoverSegment> pieces{segment};
        for (const auto& [cutStart, cutEnd] : cuts) {
            std::vector<VoiceoverSegment> next;
            for (const auto& piece : pieces) {
                if (cutStart >= piece.end || cutEnd <= piece.start) {
                    next.push_back(piece);
                    continue;
                }
                VoiceoverSegment right = piece;
                right.start = cutEnd;
                right.fileOffset = piece.fileOffset + (cutEnd - piece.start);
                if (cutStart > piece.start) {
                    VoiceoverSegment left = piece;
                    left.end = cutStart;
                    next.push_back(left);
                    if (piece.end > cutEnd) {
                        right.id = Uuid::random();
                        next.push_back(right);
                    }
                } else if (piece.end > cutEnd) {
                    next.push_back(right);
                }
            }
            pieces = std::move(next);
        }
        for (auto& piece : pieces) {
            if (piece.end - piece.start >= kShortestPiece)
                result.push_back(std::move(piece));
        }
    }
    return result;
}

}  // namespace VoiceoverPlanner

}  // namespace vm
