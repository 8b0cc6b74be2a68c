#pragma once

#include <QPointF>

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "render/canvas_rect.h"

namespace vm {

// The numbers of the webcam layer that follow from the scene weights alone. Pure; any
// thread. Canvas coordinates: origin at the lower left, y upwards.

// The bubble's pop-in: it grows from 60 % to full size with the camera weight c.
double popInScale(double camera);

// How the webcam is drawn for a full-frame weight b.
enum class CameraForm { bubble, morph, fullFrame };
CameraForm cameraForm(double fullFrame);

// The morph outline: for each index up to the shorter list, the bubble's point scaled by k
// about `centre`, moved toward the full-frame point by b.
std::vector<QPointF> morphPoints(std::span<const QPointF> from, std::span<const QPointF> to,
                                 double k, QPointF centre, double b);

// The rectangle the webcam picture fills during the morph: the bubble's rectangle scaled by k
// about its centre, with origin and size each moved toward the full-frame rectangle by b.
CanvasRect morphRect(const CanvasRect& bubble, const CanvasRect& full, double k, double b);

// The rim's opacity during the morph, (1 − b)², or nothing when the rim is gone: a width of
// 0.25 pixels or less, or (1 − b)² not above 0.02 (from b ≈ 0.859 on).
std::optional<double> morphRimOpacity(double borderWidth, double b);

// Where a frame of frameW × frameH lies when it fills `target` (aspect fill, centred): the
// mask cuts away what lies outside the shape.
CanvasRect fillRect(double frameW, double frameH, const CanvasRect& target);

// The cache key of a scene backdrop: the gradient's identifier, "-", the width and "x" the
// height, both truncated to integers ("midnight-1280x720").
std::string sceneKey(std::string_view scene, double width, double height);

// The sigma of the room's blur behind the person: a 55th of the frame's width.
double backdropBlurSigma(double frameWidth);

}  // namespace vm
