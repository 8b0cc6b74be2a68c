// The real xdg-email, with the desktop's mail-link handler set (in a private XDG data and
// configuration folder) to a program that records the "mailto:" link it is given.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QObject>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "fixtures/temp_dir.h"
#include "platform/desktop/mail_composer.h"
#include "support/environment_override.h"
#include "support/event_loop.h"

namespace vm {
namespace {

namespace fs = std::filesystem;

class MailComposerTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "desktop_tests";
        static char* argv[] = {name, nullptr};
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        if (!QCoreApplication::instance())
            new QGuiApplication(argc, argv);
    }
    void SetUp() override {
        fs::create_directories(dir_ / "data" / "applications");
        fs::create_directories(dir_ / "config");
        fs::create_directories(dir_ / "bin");
        const fs::path recorder = dir_ / "bin" / "record-link";
        std::ofstream(recorder) << "#!/bin/sh\nprintf '%s' \"$1\" > '" << link().string()
                                << ".part'\nmv '" << link().string() << ".part' '"
                                << link().string() << "'\n";
        fs::permissions(recorder, fs::perms::owner_all);
        std::ofstream(dir_ / "data" / "applications" / "record-mail.desktop")
            << "[Desktop Entry]\nType=Application\nName=Record Mail\nExec=" << recorder.string()
            << " %u\nMimeType=x-scheme-handler/mailto;\n";
        std::ofstream(dir_ / "config" / "mimeapps.list")
            << "[Default Applications]\nx-scheme-handler/mailto=record-mail.desktop\n";
        std::ofstream(dir_ / "movie.mp4") << "movie";
    }
    fs::path link() const { return dir_ / "link"; }
    static constexpr double kAnswerSeconds = 120;

    // Composes `draft` and waits for xdg-email's answer. The script runs a few dozen small
    // programs before it hands the link on, each a process start that a machine loaded
    // several times over its cores may hold up for a good while; the ceiling only guards
    // against one that never answers.
    std::optional<bool> compose(const MailDraft& draft) {
        std::optional<bool> accepted;
        QObject context;
        composeInMailProgram(draft, &context, [&](bool ok) { accepted = ok; });
        EXPECT_TRUE(testing::runEventsUntil([&] { return accepted.has_value(); }, kAnswerSeconds));
        return accepted;
    }

    testing::TempDir dir_;
    testing::EnvironmentOverride data_{"XDG_DATA_HOME", (dir_ / "data").string()};
    testing::EnvironmentOverride config_{"XDG_CONFIG_HOME", (dir_ / "config").string()};
    testing::EnvironmentOverride dataDirs_{"XDG_DATA_DIRS", (dir_ / "data").string()};
    testing::EnvironmentOverride desktop_{"XDG_CURRENT_DESKTOP", ""};
};

// Sharing an export has no recipient and no body: those must not reach xdg-email as empty
// arguments, which it refuses.
TEST_F(MailComposerTest, ADraftWithOnlyASubjectAndAnAttachmentReachesTheMailProgram) {
    struct Case {
        const char* name;
        MailDraft draft;
        const char* link;
    };
    const QString movie = QString::fromStdString((dir_ / "movie.mp4").string());
    const std::string attach = "attach=" + (dir_ / "movie.mp4").string();
    const Case cases[] = {
        {"share", {{}, "movie.mp4", {}, movie}, "mailto:?subject=movie.mp4&"},
        {"report",
         {"support@example.org", "Report", "It froze", {}},
         "mailto:support@example.org?subject=Report&body=It%20froze"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(link());
        EXPECT_EQ(compose(c.draft), std::optional<bool>(true));
        ASSERT_TRUE(testing::runEventsUntil([&] { return fs::exists(link()); }, kAnswerSeconds));
        std::ifstream in(link());
        const std::string opened{std::istreambuf_iterator<char>(in), {}};
        EXPECT_EQ(opened.rfind(c.link, 0), 0u) << opened;
        if (!c.draft.attachment.isEmpty()) {
            EXPECT_NE(opened.find(attach), std::string::npos) << opened;
        }
    }
}

}  // namespace
}  // namespace vm
