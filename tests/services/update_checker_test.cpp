#include "services/update_checker.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "fixtures/temp_dir.h"
#include "platform/desktop/preferences.h"
#include "support/event_loop.h"
#include "support/local_http_server.h"
#include "support/widget_app.h"

namespace vm {
namespace {

using Response = testing::LocalHttpServer::Response;

class UpdateCheckerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        testing::ensureWidgetApplication();
        testing::useSettingsIn(dir_.path());
        preferences_ = std::make_unique<Preferences>();
        server_.start();
    }

    // One launch's check against the local server, running as version 0.9.4.
    std::optional<AppUpdate> checkOnce(
        Response response, std::chrono::milliseconds timeout = std::chrono::seconds(12)) {
        server_.respond(std::move(response));
        UpdateChecker checker({server_.url("/api/appcast"), timeout, "0.9.4"}, *preferences_);
        QSignalSpy finished(&checker, &UpdateChecker::checkFinished);
        checker.check();
        EXPECT_TRUE(testing::runEventsUntil([&] { return finished.size() == 1; }, 30));
        return checker.available();
    }

    testing::TempDir dir_;
    std::unique_ptr<Preferences> preferences_;
    testing::LocalHttpServer server_;
};

TEST_F(UpdateCheckerTest, OffersOnlyANewerVersionWithAnHttpsLink) {
    const auto full = checkOnce(
        {200,
         R"({"version":"0.9.5","url":"https://vellomark.app/d/0.9.5","date":"1 December 2026","notes":["Faster export","Fixes"]})"});
    ASSERT_TRUE(full);
    EXPECT_EQ(*full, (AppUpdate{"0.9.5",
                                "1 December 2026",
                                {"Faster export", "Fixes"},
                                QUrl("https://vellomark.app/d/0.9.5")}));
    ASSERT_EQ(server_.requests().size(), 1);
    const QByteArray head = server_.requests().front();
    EXPECT_TRUE(head.startsWith("GET /api/appcast HTTP/1.1\r\n")) << head.constData();
    EXPECT_TRUE(head.contains("Cache-Control: no-cache")) << head.constData();

    const auto bare = checkOnce({200, R"({"version":"0.9.5","url":"https://vellomark.app/d"})"});
    ASSERT_TRUE(bare);
    EXPECT_EQ(*bare, (AppUpdate{"0.9.5", "", {}, QUrl("https://vellomark.app/d")}));

    struct Case {
        const char* name;
        Response response;
    };
    const Case refused[] = {
        {"same", {200, R"({"version":"0.9.4","url":"https://vellomark.app/d"})"}},
        {"same, longer", {200, R"({"version":"0.9.4.0","url":"https://vellomark.app/d"})"}},
        {"older", {200, R"({"version":"0.9.3","url":"https://vellomark.app/d"})"}},
        {"bad JSON", {200, R"({"version":"0.9.5","url":)"}},
        {"missing url", {200, R"({"version":"0.9.5"})"}},
        {"invalid url", {200, R"({"version":"0.9.5","url":"https://exa mple.com/%zz"})"}},
        {"plain http url", {200, R"({"version":"0.9.5","url":"http://vellomark.app/d"})"}},
        {"file url", {200, R"({"version":"0.9.5","url":"file:///bin/sh"})"}},
        {"404", {404, R"({"version":"0.9.5","url":"https://vellomark.app/d"})"}},
        {"500", {500, R"({"version":"0.9.5","url":"https://vellomark.app/d"})"}},
        {"304", {304, ""}},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(checkOnce(c.response));
    }
}

TEST_F(UpdateCheckerTest, ATimeOutEndsTheCheckQuietly) {
    EXPECT_FALSE(checkOnce({200, "", true}, std::chrono::milliseconds(300)));
    EXPECT_EQ(server_.requests().size(), 1);
}

TEST_F(UpdateCheckerTest, ASkippedVersionIsNotOfferedAgainButALaterOneIs) {
    server_.respond({200, R"({"version":"0.9.5","url":"https://vellomark.app/d"})"});
    UpdateChecker checker({server_.url("/api/appcast"), std::chrono::seconds(12), "0.9.4"},
                          *preferences_);
    QSignalSpy finished(&checker, &UpdateChecker::checkFinished);
    checker.check();
    ASSERT_TRUE(testing::runEventsUntil([&] { return finished.size() == 1; }, 30));
    ASSERT_TRUE(checker.available());
    checker.skip("0.9.5");
    EXPECT_FALSE(checker.available());
    EXPECT_EQ(preferences_->value(UpdateChecker::kSkipKey).toString(), "0.9.5");

    EXPECT_FALSE(checkOnce({200, R"({"version":"0.9.5","url":"https://vellomark.app/d"})"}));
    EXPECT_TRUE(checkOnce({200, R"({"version":"0.9.6","url":"https://vellomark.app/d"})"}));

    // A check that fails keeps the offer it had.
    server_.respond({200, R"({"version":"0.9.6","url":"https://vellomark.app/d"})"});
    UpdateChecker again({server_.url("/api/appcast"), std::chrono::seconds(12), "0.9.4"},
                        *preferences_);
    QSignalSpy done(&again, &UpdateChecker::checkFinished);
    again.check();
    ASSERT_TRUE(testing::runEventsUntil([&] { return done.size() == 1; }, 30));
    server_.respond({500, ""});
    again.check();
    ASSERT_TRUE(testing::runEventsUntil([&] { return done.size() == 2; }, 30));
    EXPECT_TRUE(again.available());
}

TEST_F(UpdateCheckerTest, TheServerSettingMustBeHttpsOrThisMachine) {
    struct Case {
        const char* setting;
        const char* manifest;
    };
    const Case cases[] = {
        {nullptr, "https://vellomark.app/api/appcast"},
        {"https://updates.example.org", "https://updates.example.org/api/appcast"},
        {"https://updates.example.org:8443/x?y#z", "https://updates.example.org:8443/api/appcast"},
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080/api/appcast"},
        {"http://localhost:9", "http://localhost:9/api/appcast"},
        {"http://updates.example.org", "https://vellomark.app/api/appcast"},
        {"ftp://updates.example.org", "https://vellomark.app/api/appcast"},
        {"not a server", "https://vellomark.app/api/appcast"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting ? c.setting : "(none)");
        preferences_->remove(UpdateChecker::kServerKey);
        if (c.setting)
            preferences_->setValue(UpdateChecker::kServerKey, c.setting);
        EXPECT_EQ(UpdateChecker::manifestURLFromSettings(*preferences_), QUrl(c.manifest));
    }
}

}  // namespace
}  // namespace vm
