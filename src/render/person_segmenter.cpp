#include "render/person_segmenter.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "platform/vision/masks.h"

namespace vm {
namespace {

// The backend's answer hardened, as a table over its 256 levels.
const std::array<std::uint8_t, 256>& hardening() {
    static const std::array<std::uint8_t, 256> table = [] {
        std::array<std::uint8_t, 256> out{};
        for (int v = 0; v < 256; ++v)
            out[size_t(v)] = PersonSegmenter::harden(std::uint8_t(v));
        return out;
    }();
    return table;
}

}  // namespace

std::optional<QImage> PersonModelBackend::segment(const QImage& frame) {
    return model_.segment(frame);
}

QSize PersonModelBackend::inputSize(QSize frame) const {
    return vision::PersonModel::inputSize(
        vision::PersonModel::kindFor(frame.width(), frame.height()));
}

PersonSegmenter::PersonSegmenter(std::unique_ptr<SegmentationBackend> backend)
    : backend_(backend ? std::move(backend) : std::make_unique<PersonModelBackend>()) {}

std::optional<std::int64_t> PersonSegmenter::keyFor(double t) {
    const double scaled = std::trunc(t * kRate);
    // 2^63 as a double: anything at or beyond it does not fit.
    constexpr double kLimit = 9223372036854775808.0;
    if (!std::isfinite(scaled) || scaled >= kLimit || scaled < -kLimit)
        return std::nullopt;
    return static_cast<std::int64_t>(scaled);
}

double PersonSegmenter::edgeSigma(int frameWidth) {
    return std::max(frameWidth / 900.0, 1.0);
}

std::uint8_t PersonSegmenter::harden(std::uint8_t coverage) {
    const double v = (coverage / 255.0 - 0.05 - 0.5) * 4 + 0.5;
    return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255));
}

std::optional<QImage> PersonSegmenter::mask(const QImage& frame, double t) {
    const auto key = keyFor(t);
    if (!key)
        return std::nullopt;
    std::promise<std::optional<QImage>> made;
    Pending cached;
    {
        std::lock_guard guard(lock_);
        for (const auto& [cachedKey, pending] : cache_)
            if (cachedKey == *key)
                cached = pending;
        if (!cached.valid()) {
            if (cache_.size() >= kMaxCache)
                cache_.pop_front();
            cache_.emplace_back(*key, made.get_future().share());
        }
    }
    if (cached.valid())
        return cached.get();  // made, or being made by another caller
    std::optional<QImage> mask = makeMask(frame);
    if (!mask) {
        // Nothing is kept for a key without a mask: the next frame of it tries again.
        std::lock_guard guard(lock_);
        std::erase_if(cache_, [&](const auto& entry) { return entry.first == *key; });
    }
    made.set_value(mask);
    return mask;
}

std::optional<QImage> PersonSegmenter::makeMask(const QImage& frame) {
    const int width = frame.width(), height = frame.height();
    if (frame.isNull() || width <= 0 || height <= 0)
        return std::nullopt;
    QSize wanted;
    {
        std::lock_guard guard(backendLock_);
        wanted = backend_->inputSize(frame.size());
    }
    if (wanted.isEmpty())
        wanted = frame.size();
    if (wanted.width() > kMaxInputWidth)
        wanted = QSize(kMaxInputWidth,
                       std::max(1, int(std::lround(wanted.height() * double(kMaxInputWidth) /
                                                   wanted.width()))));
    const QImage input = wanted == frame.size() ? frame : vision::scaledPicture(frame, wanted);
    std::optional<QImage> answer;
    {
        std::lock_guard guard(backendLock_);
        answer = backend_->segment(input);
    }
    if (!answer || answer->isNull() || answer->width() <= 0 || answer->height() <= 0)
        return std::nullopt;
    QImage out = vision::upsampleAlongEdges(*answer, frame, hardening());
    vision::softenMask(out, edgeSigma(width));
    return out;
}

}  // namespace vm
