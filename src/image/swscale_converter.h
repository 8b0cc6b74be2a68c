#pragma once

#include <memory>

#include "image/yuv_convert.h"

struct SwsContext;

namespace vm::image {

// The same conversion as yuvToBgra() done by libswscale, kept so the two can be measured
// and checked against each other. One converter serves frames of one layout and size; it is
// not safe to use from two threads at once.
class SwscaleConverter {
  public:
    // threads: slice threads libswscale may use (1 = the caller only).
    SwscaleConverter(ChromaLayout layout, int width, int height, int threads);
    ~SwscaleConverter();
    SwscaleConverter(const SwscaleConverter&) = delete;
    SwscaleConverter& operator=(const SwscaleConverter&) = delete;

    // False when the library refused the layout, size or options.
    bool valid() const { return context_ != nullptr; }

    // Converts one frame of this converter's layout and size; false when it did not.
    bool convert(const YuvFrameView& frame, uint8_t* target, int targetStride);

  private:
    struct ContextDeleter {
        void operator()(SwsContext* context) const;
    };
    std::unique_ptr<SwsContext, ContextDeleter> context_;
    ChromaLayout layout_;
    int width_;
    int height_;
};

}  // namespace vm::image
