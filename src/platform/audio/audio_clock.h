#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "platform/audio/audio_source.h"

namespace vm {

// Stamps one recording's continuous stream of sound on the monotonic clock from
// measurements of when its chunks were heard, which may be missing or jitter. Stamps
// advance by the frames delivered, so the written track has neither gaps nor overlaps;
// where they stand comes from the measurements alone:
// - the first chunks are held back until kAnchorMeasures measurements have come, and all
//   of them are stamped from the median of those (so the first second is as right as the
//   rest); without any measurement for kMaxHeld chunks, the time they arrived stands in;
// - afterwards the stamps follow the median of the last measurements whenever it is more
//   than kToleranceNs away, early or late, so they keep within a few milliseconds of the
//   sound server's clock however the two clocks drift. A step back never stamps a chunk
//   before the one ahead of it: what order forbids is taken over the following chunks.
// Plain logic; one thread at a time.
class AudioClock {
  public:
    static constexpr int kAnchorMeasures = 5;
    static constexpr size_t kMaxHeld = 30;
    static constexpr size_t kWindow = 50;
    static constexpr int64_t kToleranceNs = 2'000'000;

    // A chunk as it came, with when its first frame was heard (nothing when unknown) and
    // when it arrived minus its length (a rough stand-in), monotonic nanoseconds.
    void add(std::shared_ptr<AudioChunk> chunk, std::optional<int64_t> heardNs, int64_t arrivedNs);
    // The next stamped chunk, in order; null when none is ready.
    std::shared_ptr<AudioChunk> take();
    // Stamps the chunks still held back (the stream ends before enough measurements came)
    // from what is known, so take() hands them out.
    void release();

  private:
    void anchor(int64_t anchorNs);
    int64_t stamp(int64_t frame) const;

    int64_t frames_ = 0;                      // frames added so far
    std::optional<int64_t> anchorNs_;         // when frame 0 was heard
    std::optional<int64_t> arrivalAnchorNs_;  // the same from the first chunk's arrival
    std::optional<int64_t> lastStampNs_;      // the newest chunk's stamp: stamps only rise
    std::vector<int64_t> anchorMeasures_;
    std::deque<std::pair<std::shared_ptr<AudioChunk>, int64_t>> held_;  // chunk, first frame
    std::deque<int64_t> errors_;  // measured minus stamped, newest last
    std::deque<std::shared_ptr<AudioChunk>> ready_;
};

}  // namespace vm
