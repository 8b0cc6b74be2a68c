#include "model_harness.h"

#include <gtest/gtest.h>

#include <QSettings>
#include <QThreadPool>

#include "runtime/background_pool.h"

namespace vm::testing {

ModelHarness::ModelHarness(Narration narration) {
    // The activity log of the whole test program goes to a folder of its own.
    static const TempDir* const dataHome = [] {
        auto* dir = new TempDir;
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString(dir->path().string()));
        return dir;
    }();
    (void)dataHome;
    ensureGuiApplication();
    preferences_ = std::make_unique<Preferences>(std::make_unique<QSettings>(
        QString::fromStdString((dir_ / "prefs.ini").string()), QSettings::IniFormat));
    model_ = std::make_unique<EditorModel>(
        *preferences_,
        [this, narration](EditorModel& model) -> std::unique_ptr<VoiceoverController> {
            if (narration == Narration::real) {
                auto controller = std::make_unique<NarrationController>(
                    model.edits(), model.preview(), model.exporter(), model.notice());
                narration_ = controller.get();
                return controller;
            }
            auto voice = std::make_unique<ScriptedVoice>();
            voice_ = voice.get();
            return voice;
        });
    model_->exporter().setRevealHandler(
        [this](const std::filesystem::path& file) { revealed.push_back(file); });
}

ModelHarness::~ModelHarness() {
    model_.reset();
    // Background work of the model holds no reference to it; let it finish (a preview
    // build still composing when the program exits would paint after Qt has gone) and let
    // what it posted run out.
    backgroundPool().waitForDone();
    runEventsFor(0.05);
}

RecordingSpec ModelHarness::defaultSpec() {
    RecordingSpec spec;
    spec.capture.duration = 4;
    spec.scale = 1;
    spec.clicks = 6;
    return spec;
}

RecordingSession ModelHarness::makeRecording(const std::string& name, RecordingSpec spec) {
    const auto folder = dir_ / name;
    const auto made = makeRecordingFolder(folder, spec);
    EXPECT_TRUE(made) << (made ? "" : made.error().message);
    return RecordingSession{folder};
}

bool ModelHarness::waitForPreview() {
    return runEventsUntil([this] {
        return !model_->preview().isPreparingPreview() &&
               model_->preview().previewComposer() != nullptr;
    });
}

bool ModelHarness::loadFiles(const RecordingSession& session) {
    model_->load(session);
    return runEventsUntil([this] { return model_->events() || model_->loadError(); });
}

bool ModelHarness::loadAndSettle(const RecordingSession& session) {
    model_->load(session);
    return waitForPreview() && runEventsUntil([this] {
               return model_->preview().filmstrip().size() == 16 &&
                      model_->audio().audioState().kind != AudioTrackState::Kind::analyzing;
           });
}

}  // namespace vm::testing
