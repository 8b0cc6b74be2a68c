#pragma once

#include <QImage>
#include <QSize>

namespace vm::test {

// A webcam picture drawn at test time: a lit room (wall, shelf, picture frame, plant, desk
// edge) and, when `withPerson`, a person seen from the chest up whose head is centred at
// `centreX` (a fraction of the width). `silhouette`, when given, receives the person's
// shape as an Alpha8 mask (255 on the person).
QImage drawnWebcamFrame(QSize size, bool withPerson, double centreX = 0.5,
                        QImage* silhouette = nullptr);

// How well a mask covers a silhouette: the intersection over the union of the two, each
// read as coverage 0 … 1.
double overlap(const QImage& mask, const QImage& silhouette);

// The share of a mask's pixels at or above half coverage.
double coveredShare(const QImage& mask);

}  // namespace vm::test
