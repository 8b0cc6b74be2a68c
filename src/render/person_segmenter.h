#pragma once

#include <QImage>
#include <QSize>

#include <cstdint>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "platform/vision/person_model.h"

namespace vm {

// The step that tells the person from the room in a webcam frame. A backend sees one frame
// at a time (PersonSegmenter serialises the calls) and may keep state between calls.
class SegmentationBackend {
  public:
    virtual ~SegmentationBackend() = default;

    // `frame` is a colour image (premultiplied) at most 1024 pixels wide. Returns a mask
    // (QImage::Format_Alpha8, or Grayscale8 read as coverage) that is 255 where the person
    // is and 0 elsewhere, or nothing when no person mask can be made. Any size with the
    // frame's proportions: the segmenter upsamples it along the frame's own edges.
    virtual std::optional<QImage> segment(const QImage& frame) = 0;

    // The size a frame of `frame`'s size is to be handed over at; by default its own. The
    // segmenter scales the frame there in one step, but never hands over more than 1024
    // pixels of width (a wider wish is scaled down to that, proportions kept).
    virtual QSize inputSize(QSize frame) const { return frame; }
};

// The built-in backend: the person-segmentation model of the vision layer, which answers
// at the model's own resolution.
class PersonModelBackend final : public SegmentationBackend {
  public:
    std::optional<QImage> segment(const QImage& frame) override;
    // The model's input: it would stretch any frame to it, so the frame is scaled there
    // once rather than first to 1024 pixels and then again.
    QSize inputSize(QSize frame) const override;

  private:
    vision::PersonModel model_;
};

// Person masks of webcam frames, one backend call per 1/15 s of source time. The backend's
// answer is brought to the frame's size along the picture's edges (a guided filter), cut
// hard (uncertain pixels go to the room) and then given a soft edge. One segmenter belongs to one
// frame composer.
class PersonSegmenter {
  public:
    static constexpr int kMaxCache = 6;          // masks kept, oldest dropped first
    static constexpr double kRate = 15;          // keys per second of source time
    static constexpr int kMaxInputWidth = 1024;  // wider frames are scaled down for the backend

    // Takes the backend; PersonModelBackend when none is given.
    explicit PersonSegmenter(std::unique_ptr<SegmentationBackend> backend = nullptr);

    // The person mask of `frame` (a colour image) at source time `t` seconds: an Alpha8
    // image of the frame's size, 255 on the person. Frames whose times share a key
    // (t × 15 truncated toward zero) share one mask, whatever the frame; the six newest
    // keys are kept. Nothing, and nothing cached, for an empty frame, a time that is not a
    // finite number, or a backend that finds no person. Any thread: the backend runs for
    // one frame at a time and each key once (callers of a key being made wait for it),
    // while bringing its answer to the frame's size runs on the calling thread, so an
    // export drawing several frames at once finishes masks of different keys side by side.
    std::optional<QImage> mask(const QImage& frame, double t);

    // The cache key of a source time; nothing for a time that is not finite or whose key
    // would not fit 64 bits.
    static std::optional<std::int64_t> keyFor(double t);

    // The sigma of the blur that softens the mask's edge: max(width / 900, 1).
    static double edgeSigma(int frameWidth);

    // Hardens the backend's answer (scaled to the frame): brightness −0.05, contrast 4 about
    // the middle grey, limited to 0 … 1. Coverage in 0 … 255.
    static std::uint8_t harden(std::uint8_t coverage);

  private:
    std::optional<QImage> makeMask(const QImage& frame);

    using Pending = std::shared_future<std::optional<QImage>>;

    std::mutex backendLock_;  // one backend call at a time
    std::unique_ptr<SegmentationBackend> backend_;
    std::mutex lock_;                                     // guards cache_
    std::deque<std::pair<std::int64_t, Pending>> cache_;  // oldest first; made or being made
};

}  // namespace vm
