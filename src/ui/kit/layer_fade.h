#pragma once

#include <QEasingCurve>
#include <QObject>

class QGraphicsOpacityEffect;
class QPropertyAnimation;
class QWidget;

namespace vm {

// Shows and hides a widget by fading it in and out over `milliseconds` along `curve`; a
// fade turned back midway starts from where it stands, and the widget is hidden when a
// fade out ends. It takes the widget's graphics effect (which must be free), starts hidden
// and is owned by the widget. Main thread.
class LayerFade : public QObject {
    Q_OBJECT

  public:
    LayerFade(QWidget* layer, int milliseconds, QEasingCurve curve = QEasingCurve::OutCubic);

    void setShown(bool shown);
    bool isShown() const { return shown_; }
    // The opacity drawn now, 0 … 1.
    double opacity() const;
    QPropertyAnimation* animation() const { return animation_; }

  private:
    QWidget* layer_;
    QGraphicsOpacityEffect* effect_;
    QPropertyAnimation* animation_;
    bool shown_ = false;
};

}  // namespace vm
