#pragma once

#include <QFont>
#include <QImage>
#include <QString>

namespace vm {

// The composer's text face. Captions, titles and key capsules use Inter (Debian's
// fonts-inter, a neo-grotesque close to the desktop sans-serifs the looks were designed
// with), then DejaVu Sans, then whatever sans-serif the system has: a missing family never
// leaves text undrawn. Drawing text needs a QGuiApplication in the process.
enum class FontWeight { medium, semibold, bold };

// The face at a size in pixels, fractions kept, for images made by makeTextImage().
QFont composerFont(double pixelSize, FontWeight weight);

// The family the system resolved for composerFont(): "Inter" where it is installed.
QString resolvedComposerFamily();

// A transparent colour image in which one font point is one pixel, so that sizes given in
// points at the reference width draw at that many pixels. Sides below 1 give a null image.
QImage makeTextImage(int width, int height);

// A 1 × 1 image of the same resolution, for measuring text as it will be drawn.
const QImage& textMeasureDevice();

}  // namespace vm
