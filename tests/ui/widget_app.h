#pragma once

#include <QApplication>

#include "support/no_icon_theme.h"

namespace vm::testing {

// Makes the process's QApplication (widget tests need one); false when another test of
// this process made a non-widget application first.
inline bool ensureWidgetApplication() {
    static int argc = 1;
    static char name[] = "ui_tests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) {
        new QApplication(argc, argv);
        useNoIconTheme();
    }
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

}  // namespace vm::testing
