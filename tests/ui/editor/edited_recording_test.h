#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QByteArray>
#include <QMenu>
#include <QSettings>
#include <QStyleFactory>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "editor/editor_model.h"
#include "fixtures/recording_fixture.h"
#include "fixtures/temp_dir.h"
#include "models/edit_document.h"
#include "platform/desktop/preferences.h"
#include "support/event_loop.h"
#include "ui/widget_app.h"

namespace vm::testing {

// The menu item of `menu` with the text `text`; none when there is none.
inline QAction* findAction(const QMenu& menu, const QString& text) {
    for (QAction* action : menu.actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

// A recording folder made once per test suite (`Suite`, the deriving fixture) and, for every
// test, preferences of its own and no saved edit. A suite changes the recording by declaring
// its own public `static RecordingSpec recordingSpec()` and adds files to it with a public
// `static void completeRecording(const std::filesystem::path& folder)`. A recording that
// cannot be made fails every test of the suite with the reason.
template <class Suite>
class RecordingFolderTest : public ::testing::Test {
  protected:
    static RecordingSpec recordingSpec() {
        RecordingSpec spec;
        spec.capture.width = 640;
        spec.capture.height = 400;
        spec.capture.duration = 6;
        return spec;
    }
    static void completeRecording(const std::filesystem::path&) {}

    static void SetUpTestSuite() {
        if (!ensureWidgetApplication()) {
            setUpError_ = "no widget application";
            return;
        }
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString((root() / "data").string()));
        QApplication::setStyle(QStyleFactory::create("Fusion"));
        Result<void> made = makeRecordingFolder(folder(), Suite::recordingSpec());
        if (!made.ok()) {
            setUpError_ = made.error().message;
            return;
        }
        Suite::completeRecording(folder());
        setUpError_.clear();
    }
    // The suite's scratch folder; the recording is its "Take".
    static std::filesystem::path root() {
        static TempDir dir;
        return dir.path();
    }
    static std::filesystem::path folder() { return root() / "Take"; }

    void SetUp() override {
        ASSERT_TRUE(setUpError_.empty()) << "the suite's recording was not made: " << setUpError_;
        std::filesystem::remove(folder() / "edit.json");
        preferences_ = std::make_unique<Preferences>(std::make_unique<QSettings>(
            QString::fromStdString((root() / "prefs.ini").string()), QSettings::IniFormat));
    }

    // "edit.json" as it is on disk; none when there is none or it does not read.
    static std::optional<EditDocument> readSaved() {
        Result<std::optional<EditDocument>> doc = readEditDocument(folder());
        if (!doc.ok())
            return std::nullopt;
        return doc.value();
    }

    static inline std::string setUpError_ = "the suite was not set up";
    std::unique_ptr<Preferences> preferences_;
};

// The recording of `RecordingFolderTest` under a new editor model for every test, its
// preview built. A suite that shows widgets over the model makes them in `makeWidgets`
// (before the recording loads, as the editor window does), gives the model a narration
// controller through `makeModel`, and waits for more than the preview through `loaded`.
template <class Suite>
class EditedRecordingTest : public RecordingFolderTest<Suite> {
  protected:
    using RecordingFolderTest<Suite>::folder;

    virtual std::unique_ptr<EditorModel> makeModel(Preferences& preferences) {
        return std::make_unique<EditorModel>(preferences);
    }
    virtual void makeWidgets() {}
    virtual bool loaded() {
        return model_->preview().outputDuration() > 0 && !model_->preview().isPreparingPreview();
    }

    void SetUp() override {
        RecordingFolderTest<Suite>::SetUp();
        if (::testing::Test::HasFatalFailure())
            return;
        model_ = makeModel(*this->preferences_);
        makeWidgets();
        model_->load(RecordingSession{folder()});
        ASSERT_TRUE(runEventsUntil([&] { return loaded(); }));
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
        return RecordingFolderTest<Suite>::readSaved();
    }
    std::filesystem::file_time_type savedAt() {
        model_->waitForSaves();
        return std::filesystem::last_write_time(folder() / "edit.json");
    }

    std::unique_ptr<EditorModel> model_;
    // The widgets under test; they go before the model.
    std::unique_ptr<QWidget> host_;
};

}  // namespace vm::testing
