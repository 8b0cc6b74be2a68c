#include "ui/editor/editor_view.h"

#include <QApplication>
#include <QEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QStandardPaths>
#include <QVBoxLayout>

#include <filesystem>

#include "capture/voiceover_recorder.h"
#include "editor/editor_text.h"
#include "editor/narration_controller.h"
#include "media/player/player.h"
#include "platform/desktop/preferences.h"
#include "platform/desktop/workspace.h"
#include "services/thumbnail_store.h"
#include "ui/editor/editor_key_filter.h"
#include "ui/editor/inspector/inspector.h"
#include "ui/editor/narration/voiceover_recording_overlay.h"
#include "ui/editor/narration/voiceover_track_bar.h"
#include "ui/editor/stage/editor_stage_column.h"
#include "ui/editor/stage/fullscreen_player.h"
#include "ui/editor/stage/preview_overlays.h"
#include "ui/editor/stage/preview_stage.h"
#include "ui/editor/stage/transport_row.h"
#include "ui/editor/timeline/audio_bar.h"
#include "ui/editor/timeline/blur_bar.h"
#include "ui/editor/timeline/clip_bar.h"
#include "ui/editor/timeline/editor_track_stack.h"
#include "ui/editor/timeline/editor_tracks_scroller.h"
#include "ui/editor/timeline/scenes_bar.h"
#include "ui/editor/timeline/text_bar.h"
#include "ui/editor/timeline/zoom_bar.h"
#include "ui/kit/column_wheel.h"
#include "ui/kit/editor_colors.h"
#include "ui/kit/elided_label.h"
#include "ui/kit/player_view.h"
#include "ui/kit/recording_title.h"
#include "ui/kit/screen_transition.h"
#include "ui/kit/settings_group.h"

namespace vm {

namespace {

constexpr int kSideColumnWidth = 360;
// The library and the editing screen swap over 0.32 s: the library comes from and leaves
// towards 1.03 times its size, the editing screen 0.97.
constexpr int kScreenSwapMs = 320;
constexpr double kLibraryScale = 1.03;
constexpr double kEditingScreenScale = 0.97;

// The 1-point line under the top bar.
class Separator : public QWidget {
  public:
    explicit Separator(QWidget* parent) : QWidget(parent) { setFixedHeight(1); }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(rect(), hairline(isDarkAppearance(palette())));
    }
};

// `layer` holds `content` over its whole area.
void fill(QWidget* layer, QWidget* content) {
    auto* box = new QVBoxLayout(layer);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(content);
}

bool hasCameraMovie(const std::optional<RecordingSession>& session) {
    std::error_code error;
    return session && std::filesystem::exists(session->folderURL / "camera.mov", error);
}

}  // namespace

EditorView::EditorView(Preferences& preferences, EditorModel& model, ThumbnailStore& thumbnails,
                       QWidget* parent)
    : QWidget(parent),
      preferences_(preferences),
      model_(&model),
      thumbnails_(thumbnails),
      inspectorHooks_(
          desktopInspectorHooks(this, model_->notice(), [this] { exportWithPanel(); })) {
    preferences_.registerDefault(kPlayerFloorFractionKey, EditorStageLayout::kDefaultFloorFraction);
    setAutoFillBackground(true);
    screens_ = new QStackedLayout(this);
    library_ = new QWidget(this);
    auto* libraryLayout = new QVBoxLayout(library_);
    libraryLayout->setContentsMargins(0, 0, 0, 0);
    editing_ = makeEditingScreen();
    screens_->addWidget(library_);
    screens_->addWidget(editing_);
    screens_->setCurrentWidget(library_);

    fullscreen_ = new FullscreenPlayerPresenter(this);
    fullscreen_->setStageView(column_->stage()->playerView());
    EditorPreview* preview = &model_->preview();
    connect(fullscreen_, &FullscreenPlayerPresenter::togglePlayback, preview,
            &EditorPreview::togglePlayback);
    connect(fullscreen_, &FullscreenPlayerPresenter::seekRequested, preview, &EditorPreview::seek);
    keys_ = new EditorKeyFilter(
        column_->stage()->playerView(), [this] { return keyContext(); },
        [this](EditorKeyAction action) { perform(action); }, this);
    connect(fullscreen_, &FullscreenPlayerPresenter::activeChanged, this,
            [this](bool) { keys_->setFullscreenWindow(fullscreen_->window()); });

    connect(model_, &EditorModel::changed, this, &EditorView::refresh);
    connect(preview, &EditorPreview::playheadChanged, this, &EditorView::refreshTime);
    connect(&thumbnails_, &ThumbnailStore::itemChanged, this, &EditorView::refresh);
    applyAppearance();
    refresh();
}

EditorView::~EditorView() {
    fullscreen_->teardown(false);
    // The panels hold the view's hooks and the bars may still save as they go (words
    // typed into the text bar), so they go while the view is whole; the base class would
    // delete them after the members.
    qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
}

QWidget* EditorView::makeEditingScreen() {
    auto* screen = new QWidget(this);
    auto* column = new QVBoxLayout(screen);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    topBar_ = new EditorTopBar(screen);
    separator_ = new Separator(screen);
    column->addWidget(topBar_);
    column->addWidget(separator_);
    auto* main = new QHBoxLayout;
    main->setContentsMargins(0, 0, 0, 0);
    main->setSpacing(0);
    column_ = new EditorStageColumn(&model_->preview().player(), screen);
    column_->setPlayerFloorFraction(preferences_.value(kPlayerFloorFractionKey).toDouble());
    EditSession& edits = model_->edits();
    EditorPreview& preview = model_->preview();
    auto* narration = qobject_cast<NarrationController*>(model_->voice());
    EditorTrackStack* tracks = column_->tracks();
    tracks->setBar(EditorTrackStack::Bar::clip, new ClipBar(edits, preview, model_->audio()));
    tracks->setBar(EditorTrackStack::Bar::audio,
                   new AudioBar(model_->audio(), edits, preview, narration));
    tracks->setBar(EditorTrackStack::Bar::narration,
                   new VoiceoverTrackBar(edits, preview, model_->exporter(), narration));
    tracks->setBar(EditorTrackStack::Bar::zoom, new ZoomBar(edits, preview));
    tracks->setBar(EditorTrackStack::Bar::scenes, new ScenesBar(edits, preview));
    tracks->setBar(EditorTrackStack::Bar::text, new TextBar(edits, preview));
    tracks->setBar(EditorTrackStack::Bar::blur, new BlurBar(edits, preview));
    PreviewStage* stage = column_->stage();
    auto* texts = new TextManipulationOverlay(preview, edits);
    fill(stage->textLayer(), texts);
    fill(stage->blurLayer(), new BlurManipulationOverlay(preview, edits, texts));
    if (narration) {
        connect(narration, &NarrationController::microphoneRefused, this,
                &EditorView::showMicrophoneAlert);
        auto* overlay = new VoiceoverRecordingOverlay(*narration);
        fill(stage->narrationOverlay(), overlay);
        connect(&preview, &EditorPreview::playheadChanged, overlay,
                &VoiceoverRecordingOverlay::setCurrentTime);
    }
    side_ = makeSideColumn();
    main->addWidget(column_, 1);
    main->addWidget(side_);
    column->addLayout(main, 1);

    connect(column_, &EditorStageColumn::playerFloorFractionChanged, this,
            [this](double fraction) { preferences_.setValue(kPlayerFloorFractionKey, fraction); });
    connect(topBar_, &EditorTopBar::libraryRequested, this, &EditorView::closeEditor);
    connect(topBar_, &EditorTopBar::undoRequested, &edits, &EditSession::undo);
    connect(topBar_, &EditorTopBar::redoRequested, &edits, &EditSession::redo);
    connect(topBar_, &EditorTopBar::exportRequested, this, &EditorView::exportWithPanel);
    connect(topBar_->recordButton(), &RecordButton::startRequested, this,
            &EditorView::recordRequested);
    connect(topBar_->recordButton(), &RecordButton::stopRequested, this,
            &EditorView::stopRecordingRequested);
    TransportRow* transport = column_->transport();
    connect(transport, &TransportRow::togglePlayback, &preview, &EditorPreview::togglePlayback);
    connect(transport, &TransportRow::seekRequested, &preview, &EditorPreview::seek);
    connect(transport, &TransportRow::buttonClicked, this,
            [this] { perform(EditorKeyAction::enterFullscreen); });
    connect(column_->stage(), &PreviewStage::backToLibrary, this, [this] {
        setEditingSession(std::nullopt);
        emit editingSessionChanged(std::nullopt);
    });
    return screen;
}

QScrollArea* EditorView::makeSideColumn() {
    auto* scroll = new QScrollArea(this);
    scroll->setFixedWidth(kSideColumnWidth);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(16, 16, 16, 16);
    stack->setSpacing(14);
    std::array<InspectorPanel*, 8> made = makeInspectorPanels(*model_, inspectorHooks_);
    for (std::size_t i = 0; i < made.size(); ++i) {
        auto* group = new SettingsGroup(content);
        group->rows()->addWidget(made[i]);
        group->hide();
        stack->addWidget(group);
        panels_[i] = group;
    }
    stack->addStretch();
    scroll->setWidget(content);
    new ColumnWheel(scroll);
    return scroll;
}

QWidget* EditorView::panelSlot(Panel panel) const {
    return panels_[static_cast<int>(panel)];
}

void EditorView::setEditingSession(const std::optional<RecordingSession>& session) {
    if (!session) {
        if (editingSession_) {
            // Leaving the editing screen drops a take in progress and the full screen; the
            // takes' waveforms stay for the next visit of the same recording.
            if (VoiceoverController* voice = model_->voice()) {
                voice->abandonTake();
            }
            if (fullscreen_->isActive()) {
                fullscreen_->teardown(false);
            }
        }
        editingSession_.reset();
        keys_->setActive(false);
        if (screens_->currentWidget() != library_) {
            transitionScreens(this, editing_, kEditingScreenScale, library_, kLibraryScale,
                              kScreenSwapMs, [this] { screens_->setCurrentWidget(library_); });
        }
        return;
    }
    const std::optional<RecordingSession>& loaded = model_->session();
    if (!loaded || loaded->folderURL != session->folderURL) {
        column_->clearFit();
    }
    editingSession_ = session;
    if (screens_->currentWidget() != editing_) {
        transitionScreens(this, library_, kLibraryScale, editing_, kEditingScreenScale,
                          kScreenSwapMs, [this] { screens_->setCurrentWidget(editing_); });
    }
    keys_->setActive(true);
    model_->load(*session);
    refresh();
}

void EditorView::setCaptureState(RecordButton::State state, Date startedAt) {
    topBar_->recordButton()->setState(state, startedAt);
    refresh();
}

bool EditorView::narrationActive() const {
    VoiceoverController* voice = model_->voice();
    return voice && !voice->phase().isIdle();
}

bool EditorView::canPresentFullscreen() const {
    return !model_->loadError() && model_->preview().outputDuration() > 0 && !narrationActive();
}

void EditorView::refresh() {
    bool narrating = narrationActive();
    TopBarState bar;
    if (editingSession_) {
        bar.title = recordingTitle(*editingSession_);
    }
    bar.isExporting = model_->exporter().isExporting();
    bar.narrationActive = narrating;
    bar.canUndo = model_->edits().canUndo();
    bar.canRedo = model_->edits().canRedo();
    topBar_->setState(bar);

    QImage still;
    if (editingSession_) {
        still = thumbnails_.item(*editingSession_).image.value_or(QImage());
    }
    PreviewStage* stage = column_->stage();
    stage->setLoadError(model_->loadError());
    stage->setPreparing(model_->preview().isPreparingPreview(),
                        model_->preview().outputDuration() > 0, still);
    stage->textLayer()->setAttribute(Qt::WA_TransparentForMouseEvents, narrating);
    stage->blurLayer()->setAttribute(Qt::WA_TransparentForMouseEvents, narrating);
    column_->setNarrationActive(narrating);
    column_->setOutputDuration(model_->preview().outputDuration());
    column_->tracks()->setLocked(narrating);
    column_->tracks()->setScenesBarShown(hasCameraMovie(model_->session()));
    side_->widget()->setEnabled(!narrating);
    const EventsFile* events = model_->events();
    bool pointerData = events && (!events->samples.empty() || !events->clicks.empty());
    for (int i = 0; i < 8; ++i) {
        auto panel = static_cast<Panel>(i);
        bool applies = (panel != Panel::cursor || pointerData) &&
                       (panel != Panel::camera || hasCameraMovie(model_->session()));
        panels_[i]->setVisible(applies);
    }
    if (narrating && !wasNarrating_ && fullscreen_->isActive()) {
        fullscreen_->teardown(false);
    }
    wasNarrating_ = narrating;
    // Opening the Remove Silence panel brings the audio bar into view.
    if (model_->audio().showSilencePanel() && !silencePanelShown_) {
        if (QWidget* audio = column_->tracks()->bar(EditorTrackStack::Bar::audio)) {
            column_->scroller()->ensureVisible(audio);
        }
    }
    silencePanelShown_ = model_->audio().showSilencePanel();
    if (model_->edits().selectedSegmentID() != focusFrameFor_) {
        focusFrameFor_ = model_->edits().selectedSegmentID();
        model_->edits().ensureFocusFrame();
    }
    refreshTime();
}

void EditorView::refreshTime() {
    TransportState state;
    state.isPlaying = model_->preview().isPlaying();
    state.currentTime = model_->preview().currentTime();
    state.outputDuration = model_->preview().outputDuration();
    state.canPresentFullscreen = canPresentFullscreen();
    state.scrubEnabled = !narrationActive();
    column_->transport()->setState(state);
    fullscreen_->setState(state);
}

EditorKeyContext EditorView::keyContext() const {
    EditorKeyContext context;
    context.fullscreenActive = fullscreen_->isActive();
    FullscreenPlayerWindow* window = fullscreen_->window();
    context.fullscreenLeftBehind =
        fullscreen_->phase() == FullscreenPlayerPresenter::Phase::fullScreen && window &&
        !window->isActiveWindow();
    VoiceoverController* voice = model_->voice();
    context.narrationActive = voice && !voice->phase().isIdle();
    context.narrationRecording = voice && voice->phase().isRecording();
    context.silencePanelOpen = model_->audio().showSilencePanel();
    context.hasSelection = model_->edits().hasSelection();
    context.canPresentFullscreen = canPresentFullscreen();
    return context;
}

void EditorView::perform(EditorKeyAction action) {
    EditorModel& m = *model_;
    FullscreenChromeState& chrome = fullscreen_->chrome();
    switch (action) {
        case EditorKeyAction::none:
            break;
        case EditorKeyAction::deleteSelection:
            m.edits().deleteSelection();
            break;
        case EditorKeyAction::escape:
            handleEscape();
            break;
        case EditorKeyAction::seekToStart:
            m.preview().seek(0, true);
            break;
        case EditorKeyAction::seekToEnd:
            m.preview().seek(m.preview().outputDuration(), true);
            break;
        case EditorKeyAction::stepBack:
            m.preview().stepFrame(-1);
            break;
        case EditorKeyAction::stepForward:
            m.preview().stepFrame(1);
            break;
        case EditorKeyAction::togglePlayback:
            m.preview().togglePlayback();
            break;
        case EditorKeyAction::split:
            if (m.edits().canSplit()) {
                m.edits().splitAtPlayhead();
            } else {
                m.notice().flash("Move the playhead into a clip to split");
            }
            break;
        case EditorKeyAction::enterFullscreen:
            if (canPresentFullscreen()) {
                fullscreen_->enter();
                keys_->setFullscreenWindow(fullscreen_->window());
            }
            break;
        case EditorKeyAction::cancelNarration:
            // The cancel keeps the takes' waveforms and says the take was thrown away.
            if (VoiceoverController* voice = m.voice()) {
                voice->cancelRecording();
            }
            break;
        case EditorKeyAction::finishNarration:
            if (VoiceoverController* voice = m.voice()) {
                voice->finishRecording();
            }
            break;
        case EditorKeyAction::fullscreenTogglePlayback:
            m.preview().togglePlayback();
            chrome.noteActivity();
            break;
        case EditorKeyAction::fullscreenSeekToStart:
            m.preview().seek(0, true);
            chrome.noteActivity();
            break;
        case EditorKeyAction::fullscreenSeekToEnd:
            m.preview().seek(m.preview().outputDuration(), true);
            chrome.noteActivity();
            break;
        case EditorKeyAction::fullscreenStepBack:
            m.preview().stepFrame(-1);
            chrome.noteActivity();
            break;
        case EditorKeyAction::fullscreenStepForward:
            m.preview().stepFrame(1);
            chrome.noteActivity();
            break;
        case EditorKeyAction::exitFullscreen:
            fullscreen_->exit();
            break;
    }
}

void EditorView::handleEscape() {
    EditorModel& m = *model_;
    if (narrationActive()) {
        m.voice()->cancelRecording();
    } else if (m.audio().showSilencePanel()) {
        m.audio().setShowSilencePanel(false);
    } else if (m.edits().selectedClipID() || m.edits().selectedSegmentID() ||
               m.edits().selectedLayoutID() || m.edits().selectedTextID() ||
               m.edits().selectedBlurID() || m.edits().selectedVoiceID()) {
        m.edits().setSelectedClipID(std::nullopt);
        m.edits().setSelectedSegmentID(std::nullopt);
        m.edits().setSelectedLayoutID(std::nullopt);
        m.edits().setSelectedTextID(std::nullopt);
        m.edits().setSelectedBlurID(std::nullopt);
        m.edits().setSelectedVoiceID(std::nullopt);
    } else if (!m.exporter().isExporting()) {
        closeEditor();
    }
}

void EditorView::closeEditor() {
    model_->preview().player().pause();
    setEditingSession(std::nullopt);
    emit editingSessionChanged(std::nullopt);
}

namespace {

// What the microphone alert says for each cause: its headline and what the user can do.
// Only a refusal of access blames a permission; no microphone and an unavailable sound
// server say what the recorder found.
std::pair<QString, QString> microphoneAlertText(VoiceoverRecorder::MicrophoneRefusal why) {
    using Refusal = VoiceoverRecorder::MicrophoneRefusal;
    switch (why) {
        case Refusal::noMicrophone:
            return {QString::fromStdString(VoiceoverRecorder::noMicrophone().message),
                    QStringLiteral("Connect a microphone and choose it as the input in your "
                                   "desktop’s sound settings, then try again.")};
        case Refusal::soundServer:
            return {QStringLiteral("The sound server isn’t available"),
                    QStringLiteral("Vellomark records a voiceover through the desktop’s sound "
                                   "server, which is not running or refused the microphone. "
                                   "Start the sound server (PipeWire or PulseAudio) or check "
                                   "your desktop’s sound settings, then try again.")};
        case Refusal::accessOff:
            break;
    }
    return {QStringLiteral("Microphone access is off"),
            QStringLiteral("Vellomark needs the microphone to record a voiceover. Allow it in "
                           "Settings › Privacy & Security › Microphone, then try again.")};
}

}  // namespace

// The take has already ended when this shows, so the alert waits for the user without
// holding anything up: window-modal, answered through its buttons. Its title bar names the
// application; the alert's own headline says what happened (a narrow alert's title bar
// would cut a longer text).
void EditorView::showMicrophoneAlert(VoiceoverRecorder::MicrophoneRefusal why) {
    window()->raise();
    window()->activateWindow();
    const auto [headline, advice] = microphoneAlertText(why);
    auto* alert = new QMessageBox(QMessageBox::Warning, QStringLiteral("Vellomark"), headline,
                                  QMessageBox::NoButton, this);
    alert->setObjectName("microphoneAlert");
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(Qt::WindowModal);
    alert->setInformativeText(advice);
    QPushButton* settings =
        alert->addButton(QStringLiteral("Open Settings"), QMessageBox::AcceptRole);
    alert->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    alert->setDefaultButton(settings);
    connect(alert, &QMessageBox::buttonClicked, this, [this, settings](QAbstractButton* button) {
        if (button != settings || workspace::openSoundSettings())
            return;
        // No sound settings application is installed: say where the switch is instead.
        auto* help = new QMessageBox(QMessageBox::Information, QStringLiteral("Vellomark"),
                                     QStringLiteral("Open your desktop’s sound settings"),
                                     QMessageBox::Ok, this);
        help->setObjectName("microphoneHelp");
        help->setAttribute(Qt::WA_DeleteOnClose);
        help->setWindowModality(Qt::WindowModal);
        help->setInformativeText(QStringLiteral(
            "No sound settings application was found. Connect a microphone, choose it as "
            "the input in your desktop’s sound settings and make sure the sound server "
            "lets Vellomark use it, then try again."));
        help->open();
    });
    alert->open();
}

void EditorView::exportWithPanel() {
    if (model_->exporter().isExporting() || narrationActive()) {
        return;
    }
    // A recording that did not open has nothing to export: say so rather than offer a save
    // panel whose file would never be written.
    if (const auto& error = model_->loadError()) {
        model_->notice().flash(QStringLiteral("Nothing to export: ") + *error);
        return;
    }
    // Nor is there anything yet while its event log is still being read.
    if (editingSession_ && !model_->events()) {
        model_->notice().flash(
            QStringLiteral("This recording is still opening — export again in a moment."));
        return;
    }
    bool gif = model_->exporter().exportFormat() == EditorExport::Format::gif;
    // The folder of the last export, else the user's Videos folder (never the process's
    // working folder).
    QString folder = QString::fromStdString(
        model_->exporter().exportStartFolder().value_or(std::filesystem::path()).string());
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    QFileDialog panel(
        this, QStringLiteral("Export"), folder + "/" + model_->exporter().proposedExportFileName(),
        gif ? QStringLiteral("GIF image (*.gif)") : QStringLiteral("MPEG-4 movie (*.mp4)"));
    panel.setAcceptMode(QFileDialog::AcceptSave);
    panel.setFileMode(QFileDialog::AnyFile);
    panel.setDefaultSuffix(gif ? QStringLiteral("gif") : QStringLiteral("mp4"));
    // The desktop's own panels (GTK, KDE, the portal) ask about the name as typed and learn
    // of the extension only after they close, and a name with another extension ("take.v2")
    // still gets ours: no panel asks, and the one question below is about the file the
    // export writes.
    panel.setOption(QFileDialog::DontConfirmOverwrite);
    if (panel.exec() != QDialog::Accepted || panel.selectedFiles().isEmpty())
        return;
    const QString chosen = panel.selectedFiles().constFirst();
    const std::filesystem::path target = exportTargetWithExtension(chosen.toStdString(), gif);
    const Result<EditorExport::Target> found = EditorExport::inspectTarget(target);
    if (!found) {
        model_->exporter().refuseTarget(found.error());
        return;
    }
    if (*found == EditorExport::Target::occupied) {
        const auto answer = QMessageBox::warning(
            this, QStringLiteral("Export"),
            QStringLiteral("%1 already exists.\nDo you want to replace it?")
                .arg(elidedName(QString::fromStdString(target.filename().string()), font())),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer != QMessageBox::Yes)
            return;
    }
    model_->exporter().exportTo(target);
}

void EditorView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && isEditing() && !event->isAutoRepeat()) {
        // A text field being edited that has no use for Escape: the press ends the editing,
        // and the recording stays open.
        if (QWidget* field = QApplication::focusWidget(); isTextField(field) && isAncestorOf(field))
            field->clearFocus();
        else
            handleEscape();
        return;
    }
    QWidget::keyPressEvent(event);
}

void EditorView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        applyAppearance();
    }
}

void EditorView::applyAppearance() {
    // The editing screen lies on the editor's own surface colour, light or dark, as its
    // labels are: judged by the text colour it inherits. Its window colour is the surface
    // it set last, and judging by that kept a light surface under the dark theme's white
    // labels.
    QPalette surface = palette();
    const bool dark = palette().color(QPalette::WindowText).lightnessF() > 0.5;
    surface.setColor(QPalette::Window, editorSurface(dark));
    if (surface != palette()) {
        setPalette(surface);
    }
}

}  // namespace vm
