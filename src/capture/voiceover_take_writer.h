#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "base/error.h"
#include "platform/audio/audio_source.h"

namespace vm {

namespace media {
class MovieWriter;
}

// Turns the microphone chunks of one narration take (48 kHz mono float, stamped on the
// monotonic clock) into one AAC file, 48 kHz mono 128 kb/s, in the MPEG-4 audio container
// (the caller names it ".m4a").
//
// The file's timeline is kept continuous: a hole in the stream longer than 5 ms and up to
// 10 s is filled with digital silence, so every moment of the file lies as far from the
// first sample as it did at the microphone; longer holes are left open and counted. Time 0
// of the file is the first chunk written.
//
// It never waits for the encoder: chunks go to an encoding thread through a bounded queue,
// and a chunk that finds the queue full is dropped and counted.
//
// Threads: not thread-safe; one owner thread at a time calls append(), then finish() or
// discard(). The encoding thread is the writer's own.
class VoiceoverTakeWriter {
  public:
    static constexpr int kSampleRate = AudioChunk::kSampleRate;
    static constexpr int64_t kBitRate = 128'000;
    // Chunks the encoding thread may have waiting: 2.5 s of 10 ms chunks, or a filled
    // gap of 10 s with room to spare.
    static constexpr size_t kQueueCapacity = 256;

    // Deletes whatever is at `path` and opens the file for writing. Fails with the media
    // layer's error.
    static Result<std::unique_ptr<VoiceoverTakeWriter>> create(
        const std::filesystem::path& path, size_t queueCapacity = kQueueCapacity);
    ~VoiceoverTakeWriter();  // discards a file that was neither finished nor discarded

    VoiceoverTakeWriter(const VoiceoverTakeWriter&) = delete;
    VoiceoverTakeWriter& operator=(const VoiceoverTakeWriter&) = delete;

    // Takes one mono chunk. False only when the writer is no longer writing or has failed
    // (error() says why); true otherwise, also for chunks it dropped.
    bool append(const AudioChunk& chunk);
    // Completes the file; true when it is complete. With nothing written it cancels and
    // gives false (the caller deletes the file).
    bool finish();
    // Stops writing and deletes the file.
    void discard();

    // The largest finite sample magnitude of a chunk, at most 1.
    static float peakLevel(const AudioChunk& chunk);

    const std::filesystem::path& path() const { return path_; }
    // Monotonic nanoseconds of the first chunk written: time 0 of the file.
    std::optional<int64_t> firstPTS() const { return firstPTS_; }
    double writtenSeconds() const { return double(writtenFrames_) / kSampleRate; }
    int64_t writtenFrames() const { return writtenFrames_; }
    std::optional<Error> error() const;

    // Host-clock seconds of the first chunk written; set by the recorder, never here.
    std::optional<double> firstHostTime;

    int64_t filledGaps() const { return filledGaps_; }
    double filledSeconds() const { return double(filledFrames_) / kSampleRate; }
    int64_t droppedBuffers() const { return droppedBuffers_; }
    double unfilledSeconds() const { return unfilledSeconds_; }

  private:
    enum class Status { writing, completed, failed, cancelled };
    enum class Fill { filled, notReady, failed, unfillable };

    VoiceoverTakeWriter(std::filesystem::path path, std::unique_ptr<media::MovieWriter> movie,
                        size_t capacity);
    Status status() const;
    bool inputReady() const;
    bool enqueue(std::vector<float> samples);
    // How far `ptsNs` lies after the expected time, in thirds of a nanosecond: 48 kHz
    // frames are 62,500 of them, so the sums below stay exact integers.
    int64_t lateness(int64_t ptsNs) const;
    Fill fillSilence(int64_t untilNs);
    void encodeLoop();
    void stopEncoding(bool finishFile);

    std::filesystem::path path_;
    std::optional<int64_t> firstPTS_;
    // The expected time of the next chunk: nextAnchorNs_ + nextFrames_ frames.
    std::optional<int64_t> nextAnchorNs_;
    int64_t nextFrames_ = 0;
    int64_t writtenFrames_ = 0;
    bool filling_ = false;
    int64_t filledGaps_ = 0;
    int64_t filledFrames_ = 0;
    int64_t droppedBuffers_ = 0;
    double unfilledSeconds_ = 0;
    Status ownStatus_ = Status::writing;  // the owner's view; failures come from the encoder

    // Shared with the encoding thread.
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::vector<float>> queue_;
    size_t capacity_;
    bool closing_ = false;
    bool finishFile_ = false;
    std::optional<Error> failure_;
    std::unique_ptr<media::MovieWriter> movie_;
    std::thread encoder_;
};

}  // namespace vm
