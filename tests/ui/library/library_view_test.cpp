#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <fstream>

#include "fixtures/foreign_movies.h"
#include "fixtures/recording_fixture.h"
#include "fixtures/temp_dir.h"
#include "media/player/player.h"
#include "platform/desktop/preferences.h"
#include "services/thumbnail_store.h"
#include "support/environment_override.h"
#include "support/event_loop.h"
#include "support/folder_library_host.h"
#include "support/link_recorder.h"
#include "support/local_http_server.h"
#include "support/widget_app.h"
#include "ui/kit/spinner.h"
#include "ui/kit/symbols.h"
#include "ui/library/library_text.h"
#include "ui/library/library_view.h"
#include "ui/library/preview_controls.h"
#include "ui/library/preview_sheet.h"
#include "ui/library/recording_card.h"
#include "ui/settings/update_sheet.h"

namespace vm {
namespace {

namespace fs = std::filesystem;

using FolderHost = testing::FolderLibraryHost;

// A recording folder the list accepts, without real movies: "2025-01-0<day> 12.00.00".
fs::path makeBareRecording(const fs::path& root, int day) {
    fs::path folder = root / ("2025-01-0" + std::to_string(day) + " 12.00.00");
    fs::create_directories(folder);
    std::ofstream(folder / RecordingSession::kCaptureMovie).put('x');
    std::ofstream(folder / RecordingSession::kEventsFile) << "{}";
    return folder;
}

class LibraryViewTest : public ::testing::Test {
  protected:
    void SetUp() override {
        testing::ensureWidgetApplication();
        testing::useSettingsIn(dir_ / "config");
        preferences_ = std::make_unique<Preferences>();
        fs::create_directories(root());
    }

    fs::path root() const { return dir_ / "Recordings"; }
    std::unique_ptr<FolderHost> hostWith(int recordings) {
        for (int day = 1; day <= recordings; ++day) {
            makeBareRecording(root(), day);
        }
        return std::make_unique<FolderHost>(root(), *preferences_);
    }

    testing::TempDir dir_;
    std::unique_ptr<Preferences> preferences_;
    ThumbnailStore thumbnails_;
};

TEST(LibraryTextTest, CountsRecordingsWithTheNounInAgreement) {
    EXPECT_EQ(libraryCountText(0), "Screen recorder");
    EXPECT_EQ(libraryCountText(1), "1 recording");
    EXPECT_EQ(libraryCountText(2), "2 recordings");
    EXPECT_EQ(libraryCountText(37), "37 recordings");
}

TEST(LibraryTextTest, DatesUseTheLocalesMediumDateAndShortTime) {
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QDateTime local(QDate(2025, 3, 9), QTime(14, 5));
    const QString english = recordingDateText(Date::fromUnix(local.toSecsSinceEpoch()));
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const QString german = recordingDateText(Date::fromUnix(local.toSecsSinceEpoch()));
    // A locale whose short time has seconds: a title never shows them.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    const QString british = recordingDateText(Date::fromUnix(local.toSecsSinceEpoch()));
    QLocale::setDefault(before);
    EXPECT_EQ(british, "9 Mar 2025, 14:05");
    // Newer locale data puts a narrow blank before "PM".
    EXPECT_EQ(QString(english).replace(QChar(0x202F), ' '), "Mar 9, 2025, 2:05 PM");
    EXPECT_TRUE(german.startsWith("9. März 2025")) << german.toStdString();
    EXPECT_TRUE(german.endsWith("14:05")) << german.toStdString();
}

TEST(LibraryTextTest, PreviewSizesFollowTheScreensRoom) {
    struct Case {
        const char* name;
        QSizeF video, available, fitted;
        double sheetWidth;
    };
    const QSizeF laptop(1296, 689);  // a 1440 × 900 free area
    const Case cases[] = {
        {"16:9", {1920, 1080}, laptop, {760, 427}, 760},
        {"portrait", {1080, 1920}, laptop, {387, 689}, 460},
        {"small is enlarged", {320, 180}, laptop, {760, 427}, 760},
        {"narrow screen", {1920, 1080}, {450, 689}, {450, 253}, 460},
        {"low screen keeps a 120 box", {1920, 1080}, {1296, 100}, {213, 120}, 460},
        {"degenerate video", {0, 0}, laptop, {760, 427}, 760},
        {"degenerate on a low screen", {0, 0}, {1296, 200}, {760, 200}, 760},
    };
    for (const Case& c : cases) {
        const QSizeF fitted = PreviewLayout::videoSize(c.video, c.available);
        EXPECT_EQ(fitted, c.fitted) << c.name;
        EXPECT_EQ(PreviewLayout::sheetWidth(fitted, c.available), c.sheetWidth) << c.name;
    }
    EXPECT_EQ(PreviewLayout::available(nullptr), QSizeF(1296, 689));
}

TEST_F(LibraryViewTest, CountsAndContentFollowTheListAndTheFavouritesFilter) {
    auto empty = std::make_unique<FolderHost>(root(), *preferences_);
    {
        LibraryView view(*empty, thumbnails_);
        EXPECT_EQ(view.content(), LibraryView::Content::firstRun);
        EXPECT_EQ(view.countText(), "Screen recorder");
    }
    makeBareRecording(root(), 1);
    auto one = std::make_unique<FolderHost>(root(), *preferences_);
    EXPECT_EQ(LibraryView(*one, thumbnails_).countText(), "1 recording");

    auto host = hostWith(3);
    LibraryView view(*host, thumbnails_);
    EXPECT_EQ(view.countText(), "3 recordings");
    EXPECT_EQ(view.content(), LibraryView::Content::grid);
    EXPECT_EQ(view.cards().size(), 3u);

    view.setFavoritesOnly(true);
    EXPECT_TRUE(preferences_->value(LibraryView::kFavoritesOnlyKey).toBool());
    EXPECT_EQ(view.content(), LibraryView::Content::noFavorites);
    EXPECT_EQ(view.countText(), "3 recordings");
    view.setFavoritesOnly(false);

    const RecordingSession second = host->sessions()[1];
    view.toggleFavorite(second);
    EXPECT_TRUE(fs::exists(second.folderURL / "favorite"));
    view.setFavoritesOnly(true);
    ASSERT_EQ(view.cards().size(), 1u);
    EXPECT_EQ(view.cards()[0]->session(), second);
    // Un-marking the last favourite with the filter on leaves the no-favourites state.
    emit view.cards()[0]->toggleFavoriteRequested();
    EXPECT_FALSE(fs::exists(second.folderURL / "favorite"));
    EXPECT_EQ(view.content(), LibraryView::Content::noFavorites);
}

// A click on a card's heart rebuilds the cards under a pointer that has not moved: the card
// under it still shows its hover state (its buttons), without waiting for the pointer to move.
TEST_F(LibraryViewTest, TheCardUnderThePointerKeepsItsHoverAfterTheHeart) {
    auto host = hostWith(2);
    LibraryView view(*host, thumbnails_);
    view.resize(900, 600);
    view.show();
    testing::runEventsUntil([&] { return view.cards().size() == 2; });
    ASSERT_EQ(view.cards().size(), 2u);
    RecordingCard* first = view.cards()[0];
    QCursor::setPos(first->mapToGlobal(first->favoriteButtonRect().center().toPoint()));
    testing::runEventsFor(0.05);
    emit first->toggleFavoriteRequested();
    testing::runEventsUntil(
        [&] { return view.cards().size() == 2 && view.cards()[0]->hovering(); });
    ASSERT_EQ(view.cards().size(), 2u);
    EXPECT_TRUE(view.cards()[0]->hovering());
    EXPECT_FALSE(view.cards()[1]->hovering());
}

TEST_F(LibraryViewTest, RenamingStoresTheTrimmedNameAndABlankOneRemovesIt) {
    auto host = hostWith(1);
    LibraryView view(*host, thumbnails_);
    const RecordingSession session = host->sessions()[0];
    const QString date = recordingDateText(session.createdAt());
    EXPECT_EQ(recordingTitle(session), date);
    EXPECT_EQ(recordingSubtitle(session, std::nullopt), std::nullopt);
    EXPECT_EQ(recordingSubtitle(session, QSizeF(640, 480)), "640×480");

    view.renameTo(session, "  Demo take \n");
    EXPECT_EQ(recordingTitle(session), "Demo take");
    EXPECT_EQ(recordingSubtitle(session, std::nullopt), date);
    EXPECT_EQ(recordingSubtitle(session, QSizeF(640, 480)), date + " · 640×480");

    view.renameTo(session, "   ");
    EXPECT_FALSE(fs::exists(session.folderURL / "name.txt"));
    EXPECT_EQ(recordingTitle(session), date);
}

TEST_F(LibraryViewTest, TheRenameAlertIsPrefilledAndCancelChangesNothing) {
    auto host = hostWith(1);
    LibraryView view(*host, thumbnails_);
    const RecordingSession session = host->sessions()[0];
    auto answer = [](const QString& text, const QString& button) {
        QTimer::singleShot(0, [=] {
            auto* alert = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(alert, nullptr);
            EXPECT_EQ(alert->text(), "Rename Recording");
            auto* field = alert->findChild<QLineEdit*>("renameField");
            ASSERT_NE(field, nullptr);
            if (!text.isNull()) {
                field->setText(text);
            }
            for (QAbstractButton* b : alert->buttons()) {
                if (b->text() == button) {
                    b->click();
                }
            }
        });
    };
    const int reloads = host->reloads;
    answer("Ignored", "Cancel");
    view.rename(session);
    EXPECT_FALSE(fs::exists(session.folderURL / "name.txt"));
    EXPECT_EQ(host->reloads, reloads);
    // Confirming the prefilled date stores it as the name.
    answer(QString(), "Rename");
    view.rename(session);
    EXPECT_EQ(session.customName(), recordingDateText(session.createdAt()).toStdString());
}

TEST_F(LibraryViewTest, TrashClosesTheOpenRecordingFirstAndMovesTheFolderToTheTrash) {
    // The freedesktop trash of a home under the test's folder.
    const QByteArray home = qgetenv("HOME"), data = qgetenv("XDG_DATA_HOME");
    qputenv("HOME", QByteArray::fromStdString((dir_ / "home").string()));
    qputenv("XDG_DATA_HOME", QByteArray::fromStdString((dir_ / "home" / "share").string()));
    fs::create_directories(dir_ / "home" / "share");
    auto host = hostWith(2);
    LibraryView view(*host, thumbnails_);
    const RecordingSession open = host->sessions()[0];
    host->editing = open;
    view.moveToTrash(open);
    qputenv("HOME", home);
    qputenv("XDG_DATA_HOME", data);

    EXPECT_FALSE(host->editing.has_value());
    EXPECT_EQ(host->closedWhileOnDisk, true);
    EXPECT_FALSE(fs::exists(open.folderURL));
    const fs::path trash = dir_ / "home" / "share" / "Trash";
    const std::string name = open.folderURL.filename().string();
    EXPECT_TRUE(fs::exists(trash / "files" / name / RecordingSession::kCaptureMovie));
    EXPECT_TRUE(fs::exists(trash / "info" / (name + ".trashinfo")));
    EXPECT_EQ(host->sessions().size(), 1u);
    EXPECT_EQ(view.countText(), "1 recording");
}

TEST_F(LibraryViewTest, TrashTakesTheFolderByItsBytesAndSaysWhenItCannot) {
    testing::EnvironmentOverride data("XDG_DATA_HOME", (dir_ / "share").string());
    // "\xFF" is no UTF-8; text made of its bytes spells it U+FFFD, the other folder's name.
    const fs::path raw = root() / "2025-03-09 14.05.07 \xFF";
    const fs::path spelled = root() / "2025-03-09 14.05.07 \uFFFD";
    for (const fs::path& folder : {raw, spelled}) {
        fs::create_directories(folder);
        std::ofstream(folder / RecordingSession::kCaptureMovie) << folder.filename().string();
        std::ofstream(folder / RecordingSession::kEventsFile) << "{}";
    }
    auto host = std::make_unique<FolderHost>(root(), *preferences_);
    LibraryView view(*host, thumbnails_);
    ASSERT_EQ(host->sessions().size(), 2u);
    view.moveToTrash(RecordingSession{raw});
    EXPECT_FALSE(fs::exists(raw));
    ASSERT_TRUE(fs::exists(spelled / RecordingSession::kCaptureMovie));
    EXPECT_TRUE(fs::exists(dir_ / "share" / "Trash" / "files" / raw.filename()));
    ASSERT_EQ(host->sessions().size(), 1u);
    EXPECT_EQ(host->sessions()[0].folderURL, spelled);

    // A folder gone meanwhile: the alert says so, and the list is read again.
    QString shown;
    QTimer::singleShot(0, [&] {
        auto* alert = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(alert, nullptr);
        shown = alert->text() + " / " + alert->informativeText();
        alert->accept();
    });
    fs::remove_all(spelled);
    const int reloads = host->reloads;
    view.moveToTrash(RecordingSession{spelled});
    EXPECT_EQ(shown, QString::fromStdString("Couldn’t move the recording to the Trash / “" +
                                            spelled.filename().string() +
                                            "” couldn’t be moved to the Trash: No such file or "
                                            "directory."));
    EXPECT_EQ(host->reloads, reloads + 1);
    EXPECT_TRUE(host->sessions().empty());
}

TEST_F(LibraryViewTest, CardClicksOpenTheRecordingAndTheHeaderButtonsReachTheHost) {
    auto host = hostWith(1);
    LibraryView view(*host, thumbnails_);
    view.resize(900, 600);
    view.show();
    ASSERT_EQ(view.cards().size(), 1u);
    RecordingCard* card = view.cards()[0];
    // A click on a card the pointer has not hovered opens it (a hovered one shows its play
    // and edit buttons there instead). Where an earlier test left the pointer is no concern
    // of this one, so the card is told the pointer is elsewhere.
    QEvent left(QEvent::Leave);
    QApplication::sendEvent(card, &left);
    QTest::mouseClick(card, Qt::LeftButton, {}, card->pictureRect().center().toPoint());
    EXPECT_EQ(host->editing, host->sessions()[0]);

    // While an import runs, "Open Video…" and the first-run link each show a spinner in
    // place of their label and cannot be pressed.
    auto buttons = view.findChildren<QPushButton*>();
    auto button = [&](const QString& text) -> QPushButton* {
        for (QPushButton* b : buttons) {
            if (b->text().contains(text)) {
                return b;
            }
        }
        return nullptr;
    };
    QPushButton* openVideo = button("Open Video");
    QPushButton* openLink = button("or open an existing video");
    ASSERT_NE(openVideo, nullptr);
    ASSERT_NE(openLink, nullptr);
    const int width = openVideo->width();
    host->importing = true;
    view.refresh();
    for (QPushButton* b : {openVideo, openLink}) {
        auto* spinner = b->findChild<Spinner*>();
        ASSERT_NE(spinner, nullptr);
        EXPECT_TRUE(spinner->isVisibleTo(b));
        EXPECT_TRUE(b->text().isEmpty());
        EXPECT_FALSE(b->isEnabled());
    }
    testing::runEventsFor(0.1);
    EXPECT_EQ(openVideo->width(), width);  // the header does not jump
    host->importing = false;
    view.refresh();
    for (QPushButton* b : {openVideo, openLink}) {
        EXPECT_FALSE(b->findChild<Spinner*>()->isVisibleTo(b));
        EXPECT_TRUE(b->isEnabled());
    }
    button("Open Video")->click();
    button("New Recording")->click();
    EXPECT_EQ(host->imports, 1);
    EXPECT_EQ(host->recordings, 1);
}

// The card's widget reaches 10 points past the card for its shadow, and its square corners
// past the rounded ones: only the rounded outline is the card to the pointer.
TEST_F(LibraryViewTest, OnlyTheCardsRoundedOutlineTakesHoverClicksAndTheMenu) {
    auto host = hostWith(1);
    LibraryView view(*host, thumbnails_);
    view.resize(900, 600);
    view.show();
    ASSERT_EQ(view.cards().size(), 1u);
    RecordingCard* card = view.cards()[0];
    const QRectF outline = card->cardRect();
    // Whether the card's context menu opened for a secondary click at `at`.
    auto menuOpensAt = [&](QPoint at) {
        bool opened = false;
        QTimer::singleShot(0, [&] {
            if (QWidget* popup = QApplication::activePopupWidget()) {
                opened = true;
                popup->close();
            }
        });
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, card->mapToGlobal(at));
        QApplication::sendEvent(card, &event);
        QApplication::processEvents();
        return opened;
    };
    struct Case {
        const char* where;
        QPointF at;
    };
    for (const Case& c : {
             Case{"the top-left corner's cut", outline.topLeft() + QPointF(2, 2)},
             Case{"the bottom-right corner's cut", outline.bottomRight() - QPointF(2, 2)},
             Case{"the shadow's room on the left", {outline.left() - 5, outline.center().y()}},
             Case{"the shadow's room below", {outline.center().x(), outline.bottom() + 6}},
         }) {
        SCOPED_TRACE(c.where);
        const QPoint at = c.at.toPoint();
        ASSERT_TRUE(card->rect().contains(at));
        EXPECT_FALSE(card->insideOutline(c.at));
        QTest::mouseMove(card, at);
        EXPECT_FALSE(card->hovering());
        QTest::mouseClick(card, Qt::LeftButton, {}, at);
        EXPECT_FALSE(host->editing.has_value());
        EXPECT_FALSE(menuOpensAt(at));
    }
    // Just inside the rounded corner the card answers.
    const QPoint inside = (outline.topLeft() + QPointF(12, 12)).toPoint();
    EXPECT_TRUE(card->insideOutline(inside));
    QTest::mouseMove(card, inside);
    EXPECT_TRUE(card->hovering());
    EXPECT_TRUE(menuOpensAt(inside));
    QTest::mouseMove(card, (outline.topLeft() + QPointF(1, 1)).toPoint());
    EXPECT_FALSE(card->hovering());
}

// Every symbol of the header and the empty pages is drawn, none a character of the font.
TEST_F(LibraryViewTest, TheHeadersButtonsCarryTheirSymbols) {
    auto host = hostWith(1);
    LibraryView view(*host, thumbnails_);
    view.resize(900, 600);
    for (const char* name : {"newRecording", "openVideo", "favoritesOnly"}) {
        auto* button = view.findChild<QPushButton*>(name);
        ASSERT_NE(button, nullptr) << name;
        EXPECT_FALSE(button->icon().isNull()) << name;
        EXPECT_FALSE(button->icon().pixmap(16, 16).toImage().isNull()) << name;
        for (QChar c : button->text())
            EXPECT_TRUE(c.unicode() < 0x2190 || c.unicode() > 0x2BFF)
                << name << " shows a symbol character";
    }
    EXPECT_FALSE(view.updatePill()->icon().isNull());
    QStringList drawn;
    for (SymbolView* mark : view.findChildren<SymbolView*>())
        drawn << QString::fromStdString(mark->symbol());
    EXPECT_TRUE(drawn.contains("record.circle"));
    EXPECT_TRUE(drawn.contains("heart"));
    for (QLabel* label : view.findChildren<QLabel*>()) {
        for (QChar c : label->text())
            EXPECT_TRUE(c.unicode() < 0x2190 || c.unicode() > 0x2BFF)
                << label->text().toStdString() << " shows a symbol character";
    }
}

TEST_F(LibraryViewTest, TheUpdateSheetShowsTheOfferAndDownloadsOnlyHttps) {
    AppUpdate dated{"0.9.5",
                    "1 December 2026",
                    {"Faster export", "Faster export"},
                    QUrl("https://vellomark.app/d/0.9.5")};
    UpdateSheet sheet(dated, "0.9.4");
    auto texts = [](const QWidget& w, const QString& name) {
        QStringList found;
        for (QLabel* label : w.findChildren<QLabel*>(name)) {
            found << label->text();
        }
        return found;
    };
    EXPECT_EQ(texts(sheet, "title"), QStringList{"Vellomark 0.9.5 is available"});
    EXPECT_EQ(texts(sheet, "versionLine"),
              QStringList{"You have 0.9.4 · released 1 December 2026"});
    EXPECT_EQ(texts(sheet, "note"), (QStringList{"Faster export", "Faster export"}));

    UpdateSheet bare({"0.9.5", "", {}, QUrl("https://vellomark.app/d")}, "0.9.4");
    EXPECT_EQ(texts(bare, "versionLine"), QStringList{"You have 0.9.4"});
    EXPECT_EQ(texts(bare, "note"), QStringList{"Bug fixes and improvements."});

    testing::LinkRecorder links;
    QDesktopServices::setUrlHandler("https", &links, "open");
    QDesktopServices::setUrlHandler("http", &links, "open");
    EXPECT_FALSE(openUpdateDownload(QUrl("http://vellomark.app/d")));
    EXPECT_FALSE(openUpdateDownload(QUrl("file:///etc/passwd")));
    EXPECT_TRUE(openUpdateDownload(QUrl("https://vellomark.app/d")));
    QDesktopServices::unsetUrlHandler("https");
    QDesktopServices::unsetUrlHandler("http");
    EXPECT_EQ(links.opened, QList<QUrl>{QUrl("https://vellomark.app/d")});

    QSignalSpy later(&sheet, &UpdateSheet::laterChosen);
    sheet.show();
    QTest::keyClick(&sheet, Qt::Key_Escape);
    EXPECT_EQ(later.size(), 1);
}

TEST_F(LibraryViewTest, TheUpdatePillOffersTheCheckersVersionAndSkipHidesIt) {
    testing::LocalHttpServer server;
    server.start();
    server.respond({200, R"({"version":"0.9.5","url":"https://vellomark.app/d/0.9.5"})"});
    auto host = hostWith(1);
    UpdateChecker checker({server.url("/api/appcast"), std::chrono::seconds(12), "0.9.4"},
                          *preferences_);
    struct Checked : FolderHost {
        using FolderHost::FolderHost;
        UpdateChecker* real = nullptr;
        UpdateChecker& updateChecker() override { return *real; }
    };
    Checked checked(root(), *preferences_);
    checked.real = &checker;
    LibraryView view(checked, thumbnails_);
    view.resize(900, 600);
    view.show();
    EXPECT_TRUE(view.updatePill()->isHidden());
    QSignalSpy finished(&checker, &UpdateChecker::checkFinished);
    checker.check();
    ASSERT_TRUE(testing::runEventsUntil([&] { return finished.size() == 1; }, 30));
    EXPECT_TRUE(view.updatePill()->isVisible());
    EXPECT_TRUE(view.updatePill()->text().endsWith("Update to 0.9.5"));
    // The pill fades in while the library is up and ends fully opaque; skipping the version
    // fades it out, after which it is hidden.
    ASSERT_TRUE(testing::runEventsUntil([&] { return !view.updatePillFading(); }));
    EXPECT_EQ(view.updatePillOpacity(), 1.0);
    checker.skip("0.9.5");
    ASSERT_TRUE(testing::runEventsUntil([&] { return view.updatePill()->isHidden(); }));
    EXPECT_EQ(view.updatePillOpacity(), 0.0);
}

TEST_F(LibraryViewTest, ThePreviewSheetPlaysTheMovieAndSaysWhenItCannot) {
    const fs::path folder = root() / "2025-01-01 12.00.00";
    testing::RecordingSpec spec;
    spec.capture.width = 320;
    spec.capture.height = 180;
    ASSERT_TRUE(testing::makeRecordingFolder(folder, spec));
    PreviewSheet sheet{RecordingSession{folder}};
    EXPECT_FALSE(sheet.isUnplayable());
    ASSERT_NE(sheet.player(), nullptr);
    EXPECT_TRUE(sheet.player()->isPlaying());
    // A small picture is enlarged to the box the screen allows.
    const QSizeF available = PreviewLayout::available(sheet.screen());
    const QSizeF fitted = PreviewLayout::videoSize({320, 180}, available);
    EXPECT_EQ(sheet.videoSize(), fitted);
    EXPECT_GT(fitted.width(), 320);
    QSignalSpy edit(&sheet, &PreviewSheet::editChosen);
    sheet.show();
    // "Edit" and "Done" stand apart by the standard spacing of 8 points.
    auto* editButton = sheet.findChild<QPushButton*>("edit");
    QPushButton* done = nullptr;
    for (QPushButton* button : sheet.findChildren<QPushButton*>()) {
        if (button->text() == "Done")
            done = button;
    }
    ASSERT_TRUE(editButton && done);
    EXPECT_EQ(done->geometry().left() - editButton->geometry().right() - 1, 8);
    QTest::keyClick(&sheet, Qt::Key_Escape);
    EXPECT_FALSE(sheet.player()->isPlaying());
    EXPECT_EQ(edit.size(), 0);

    fs::remove(folder / RecordingSession::kCaptureMovie);
    PreviewSheet missing{RecordingSession{folder}};
    EXPECT_TRUE(missing.isUnplayable());
    EXPECT_EQ(missing.player(), nullptr);
    const QSizeF standard = PreviewLayout::videoSize({760, 427.5}, available);
    EXPECT_EQ(missing.width(), PreviewLayout::sheetWidth(standard, available));
    EXPECT_EQ(missing.playerArea()->height(), standard.height());
    for (QPushButton* b : missing.findChildren<QPushButton*>()) {
        if (b->text() == "Edit") {
            b->click();
        }
    }
    EXPECT_EQ(missing.result(), QDialog::Accepted);
}

// A press, a move and a release on the scrubber at fractions of its track.
void dragScrubber(PreviewScrubber* scrubber, double from, double to) {
    auto at = [&](double fraction) {
        const double knob = 12;
        return QPoint(int(knob / 2 + (scrubber->width() - knob) * fraction),
                      scrubber->height() / 2);
    };
    QTest::mousePress(scrubber, Qt::LeftButton, {}, at(from));
    QMouseEvent move(QEvent::MouseMove, QPointF(at(to)), scrubber->mapToGlobal(QPointF(at(to))),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(scrubber, &move);
    QTest::mouseRelease(scrubber, Qt::LeftButton, {}, at(to));
}

TEST(PreviewControlsTest, TimesReadAsAClockDoes) {
    struct Case {
        double seconds;
        const char* text;
    };
    for (const Case& c : {Case{0, "0:00"}, Case{7.9, "0:07"}, Case{59.99, "0:59"},
                          Case{723, "12:03"}, Case{3723.5, "1:02:03"}, Case{-1, "0:00"}}) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(PreviewControls::timeText(c.seconds), c.text);
    }
}

TEST_F(LibraryViewTest, ThePreviewSheetsControlsPauseScrubAndReplay) {
    const fs::path folder = root() / "2025-01-01 12.00.00";
    testing::RecordingSpec spec;
    spec.capture.width = 320;
    spec.capture.height = 180;
    ASSERT_TRUE(testing::makeRecordingFolder(folder, spec));
    PreviewSheet sheet{RecordingSession{folder}};
    sheet.show();
    PreviewControls* controls = sheet.controls();
    ASSERT_NE(controls, nullptr);
    media::Player* player = sheet.player();
    const double duration = player->duration();
    ASSERT_GT(duration, 1.0);
    // Inside the picture, along its bottom.
    ASSERT_TRUE(testing::runEventsUntil([&] { return controls->isVisible(); }));
    const QRect strip(controls->mapTo(sheet.playerArea(), QPoint(0, 0)), controls->size());
    EXPECT_TRUE(sheet.playerArea()->rect().contains(strip));
    EXPECT_EQ(strip.bottom(), sheet.playerArea()->rect().bottom());
    EXPECT_EQ(controls->playButton()->symbol(), "pause.fill");

    controls->playButton()->click();
    EXPECT_FALSE(player->isPlaying());
    EXPECT_EQ(controls->playButton()->symbol(), "play.fill");

    // A press on the track seeks there; the time shown follows.
    dragScrubber(controls->scrubber(), 0.25, 0.5);
    ASSERT_TRUE(testing::runEventsUntil(
        [&] { return std::abs(player->currentTime() - duration / 2) < 0.05; }));
    EXPECT_FALSE(player->isPlaying());  // it was paused, and stays so
    EXPECT_EQ(controls->elapsedText(), PreviewControls::timeText(player->currentTime()));
    EXPECT_NEAR(controls->scrubber()->fraction(), 0.5, 0.02);

    controls->playButton()->click();
    EXPECT_TRUE(player->isPlaying());
    ASSERT_TRUE(testing::runEventsUntil([&] { return controls->hasEnded(); }, 30));
    EXPECT_FALSE(player->isPlaying());
    EXPECT_EQ(controls->playButton()->symbol(), "arrow.counterclockwise");
    EXPECT_EQ(controls->remainingText(), "-0:00");
    EXPECT_NEAR(controls->scrubber()->fraction(), 1.0, 0.02);

    controls->playButton()->click();  // replay, from the start
    EXPECT_TRUE(player->isPlaying());
    EXPECT_FALSE(controls->hasEnded());
    EXPECT_LT(player->currentTime(), 0.5);
    EXPECT_EQ(controls->playButton()->symbol(), "pause.fill");
    sheet.reject();
    EXPECT_FALSE(player->isPlaying());
}

// Movies from elsewhere, written by the ffmpeg tool: a phone's portrait movie stored on its
// side with a display rotation, and a movie of sound alone.
TEST_F(LibraryViewTest, APortraitPhoneMoviePlaysUprightInASheetSizedToIt) {
    const fs::path folder = root() / "2025-01-02 12.00.00";
    fs::create_directories(folder);
    ASSERT_TRUE(testing::writePortraitPhoneMovie(folder / RecordingSession::kCaptureMovie, 2));
    PreviewSheet sheet{RecordingSession{folder}};
    ASSERT_FALSE(sheet.isUnplayable());
    const QSizeF available = PreviewLayout::available(sheet.screen());
    const QSizeF fitted = PreviewLayout::videoSize({180, 320}, available);
    EXPECT_EQ(sheet.videoSize(), fitted);
    EXPECT_EQ(sheet.playerArea()->height(), int(fitted.height()));
    EXPECT_EQ(sheet.width(), int(PreviewLayout::sheetWidth(fitted, available)));
    media::Player* player = sheet.player();
    ASSERT_TRUE(testing::runEventsUntil([&] { return !player->currentFrame().isNull(); }));
    const QImage frame = player->currentFrame();
    ASSERT_LT(frame.width(), frame.height());
    const QColor top = frame.pixelColor(frame.width() / 2, frame.height() / 4);
    const QColor bottom = frame.pixelColor(frame.width() / 2, frame.height() * 3 / 4);
    EXPECT_GT(top.red(), 200) << top.name().toStdString();
    EXPECT_LT(top.blue(), 80) << top.name().toStdString();
    EXPECT_GT(bottom.blue(), 200) << bottom.name().toStdString();
    EXPECT_LT(bottom.red(), 80) << bottom.name().toStdString();
}

TEST_F(LibraryViewTest, AMovieOfSoundAlonePlaysInTheStandardArea) {
    const fs::path folder = root() / "2025-01-03 12.00.00";
    fs::create_directories(folder);
    ASSERT_TRUE(testing::writeSoundOnlyMovie(folder / RecordingSession::kCaptureMovie, 3));
    PreviewSheet sheet{RecordingSession{folder}};
    sheet.show();
    EXPECT_FALSE(sheet.isUnplayable());
    EXPECT_EQ(sheet.findChild<QWidget*>("unplayable"), nullptr);
    const QSizeF available = PreviewLayout::available(sheet.screen());
    const QSizeF standard = PreviewLayout::videoSize({760, 427.5}, available);
    EXPECT_EQ(sheet.playerArea()->height(), int(standard.height()));
    media::Player* player = sheet.player();
    ASSERT_NE(player, nullptr);
    ASSERT_NE(sheet.controls(), nullptr);
    EXPECT_NEAR(player->duration(), 3.0, 0.1);
    EXPECT_TRUE(player->isPlaying());
    ASSERT_TRUE(testing::runEventsUntil([&] { return player->currentTime() > 0.3; }));
    // The controls count the sound's time.
    EXPECT_NE(sheet.controls()->scrubber()->fraction(), 0.0);
    EXPECT_TRUE(sheet.controls()->remainingText().startsWith("-0:0"));
}

}  // namespace
}  // namespace vm
