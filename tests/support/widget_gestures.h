#pragma once

#include <QApplication>
#include <QMouseEvent>
#include <QPoint>
#include <QTest>
#include <QWidget>
#include <initializer_list>

namespace vm::testing {

// A real horizontal drag on `w`: press at `from`, move through each x of `xs` (at the
// height of `from`) with the button held, release at `releaseX` with no move there first.
inline void horizontalDrag(QWidget& w, QPoint from, std::initializer_list<int> xs, int releaseX) {
    QTest::mousePress(&w, Qt::LeftButton, {}, from);
    for (int x : xs) {
        const QPoint at(x, from.y());
        QMouseEvent move(QEvent::MouseMove, at, w.mapToGlobal(at), Qt::NoButton, Qt::LeftButton,
                         {});
        QApplication::sendEvent(&w, &move);
    }
    QTest::mouseRelease(&w, Qt::LeftButton, {}, QPoint(releaseX, from.y()));
}

// The same, released at the last point reached.
inline void horizontalDrag(QWidget& w, QPoint from, std::initializer_list<int> xs) {
    horizontalDrag(w, from, xs, xs.size() == 0 ? from.x() : *(xs.end() - 1));
}

}  // namespace vm::testing
