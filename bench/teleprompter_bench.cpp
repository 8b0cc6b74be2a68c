// The teleprompter's auto-scroll on the real script view: how long it takes to scroll the
// first 1000 points of a long script at the default speed (42 points a second: about 24 s
// when the ticks keep their pace), and the processor time it takes meanwhile. Runs the
// view offscreen unless the caller chose a platform; prints medians of three runs.
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "ui/teleprompter/teleprompter_text_view.h"

namespace {

using vm::TeleprompterTextView;

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double processorSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct Run {
    double seconds = 0;
    double processorShare = 0;  // of one core
};

// One scroll of the first `distance` points at `speed`, timed by the wall clock.
Run scroll(double distance, double speed) {
    // The script's area of the default 540 × 260 panel.
    TeleprompterTextView view;
    view.resize(496, 202);
    view.show();
    QString script;
    view.setInputs(script, 26, false, false, speed);
    for (int line = 1; view.bottomOffset() < distance + 50; ++line) {
        script += QString("Line %1: the words a speaker reads while the camera rolls.\n").arg(line);
        view.setInputs(script, 26, false, false, speed);
        QCoreApplication::processEvents();
    }
    QElapsedTimer wall;
    const double processorStart = processorSeconds();
    wall.start();
    view.setInputs(script, 26, false, true, speed);
    // An idle event loop, as the application's: the processor time is the view's own.
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (view.scrollOffset() >= distance - 0.5)
            loop.quit();
    });
    check.start(10);
    loop.exec();
    Run run;
    run.seconds = wall.nsecsElapsed() / 1e9;
    run.processorShare = (processorSeconds() - processorStart) / run.seconds;
    return run;
}

}  // namespace

// teleprompter_bench [points]: the distance, 1000 unless given.
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const double distance = argc > 1 ? std::max(10.0, std::atof(argv[1])) : 1000;
    std::vector<double> seconds, shares;
    for (int i = 0; i < 3; ++i) {
        Run run = scroll(distance, 42);
        seconds.push_back(run.seconds);
        shares.push_back(run.processorShare);
        std::printf("run %d: %.0f points at 42 pt/s in %.2f s, %.1f %% of a core\n", i + 1,
                    distance, run.seconds, run.processorShare * 100);
    }
    std::printf(
        "teleprompter auto-scroll, %.0f points at 42 pt/s: median %.2f s (nominal %.2f s), "
        "median %.1f %% of a core\n",
        distance, median(seconds), distance / 42.0, median(shares) * 100);
    return 0;
}
