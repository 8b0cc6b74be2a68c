#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QStyleFactory>

#include "fixtures/foreign_movies.h"
#include "fixtures/recording_fixture.h"
#include "fixtures/temp_dir.h"
#include "media/player/player.h"
#include "platform/desktop/preferences.h"
#include "services/thumbnail_store.h"
#include "support/appearance_switch.h"
#include "support/event_loop.h"
#include "support/folder_library_host.h"
#include "support/picture_difference.h"
#include "support/widget_app.h"
#include "ui/kit/app_theme.h"
#include "ui/kit/player_view.h"
#include "ui/kit/shared_badges.h"
#include "ui/kit/symbols.h"
#include "ui/library/library_view.h"
#include "ui/library/preview_controls.h"
#include "ui/library/preview_sheet.h"
#include "ui/library/recording_card.h"
#include "ui/settings/update_sheet.h"

namespace vm {
namespace {

namespace fs = std::filesystem;

void save(const QImage& shot, const QString& name) {
    if (const char* folder = std::getenv("VELLOMARK_SCREENSHOTS")) {
        QDir().mkpath(folder);
        shot.save(QDir(folder).filePath(name));
    }
}

// A dozen recordings of different shapes and lengths, some named, some favourites.
class LibraryScreenshotTest : public ::testing::TestWithParam<bool> {
  protected:
    static void SetUpTestSuite() {
        testing::ensureWidgetApplication();
        QApplication::setStyle(QStyleFactory::create("Fusion"));
        dir_ = new testing::TempDir;
        const int sizes[][2] = {{640, 360}, {480, 360}, {360, 640}, {800, 300}};
        for (int i = 0; i < 12; ++i) {
            testing::RecordingSpec spec;
            spec.capture.width = sizes[i % 4][0];
            spec.capture.height = sizes[i % 4][1];
            spec.capture.duration = 1 + i % 3;
            spec.capture.audio = {};
            char name[32];
            std::snprintf(name, sizeof name, "2025-01-%02d 1%d.%02d.00", 12 - i, i % 10, i * 4);
            const fs::path folder = dir_->path() / "Recordings" / name;
            ASSERT_TRUE(testing::makeRecordingFolder(folder, spec));
            RecordingSession session{folder};
            if (i % 5 == 1) {
                session.setCustomName(i == 1 ? "Onboarding walkthrough"
                                             : "Bug report: export stalls");
            }
            if (i % 4 == 0) {
                session.setFavorite(true);
            }
        }
    }
    static void TearDownTestSuite() {
        applyAppTheme("system");
        delete dir_;
    }
    static testing::TempDir* dir_;
};
testing::TempDir* LibraryScreenshotTest::dir_ = nullptr;

TEST_P(LibraryScreenshotTest, GridOfADozenRecordings) {
    const bool dark = GetParam();
    applyAppTheme(dark ? "dark" : "light");
    testing::useSettingsIn(dir_->path() / "config");
    Preferences preferences;
    testing::FolderLibraryHost host(dir_->path() / "Recordings", preferences);
    ThumbnailStore thumbnails;
    LibraryView view(host, thumbnails);
    view.resize(1200, 820);
    view.show();
    ASSERT_EQ(view.cards().size(), 12u);
    ASSERT_TRUE(testing::runEventsUntil(
        [&] {
            view.grab();
            return thumbnails.inFlight().isEmpty() && !thumbnails.items().isEmpty();
        },
        60));
    QImage shot = view.grab().toImage();
    save(shot, dark ? "library-dark.png" : "library-light.png");
    const QColor background = shot.pixelColor(4, shot.height() - 4);
    EXPECT_NEAR(background.redF(), dark ? 0.086 : 0.925, 0.01);
    // The first card's picture holds its still, not the background.
    RecordingCard* card = view.cards()[0];
    const QPoint inside = card->mapTo(&view, card->pictureRect().center().toPoint());
    EXPECT_NE(shot.pixelColor(inside * shot.devicePixelRatio()), background);
}

// A live switch of the appearance draws the library as a start in that appearance does:
// no text or symbol (the header's count among them) keeps the other appearance's colour.
TEST_P(LibraryScreenshotTest, ALiveAppearanceSwitchLooksLikeAFreshStart) {
    const bool dark = GetParam();
    const char* to = dark ? "dark" : "light";
    testing::useSettingsIn(dir_->path() / "config");
    Preferences preferences;
    testing::FolderLibraryHost host(dir_->path() / "Recordings", preferences);
    ThumbnailStore thumbnails;
    const auto render = [&](const char* startIn, const char* switchTo) {
        applyAppTheme(startIn);
        LibraryView view(host, thumbnails);
        view.resize(1200, 820);
        view.show();
        if (switchTo)
            applyAppTheme(switchTo);
        EXPECT_TRUE(testing::runEventsUntil(
            [&] {
                view.grab();
                return thumbnails.inFlight().isEmpty() && !thumbnails.items().isEmpty();
            },
            60));
        testing::runEventsFor(0.3);
        // The header (title, count, buttons): the cards below fade in on their own time.
        return view.grab(QRect(0, 0, view.width(), 64)).toImage();
    };
    const QImage fresh = render(to, nullptr);
    const QImage switched = render(dark ? "light" : "dark", to);
    save(switched, dark ? "library-switched-dark.png" : "library-switched-light.png");
    save(fresh, dark ? "library-fresh-dark.png" : "library-fresh-light.png");
    EXPECT_EQ(testing::differingPixels(switched, fresh), 0);
}

// The first-run page's record symbol and the favourites page's heart are drawn symbols.
TEST_P(LibraryScreenshotTest, FirstRunAndNoFavourites) {
    const bool dark = GetParam();
    applyAppTheme(dark ? "dark" : "light");
    testing::TempDir empty;
    testing::useSettingsIn(empty.path() / "config");
    Preferences preferences;
    std::filesystem::create_directories(empty.path() / "Recordings");
    testing::FolderLibraryHost host(empty.path() / "Recordings", preferences);
    ThumbnailStore thumbnails;
    LibraryView view(host, thumbnails);
    view.resize(900, 620);
    view.show();
    ASSERT_EQ(view.content(), LibraryView::Content::firstRun);
    QImage shot = view.grab().toImage();
    save(shot, dark ? "library-first-run-dark.png" : "library-first-run-light.png");
    SymbolView* record = nullptr;
    for (SymbolView* mark : view.findChildren<SymbolView*>()) {
        if (mark->symbol() == "record.circle" && mark->isVisible())
            record = mark;
    }
    ASSERT_NE(record, nullptr);
    // The record symbol's inner dot, in the accent colour, at the disc's centre.
    const QPoint centre = record->mapTo(&view, record->rect().center());
    const QColor accent = view.palette().color(QPalette::Highlight);
    const QColor seen = shot.pixelColor(centre * shot.devicePixelRatio());
    EXPECT_NEAR(seen.hueF(), accent.hueF(), 0.02);
    EXPECT_GT(seen.saturationF(), 0.5);
}

TEST_P(LibraryScreenshotTest, PreviewSheetPlaysARecording) {
    const bool dark = GetParam();
    applyAppTheme(dark ? "dark" : "light");
    const fs::path folder = dir_->path() / "Recordings" / "2025-01-12 10.00.00";
    PreviewSheet sheet{RecordingSession{folder}};
    sheet.show();
    auto* view = sheet.findChild<PlayerView*>();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(testing::runEventsUntil([&] { return !view->frame().isNull(); }, 30));
    QImage shot = sheet.grab().toImage();
    save(shot, dark ? "preview-sheet-dark.png" : "preview-sheet-light.png");
    // The player's controls show on the picture in either appearance: the white pause
    // symbol on its dark strip.
    PreviewControls* controls = sheet.controls();
    ASSERT_NE(controls, nullptr);
    const QRect button(controls->playButton()->mapTo(&sheet, QPoint(0, 0)),
                       controls->playButton()->size());
    int white = 0;
    for (int y = button.top(); y <= button.bottom(); ++y) {
        for (int x = button.left(); x <= button.right(); ++x)
            white += qGray(shot.pixel(QPoint(x, y) * shot.devicePixelRatio())) > 200;
    }
    EXPECT_GT(white, 20);
    sheet.reject();
}

// A live switch of the appearance draws the preview sheet's own parts (its background,
// "Edit" and "Done") as a start in that appearance does. The movie's picture and the
// player's controls on it are the same in either appearance and move on their own time,
// so the player's area is left out.
TEST_P(LibraryScreenshotTest, APreviewSheetFollowsALiveAppearanceSwitch) {
    const bool dark = GetParam();
    const fs::path folder = dir_->path() / "Recordings" / "2025-01-12 10.00.00";
    const testing::AppearancePictures pictures =
        testing::renderFreshAndSwitched(dark, [&](const std::function<void()>& switchNow) {
            PreviewSheet sheet{RecordingSession{folder}};
            sheet.show();
            auto* view = sheet.findChild<PlayerView*>();
            EXPECT_NE(view, nullptr);
            EXPECT_TRUE(
                testing::runEventsUntil([&] { return view && !view->frame().isNull(); }, 30));
            sheet.player()->pause();
            switchNow();
            testing::runEventsFor(0.3);
            QImage shot = sheet.grab().toImage();
            QPainter painter(&shot);
            painter.fillRect(
                QRect(sheet.playerArea()->mapTo(&sheet, QPoint(0, 0)), sheet.playerArea()->size()),
                Qt::black);
            painter.end();
            sheet.reject();
            return shot;
        });
    save(pictures.switched,
         dark ? "preview-sheet-switched-dark.png" : "preview-sheet-switched-light.png");
    EXPECT_TRUE(testing::picturesAgree(pictures));
}

// A phone's portrait movie, upright in a sheet sized to it, and a movie of sound alone in
// the standard area, each with the player's controls.
TEST_P(LibraryScreenshotTest, PreviewSheetOfAPortraitMovieAndOfSoundAlone) {
    const bool dark = GetParam();
    applyAppTheme(dark ? "dark" : "light");
    struct Case {
        const char* name;
        bool portrait;
    };
    for (const Case& c :
         {Case{"preview-sheet-portrait", true}, Case{"preview-sheet-sound", false}}) {
        SCOPED_TRACE(c.name);
        const fs::path folder =
            dir_->path() / "Foreign" / (std::string(c.name) + (dark ? "-dark" : ""));
        fs::create_directories(folder);
        const fs::path movie = folder / RecordingSession::kCaptureMovie;
        ASSERT_TRUE(c.portrait ? testing::writePortraitPhoneMovie(movie, 2)
                               : testing::writeSoundOnlyMovie(movie, 2));
        PreviewSheet sheet{RecordingSession{folder}};
        sheet.show();
        ASSERT_NE(sheet.controls(), nullptr);
        auto* view = sheet.findChild<PlayerView*>();
        ASSERT_NE(view, nullptr);
        if (c.portrait) {
            ASSERT_TRUE(testing::runEventsUntil([&] { return !view->frame().isNull(); }, 30));
        } else {
            ASSERT_TRUE(
                testing::runEventsUntil([&] { return sheet.player()->currentTime() > 0.2; }, 30));
        }
        sheet.player()->pause();
        testing::runEventsFor(0.1);
        QImage shot = sheet.grab().toImage();
        save(shot, QString("%1-%2.png").arg(c.name, dark ? "dark" : "light"));
        // The picture upright: red above blue, in the middle of the player area.
        if (c.portrait) {
            const QRect video = view->videoRect();
            const QPoint origin = view->mapTo(&sheet, QPoint(0, 0));
            const QColor top = shot.pixelColor(
                (origin + QPoint(video.center().x(), video.top() + video.height() / 4)) *
                shot.devicePixelRatio());
            EXPECT_GT(top.red(), 200);
            EXPECT_LT(top.blue(), 80);
        }
        sheet.reject();
    }
}

// The sheet's badge is drawn 52 points across and takes 44 of the header's room, spilling
// 4 points over each side of its place at the header's 20-point inset.
TEST_P(LibraryScreenshotTest, UpdateSheetWithNotes) {
    const bool dark = GetParam();
    applyAppTheme(dark ? "dark" : "light");
    UpdateSheet sheet({"1.4.0",
                       "2026-12-01",
                       {"Smoother scrolling in the library.",
                        "The Remove Silence summary counts to the time it saves."},
                       QUrl("https://vellomark.app/d/1.4.0")},
                      "1.3.2");
    sheet.show();
    ASSERT_TRUE(testing::runEventsUntil([&] { return sheet.isVisible(); }));
    testing::runEventsFor(0.1);
    auto* badge = sheet.findChild<AppIconBadge*>();
    ASSERT_NE(badge, nullptr);
    EXPECT_EQ(badge->size(), QSize(52, 52));
    EXPECT_EQ(badge->x(), 20 - 4);
    save(sheet.grab().toImage(), dark ? "update-sheet-dark.png" : "update-sheet-light.png");
    sheet.reject();
}

INSTANTIATE_TEST_SUITE_P(Appearances, LibraryScreenshotTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Dark" : "Light"; });

}  // namespace
}  // namespace vm
