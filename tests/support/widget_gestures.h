#pragma once

#include <QApplication>
#include <QMouseEvent>
#include <QPoint>
#include <QTest>
#include <QWidget>
#include <initializer_list>

namespace vm::testing {

// A real horizontal drag on `w`: press at `from`, move through each x of `xs` (at the
// height of `from`) with the button held, release at the last point reached.
inline void horizontalDrag(QWidget& w, QPoint from, std::initializer_list<int> xs) {
    QTest::mousePress(&w, Qt::LeftButton, {}, from);
    QPoint last = from;
    for (int x : xs) {
        last = QPoint(x, from.y());
        QMouseEvent move(QEvent::MouseMove, last, w.mapToGlobal(last), Qt::NoButton, Qt::LeftButton,
                         {});
        QApplication::sendEvent(&w, &move);
    }
    QTest::mouseRelease(&w, Qt::LeftButton, {}, last);
}

}  // namespace vm::testing
