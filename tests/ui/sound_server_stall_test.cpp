#include <gtest/gtest.h>

#include <QApplication>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "../editor/model_harness.h"
#include "fixtures/preview_fixture.h"
#include "fixtures/recording_fixture.h"
#include "fixtures/temp_dir.h"
#include "media/player/playback_clock.h"
#include "media/player/player.h"
#include "services/thumbnail_store.h"
#include "support/event_loop.h"
#include "support/machine_load.h"
#include "support/widget_app.h"
#include "ui/kit/player_view.h"
#include "ui/library/preview_sheet.h"

namespace vm {
namespace {

namespace fs = std::filesystem;

double now() {
    return media::PlaybackClock::hostNow();
}

// The checkout's test sound server (scripts/test-services.sh), stopped with SIGSTOP for the
// guard's life as a server that stops answering would be, and always let go on with
// SIGCONT: by the guard, or, should the test process die first, by a small watcher
// process that sees its pipe close. A server left stopped would break every later test.
class StoppedSoundServer {
  public:
    // The server's process, from the pid file in its runtime folder; nothing without one.
    static std::optional<pid_t> find() {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        if (!runtime) {
            return std::nullopt;
        }
        std::ifstream file(fs::path(runtime) / "pulse" / "pid");
        pid_t pid = 0;
        if (!(file >> pid) || pid <= 0 || ::kill(pid, 0) != 0) {
            return std::nullopt;
        }
        return pid;
    }

    explicit StoppedSoundServer(pid_t server) : server_(server) {
        int ends[2];
        if (pipe(ends) != 0) {
            return;
        }
        watcher_ = fork();
        if (watcher_ == 0) {
            close(ends[1]);
            char byte;
            while (read(ends[0], &byte, 1) > 0) {
            }
            ::kill(server, SIGCONT);
            _exit(0);
        }
        close(ends[0]);
        pipe_ = ends[1];
        stopped_ = watcher_ > 0 && ::kill(server_, SIGSTOP) == 0;
    }
    ~StoppedSoundServer() {
        resume();
        if (pipe_ >= 0) {
            close(pipe_);
        }
        if (watcher_ > 0) {
            waitpid(watcher_, nullptr, 0);
        }
    }
    StoppedSoundServer(const StoppedSoundServer&) = delete;
    StoppedSoundServer& operator=(const StoppedSoundServer&) = delete;

    bool stopped() const { return stopped_; }
    void resume() {
        if (stopped_) {
            ::kill(server_, SIGCONT);
            stopped_ = false;
        }
    }

  private:
    pid_t server_;
    pid_t watcher_ = -1;
    int pipe_ = -1;
    bool stopped_ = false;
};

// What a case opens: a window or a player over a recording, and what to watch in it.
struct Opened {
    double since = 0;                                 // when it was asked to show a picture
    std::function<bool()> showing;                    // whether that picture is up
    std::function<QImage()> frame;                    // the picture on screen now
    std::function<double()> time;                     // the time it plays, if it plays
    std::function<std::optional<double>()> soundLag;  // nothing for a case without sound
    std::function<void()> close;                      // closes it (destroys the player)
};

class SoundServerStallTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        testing::ensureWidgetApplication();
        dir_ = new testing::TempDir;
        spec_.capture.duration = 8;
        ASSERT_TRUE(testing::makeRecordingFolder(folder(), spec_));
    }
    static void TearDownTestSuite() { delete dir_; }
    static fs::path folder() { return dir_->path() / "2025-01-12 10.00.00"; }

    static testing::TempDir* dir_;
    static testing::RecordingSpec spec_;
};
testing::TempDir* SoundServerStallTest::dir_ = nullptr;
testing::RecordingSpec SoundServerStallTest::spec_;

// With the sound server stopped, each way a recording is seen shows its first picture at
// once and plays on, and closing it returns at once; opened again, once the server answers
// the sound joins within a second, in step with the picture.
TEST_F(SoundServerStallTest, ThePictureNeverWaitsForTheSoundServer) {
    const std::optional<pid_t> server = StoppedSoundServer::find();
    if (!server) {
        GTEST_SKIP() << "no test sound server (scripts/test-services.sh) to stop";
    }
    // Seconds on a machine with a core to spare; on one loaded past its cores everything a
    // view does waits its turn for one, and the bounds stretch with the load. A view that
    // waited for the server would take the 30 s libpulse gives it however idle the machine.
    const double stretch =
        std::max(1.0, testing::loadAverage() / double(sysconf(_SC_NPROCESSORS_ONLN)));
    const double kFirstFrame = 1.0 * stretch;
    const double kSoundJoins = 1.0 * stretch;
    const double kClosed = 1.0 * stretch;
    constexpr double kInStep = 0.04;
    struct Case {
        const char* name;
        std::function<Opened()> open;
    };
    std::unique_ptr<testing::ModelHarness> editor;
    std::unique_ptr<PreviewSheet> sheet;
    std::unique_ptr<media::Player> player;
    std::unique_ptr<ThumbnailStore> thumbnails;
    std::optional<QImage> thumbnail;
    const Case cases[] = {
        {"editor preview Play",
         [&] {
             editor = std::make_unique<testing::ModelHarness>();
             EditorModel& model = editor->model();
             EXPECT_TRUE(editor->loadAndSettle(editor->makeRecording("editor", spec_)));
             media::Player* played = &model.preview().player();
             const double still = played->currentFrameTime();
             const double pressed = now();
             model.preview().togglePlayback();
             return Opened{pressed,
                           [played, still] { return played->currentFrameTime() > still; },
                           [played] { return played->currentFrame(); },
                           [played] { return played->currentTime(); },
                           [played] { return played->soundLag(); },
                           [&] { editor.reset(); }};
         }},
        {"preview sheet",
         [&] {
             const double asked = now();
             sheet = std::make_unique<PreviewSheet>(RecordingSession{folder()});
             sheet->show();
             auto* view = sheet->findChild<PlayerView*>();
             EXPECT_NE(view, nullptr);
             auto frame = [view] { return view ? view->frame() : QImage(); };
             return Opened{asked,
                           [frame] { return !frame().isNull(); },
                           frame,
                           [&] { return sheet->player()->currentTime(); },
                           [&] { return sheet->player()->soundLag(); },
                           [&] { sheet.reset(); }};
         }},
        {"muted player",
         [&] {
             KeptRange all;
             all.end = spec_.capture.duration;
             auto preview = testing::makePreview(folder(), spec_, {all}, 640);
             EXPECT_TRUE(preview) << (preview ? "" : preview.error().message);
             const double asked = now();
             player = std::make_unique<media::Player>();
             player->setMuted(true);
             if (preview) {
                 player->replaceCurrentItem(preview->item);
             }
             player->play();
             return Opened{asked,
                           [&] { return !player->currentFrame().isNull(); },
                           [&] { return player->currentFrame(); },
                           [&] { return player->currentTime(); },
                           [&] { return player->soundLag(); },
                           [&] { player.reset(); }};
         }},
        {"thumbnail",
         [&] {
             const double asked = now();
             thumbnails = std::make_unique<ThumbnailStore>();
             const RecordingSession session{folder()};
             QObject::connect(
                 thumbnails.get(), &ThumbnailStore::itemChanged, thumbnails.get(),
                 [&, session] { thumbnail = thumbnails->item(session).image.value_or(QImage()); });
             thumbnails->item(session);
             return Opened{asked,
                           [&] { return thumbnail && !thumbnail->isNull(); },
                           [&] { return thumbnail.value_or(QImage()); },
                           {},
                           {},
                           [&] { thumbnails.reset(); }};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StoppedSoundServer stopped(*server);
        ASSERT_TRUE(stopped.stopped());
        // Opened twice: closed while the server is still stopped (its sound is still waiting
        // for the server then), and kept open until the server answers again.
        for (const bool answers : {false, true}) {
            SCOPED_TRACE(answers ? "until the server answers" : "closed while it is stopped");
            Opened opened = c.open();
            ASSERT_TRUE(testing::runEventsUntil(opened.showing, 60)) << "no picture at all";
            EXPECT_LE(now() - opened.since, kFirstFrame) << "the first picture came late";
            if (opened.time) {
                // Plays on: a second later the clock and the picture have moved on with it.
                const double from = opened.time();
                const QImage first = opened.frame();
                testing::runEventsFor(1.0);
                EXPECT_GT(opened.time() - from, 0.5);
                EXPECT_NE(opened.frame(), first) << "the picture stood still";
            }
            if (!answers) {
                const double closing = now();
                opened.close();
                EXPECT_LE(now() - closing, kClosed) << "closing waited for the sound server";
                continue;
            }
            stopped.resume();
            if (opened.soundLag) {
                const double resumedAt = now();
                std::optional<double> lag;
                EXPECT_TRUE(testing::runEventsUntil(
                    [&] {
                        lag = opened.soundLag();
                        return lag && std::abs(*lag) <= kInStep;
                    },
                    60))
                    << "the sound never joined in step: "
                    << (lag ? std::to_string(*lag) + " s behind" : "none heard");
                EXPECT_LE(now() - resumedAt, kSoundJoins) << "the sound joined late";
            }
            opened.close();
        }
    }
}

}  // namespace
}  // namespace vm
