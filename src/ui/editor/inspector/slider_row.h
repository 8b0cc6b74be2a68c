#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

#include "editor/edit_session.h"

class QLabel;

namespace vm {

class ContinuousSlider;

// Label, slider and value text (44 points, one line) over any Double the edit session
// holds: `read` gives the value, `write` stores a value of the drag. A drag is one edit
// gesture and every value of it is written (the preview follows), so a drag is one undo
// step and one save. Main thread.
class SliderRow : public QWidget {
  public:
    SliderRow(EditSession& edits, const QString& label, double lo, double hi,
              std::function<std::string(double)> format, std::function<double()> read,
              std::function<void(double)> write, QWidget* parent = nullptr);
    // Over a member of the settings.
    SliderRow(EditSession& edits, const QString& label, double ComposeSettings::*field, double lo,
              double hi, std::function<std::string(double)> format, QWidget* parent = nullptr);
    void refresh();
    ContinuousSlider* slider() const { return slider_; }
    QString valueText() const;

  private:
    std::function<std::string(double)> format_;
    std::function<double()> read_;
    ContinuousSlider* slider_;
    QLabel* value_;
    std::unique_ptr<EditGesture> drag_;
};

}  // namespace vm
