#pragma once

#include <QAbstractButton>
#include <QString>

#include <functional>

#include "render/compose_settings.h"

namespace vm {

class EditSession;

// A labelled switch over one on-off value of the edit: a click writes the other state as
// one edit (one undo step and one save). It always shows the edit's value, never its own
// guess. Main thread.
class SettingsToggle : public QAbstractButton {
  public:
    // `read` gives the value, `write` makes the edit.
    SettingsToggle(const QString& label, std::function<bool()> read,
                   std::function<void(bool)> write, QWidget* parent = nullptr);
    // Over a member of the settings; `edits` must outlive the switch.
    SettingsToggle(EditSession& edits, const QString& label, bool ComposeSettings::*member,
                   QWidget* parent = nullptr);
    void refresh();
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    std::function<bool()> read_;
};

}  // namespace vm
