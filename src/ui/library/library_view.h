#pragma once

#include <QWidget>

#include <optional>
#include <vector>

#include "models/recording_session.h"
#include "services/update_checker.h"

class QGraphicsOpacityEffect;
class QGridLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QStackedLayout;
class QVariantAnimation;

namespace vm {

class Preferences;
class RecordingCard;
class SymbolView;
class ThumbnailStore;

// What the library needs of the application state; the application shell implements it
// and calls LibraryView::refresh when the list, the open recording or the import changes.
class LibraryHost {
  public:
    virtual ~LibraryHost() = default;
    // Every recording, newest first.
    virtual const std::vector<RecordingSession>& sessions() const = 0;
    // Replaces the list with a fresh listing of the recordings folder.
    virtual void reloadSessions() = 0;
    virtual std::optional<RecordingSession> editingSession() const = 0;
    virtual void setEditingSession(std::optional<RecordingSession> session) = 0;
    virtual bool isImportingVideo() const = 0;
    virtual void importVideo() = 0;
    // A new recording: no capture mode, not at the pointer.
    virtual void startRecording() = 0;
    virtual UpdateChecker& updateChecker() = 0;
    virtual Preferences& preferences() = 0;
};

// The editor window's content while no recording is open: the header (badge, name and
// count, update pill, favourites filter, Open Video…, New Recording) over the grid of
// recording cards, the first-run state or the no-favourites state. It keeps no recording
// data: every change it makes to a folder ends with a reload of the host's list. Main
// thread.
class LibraryView : public QWidget {
    Q_OBJECT

  public:
    static constexpr const char* kFavoritesOnlyKey = "libraryFavoritesOnly";
    enum class Content { firstRun, noFavorites, grid };

    LibraryView(LibraryHost& host, ThumbnailStore& thumbnails, QWidget* parent = nullptr);

    // Rebuilds from the host's list, the import state and the update offer.
    void refresh();

    Content content() const;
    QString countText() const;
    // The recordings the grid shows: all, or those whose folder holds "favorite".
    std::vector<RecordingSession> visibleSessions() const;
    bool favoritesOnly() const;
    void setFavoritesOnly(bool on);
    const std::vector<RecordingCard*>& cards() const { return cards_; }
    QPushButton* updatePill() const { return updatePill_; }
    // While the pill fades in or out, and its opacity (0 hidden, 1 settled and shown).
    bool updatePillFading() const;
    double updatePillOpacity() const;

    // The card actions.
    void open(const RecordingSession& session);
    void play(const RecordingSession& session);
    void reveal(const RecordingSession& session);
    // Asks for a new name in the alert "Rename Recording" and applies it unless cancelled.
    void rename(const RecordingSession& session);
    // Stores `text` as the custom name (a blank one removes "name.txt") and reloads.
    void renameTo(const RecordingSession& session, const QString& text);
    // Closes the recording in the editor when it is the open one, then moves its folder to
    // the desktop's Trash (an alert says why when it cannot); the list is reloaded
    // whatever the outcome.
    void moveToTrash(const RecordingSession& session);
    void toggleFavorite(const RecordingSession& session);
    void showUpdate();

  protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    QWidget* makeHeader();
    QWidget* makeFirstRun();
    QWidget* makeNoFavorites();
    void rebuildCards();
    void layoutCards();
    void applyBackground();
    void fadeUpdatePill();
    void settleUpdatePill();
    void reload();

    LibraryHost& host_;
    ThumbnailStore& thumbnails_;
    QLabel* count_ = nullptr;
    QWidget* hint_ = nullptr;
    QPushButton* updatePill_ = nullptr;
    QGraphicsOpacityEffect* pillOpacity_ = nullptr;
    QVariantAnimation* pillFade_ = nullptr;
    bool pillOffered_ = false;
    QPushButton* favorites_ = nullptr;
    SymbolView* noFavoritesHeart_ = nullptr;
    QPushButton* openVideo_ = nullptr;
    QPushButton* openVideoLink_ = nullptr;
    QStackedLayout* contents_ = nullptr;
    QWidget* firstRun_ = nullptr;
    QWidget* noFavorites_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* grid_ = nullptr;
    std::vector<RecordingCard*> cards_;
};

}  // namespace vm
