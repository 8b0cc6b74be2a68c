#pragma once

#include <QImage>
#include <QString>

#include <vector>

#include "models/background_choice.h"
#include "render/color.h"

namespace vm {

// The picture of a background choice at width × height pixels (the canvas size), in the
// imaging layer's colour format. Gradients, solids and the animated gradient (at time 0)
// ignore `blur`; an image file or the desktop picture fills the canvas (scaled to cover it,
// centred) and, when blur exceeds 0.5, is blurred with that sigma with its edges repeated
// so they do not darken. An image that cannot be read and a missing desktop picture give
// the "midnight" gradient; `none` gives opaque black. Any thread; reads files.
QImage makeBackgroundImage(const BackgroundChoice& choice, int width, int height, double blur);

// An image file scaled to cover width × height, centred, blurred as above; a null image
// when the file cannot be read or has no pixels.
QImage loadFilledImage(const QString& path, int width, int height, double blur);

// The colours that stand for a choice in the editor's small samples.
std::vector<Rgb> swatchColors(const BackgroundChoice& choice);

}  // namespace vm
