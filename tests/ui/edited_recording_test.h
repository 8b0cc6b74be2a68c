#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QSettings>
#include <QStyleFactory>

#include <filesystem>
#include <memory>
#include <optional>

#include "editor/editor_model.h"
#include "fixtures/recording_fixture.h"
#include "fixtures/temp_dir.h"
#include "models/edit_document.h"
#include "platform/desktop/preferences.h"
#include "support/event_loop.h"
#include "widget_app.h"

namespace vm::testing {

// A 6 s, 640 × 400 recording made once per test suite (`Suite`, the deriving fixture) and,
// for every test, a new editor model over it with preferences of its own and no saved
// edit, its preview built. Tests skip without a widget application or the recording.
template <class Suite>
class EditedRecordingTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        if (!ensureWidgetApplication())
            return;
        QApplication::setStyle(QStyleFactory::create("Fusion"));
        RecordingSpec spec;
        spec.capture.width = 640;
        spec.capture.height = 400;
        spec.capture.duration = 6;
        made_ = makeRecordingFolder(folder(), spec).ok();
    }
    static std::filesystem::path folder() {
        static TempDir dir;
        return dir.path() / "Take";
    }

    void SetUp() override {
        if (!made_)
            GTEST_SKIP() << "no widget application or no fixture";
        std::filesystem::remove(folder() / "edit.json");
        preferences_ = std::make_unique<Preferences>(std::make_unique<QSettings>(
            QString::fromStdString((folder().parent_path() / "prefs.ini").string()),
            QSettings::IniFormat));
        model_ = std::make_unique<EditorModel>(*preferences_);
        model_->load(RecordingSession{folder()});
        ASSERT_TRUE(runEventsUntil(
            [&] { return model_->outputDuration() > 0 && !model_->isPreparingPreview(); }));
    }
    void TearDown() override {
        if (model_)
            model_->waitForSaves();
        host_.reset();
        model_.reset();
        runEventsFor(0.05);
    }

    // "edit.json" as the model last saved it; none when there is none or it does not read.
    std::optional<EditDocument> saved() {
        model_->waitForSaves();
        Result<std::optional<EditDocument>> doc = readEditDocument(folder());
        if (!doc.ok())
            return std::nullopt;
        return doc.value();
    }
    std::filesystem::file_time_type savedAt() {
        model_->waitForSaves();
        return std::filesystem::last_write_time(folder() / "edit.json");
    }

    static inline bool made_ = false;
    std::unique_ptr<Preferences> preferences_;
    std::unique_ptr<EditorModel> model_;
    // The widgets under test; they go before the model.
    std::unique_ptr<QWidget> host_;
};

}  // namespace vm::testing
