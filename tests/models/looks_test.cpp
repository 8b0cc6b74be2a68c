#include <gtest/gtest.h>

#include "models/looks.h"

namespace vm {
namespace {

TEST(Looks, StoredTextsMatchExactly) {
    struct Case {
        const char* text;
        std::optional<CanvasAspect> aspect;
        std::optional<PiPPosition> position;
        std::optional<WindowFrameStyle> frame;
        std::optional<CameraBackdrop> backdrop;
        std::optional<CameraShape> shape;
        std::optional<CameraBorder> border;
    };
    const std::nullopt_t no = std::nullopt;
    const Case cases[] = {
        {"16:9", CanvasAspect::wide, no, no, no, no, no},
        {"16:9 ", no, no, no, no, no, no},
        {"Auto", CanvasAspect::automatic, no, no, no, no, no},
        {"auto", no, no, no, no, no, no},
        {"9:16", CanvasAspect::vertical, no, no, no, no, no},
        {"4:3", CanvasAspect::classic, no, no, no, no, no},
        {"21:9", no, no, no, no, no, no},
        {"Bottom Right", no, PiPPosition::bottomRight, no, no, no, no},
        {"Bottom right", no, no, no, no, no, no},
        {"bottomRight", no, no, no, no, no, no},
        {"Top Left", no, PiPPosition::topLeft, no, no, no, no},
        {"None", no, no, WindowFrameStyle::none, no, no, no},
        {"none", no, no, no, CameraBackdrop::none, no, CameraBorder::none},
        {"Browser", no, no, WindowFrameStyle::browser, no, no, no},
        {"browser", no, no, no, no, no, no},
        {"Blur", no, no, no, no, no, no},
        {"scene", no, no, no, CameraBackdrop::scene, no, no},
        {"squircle", no, no, no, no, CameraShape::squircle, no},
        {"Circle", no, no, no, no, no, no},
        {"candy", no, no, no, no, no, CameraBorder::candy},
        {"", no, no, no, no, no, no},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(json::enumFromRaw<CanvasAspect>(c.text), c.aspect);
        EXPECT_EQ(json::enumFromRaw<PiPPosition>(c.text), c.position);
        EXPECT_EQ(json::enumFromRaw<WindowFrameStyle>(c.text), c.frame);
        EXPECT_EQ(json::enumFromRaw<CameraBackdrop>(c.text), c.backdrop);
        EXPECT_EQ(json::enumFromRaw<CameraShape>(c.text), c.shape);
        EXPECT_EQ(json::enumFromRaw<CameraBorder>(c.text), c.border);
    }
}

}  // namespace
}  // namespace vm
