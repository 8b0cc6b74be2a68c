#pragma once

#include <QIcon>
#include <QMenu>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "editor/edit_session.h"
#include "models/edit_segments.h"
#include "ui/editor/timeline/segment_track_view.h"
#include "ui/editor/timeline/timeline_bar.h"

namespace vm {

class EditSession;
class EditorPreview;

// One kind of item a bar adds and draws (a scene mode, a text style, a blur style): its
// names, its symbol and its colour.
struct SegmentKind {
    const char* label;
    const char* shortLabel;
    const char* symbol;
    double r, g, b;
};

// A bar holding one segment track of the edit: it hands the track the edit session's
// segments of its kind, the selection, the time mapping and the preview's playhead on every
// change, and turns the track's gestures into the preview's seek and the session's undo
// step and save. Subclasses add the header controls of their kind. `edits` and `preview`
// must outlive the bar. Main thread.
class SegmentBar : public TimelineBar {
    Q_OBJECT

  public:
    SegmentTrackView* track() const { return track_; }

  protected:
    struct Binding {
        std::function<std::vector<SegmentSpan>(const EditSession&)> spans;
        std::function<std::optional<Uuid>(const EditSession&)> selectedID;
        std::function<void(EditSession&, const std::optional<Uuid>&)> select;
    };

    SegmentBar(EditSession& edits, EditorPreview& preview, const QString& title,
               std::string_view symbol, SegmentTrackParams params, SegmentTrackView::Look look,
               Binding binding, QWidget* parent);
    // Called after the track shows the model's state anew.
    virtual void refreshControls() {}
    // The add controls are disabled for recordings shorter than half a second.
    bool canAdd() const;
    // A pull-down of the header whose menu is rebuilt each time it opens.
    TimelineBarButton* addMenuButton(std::string_view symbol, const QString& text,
                                     std::function<void(QMenu&)> fill);
    // The header's destructive delete button: "Delete" beside the trash symbol, or the
    // symbol alone (the text and blur bars).
    enum class DeleteLabel { textAndSymbol, symbolOnly };
    TimelineBarButton* addDeleteButton(const QString& toolTip, std::function<void()> action,
                                       DeleteLabel label = DeleteLabel::textAndSymbol);

    // --- What the bars of each kind share
    template <class Segment>
    static std::vector<SegmentSpan> spansOf(const std::vector<Segment>& segments) {
        std::vector<SegmentSpan> spans;
        spans.reserve(segments.size());
        for (const Segment& s : segments)
            spans.push_back({s.id, s.start, s.end});
        return spans;
    }
    // The kind of `value` in a table of three kinds in the enumeration's order.
    template <class E>
    static const SegmentKind& kindOf(const SegmentKind (&table)[3], E value) {
        return table[std::clamp(static_cast<int>(value), 0, 2)];
    }
    static QColor kindColour(const SegmentKind& k);
    // A symbol of the header's buttons and menus: 12 points in `widget`'s text colour.
    static QIcon icon(const QWidget* widget, std::string_view symbol);
    // A pill coloured by its kind: c at the top, c at 82 % at the bottom; the selection
    // shows in its outline and shadow only.
    static SegmentPillFace colouredFace(const QColor& c, bool selected, std::string symbol);
    // Adds one item per kind; the current one shows a checkmark in place of its own image.
    template <class E>
    static void addKindItems(QMenu& menu, const QWidget* owner, const SegmentKind (&table)[3],
                             std::optional<E> current, const std::function<void(E)>& choose) {
        for (int i = 0; i < 3; ++i) {
            E value = static_cast<E>(i);
            QAction* action = menu.addAction(
                icon(owner, current == value ? std::string_view("checkmark") : table[i].symbol),
                table[i].label);
            QObject::connect(action, &QAction::triggered, &menu,
                             [choose, value] { choose(value); });
        }
    }

    EditSession& edits_;
    EditorPreview& preview_;

  private:
    void refresh();

    Binding binding_;
    SegmentTrackView* track_ = nullptr;
};

}  // namespace vm
