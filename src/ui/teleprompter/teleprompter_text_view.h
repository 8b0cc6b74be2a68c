#pragma once

#include <QElapsedTimer>
#include <QTextEdit>
#include <QTimer>

namespace vm {

// The teleprompter's script: plain white text of a given size in medium weight with a
// dark shadow and line spacing of 0.34 of the size, on no background, editable only
// while the script is edited, and scrolled by itself while auto-scroll runs. It owns the
// auto-scroll timer. Main thread.
class TeleprompterTextView : public QTextEdit {
    Q_OBJECT

  public:
    explicit TeleprompterTextView(QWidget* parent = nullptr);

    // The inputs, pushed on every change: the script (replaces the shown text only while
    // not editable and when it differs), the text size in points (restyles the whole text
    // only when it differs from the size applied last), whether it is editable, whether
    // auto-scroll shall run, and its speed in points per second.
    void setInputs(const QString& text, double fontSize, bool editable, bool autoScroll,
                   double speed);

    bool isAutoScrolling() const { return timer_.isActive(); }
    // The scroll offset from the top of the script, in points, and the offset at which the
    // script's end shows.
    double scrollOffset() const { return offset_; }
    double bottomOffset() const;

  signals:
    // The user changed the script while editing; the whole new text.
    void edited(const QString& text);

  private:
    void applyStyle(double fontSize);
    void applyEditing(bool editable);
    void startAutoScroll();
    void stopAutoScroll();
    void tick();

    QTimer timer_;
    QElapsedTimer sinceTick_;
    double appliedFontSize_;
    double speed_ = 42;
    // Kept in fractions: one tick moves less than a pixel at ordinary speeds.
    double offset_ = 0;
};

}  // namespace vm
