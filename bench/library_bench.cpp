// The library grid over 200 recordings (320 × 180 movies of one second): the first paint
// of the screen with placeholders, the time until every card in view shows its still, and
// one paint after scrolling by a screenful (stills already loaded). Prints medians of
// five runs, each with a fresh thumbnail store.
//
//   library_bench [--quick]     (--quick: 24 recordings, for a smoke run)
#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "fixtures/recording_fixture.h"
#include "fixtures/temp_dir.h"
#include "platform/desktop/preferences.h"
#include "services/thumbnail_store.h"
#include "support/folder_library_host.h"
#include "ui/library/library_view.h"
#include "ui/library/recording_card.h"

namespace {

using namespace vm;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    const int count = quick ? 24 : 200;

    vm::testing::TempDir dir;
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope,
                       QString::fromStdString((dir / "config").string()));
    vm::testing::RecordingSpec spec;
    spec.capture.width = 320;
    spec.capture.height = 180;
    spec.capture.duration = 1;
    spec.capture.audio = {};
    const fs::path first = dir / "Recordings" / "2025-01-01 12.00.00";
    if (!vm::testing::makeRecordingFolder(first, spec)) {
        std::fprintf(stderr, "could not make the fixture\n");
        return 1;
    }
    for (int i = 1; i < count; ++i) {
        char name[40];
        std::snprintf(name, sizeof name, "2025-01-01 12.%02d.%02d", i / 60, i % 60);
        fs::copy(first, dir / "Recordings" / name, fs::copy_options::recursive);
    }

    Preferences preferences;
    vm::testing::FolderLibraryHost host(dir / "Recordings", preferences);
    std::vector<double> firstPaint, stills, scrollPaint;
    for (int run = 0; run < 5; ++run) {
        ThumbnailStore thumbnails;
        auto start = Clock::now();
        LibraryView view(host, thumbnails);
        view.resize(1200, 820);
        view.show();
        view.repaint();
        firstPaint.push_back(msSince(start));
        auto visibleLoaded = [&] {
            auto* scroll = view.findChild<QScrollArea*>();
            const QRect shown(QPoint(0, scroll->verticalScrollBar()->value()),
                              scroll->viewport()->size());
            for (RecordingCard* card : view.cards()) {
                if (card->geometry().intersects(shown) &&
                    !thumbnails.items().contains(ThumbnailStore::keyOf(card->session()))) {
                    return false;
                }
            }
            return true;
        };
        while (!visibleLoaded()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        }
        stills.push_back(msSince(start));
        auto* bar = view.findChild<QScrollArea*>()->verticalScrollBar();
        for (int step = 0; step < 6 && bar->value() < bar->maximum(); ++step) {
            auto at = Clock::now();
            bar->setValue(bar->value() + view.height() / 2);
            view.repaint();
            scrollPaint.push_back(msSince(at));
        }
    }
    std::printf("recordings: %d\n", count);
    std::printf("first paint with placeholders: %.1f ms (median of 5)\n", median(firstPaint));
    std::printf("all stills in view: %.1f ms (median of 5)\n", median(stills));
    std::printf("one scroll step repainted: %.2f ms (median of %zu)\n", median(scrollPaint),
                scrollPaint.size());
    return 0;
}
