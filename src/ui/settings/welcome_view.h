#pragma once

// The first-run welcome window: what the application does, what Linux needs before it can
// record, and where the recorder lives. "Get Started" on the last page stores
// "didOnboard"; closing the window any other way leaves it unset, so the welcome comes
// back at the next launch. Main thread.

#include <QStackedWidget>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QVariantAnimation;

namespace vm {

class Preferences;

// A row of `count` dots, the one at `index` solid and the others faint.
class PageDots : public QWidget {
    Q_OBJECT

  public:
    explicit PageDots(int count, QWidget* parent = nullptr);
    void setIndex(int index);
    int index() const { return index_; }
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    int count_;
    int index_ = 0;
};

class WelcomeView : public QWidget {
    Q_OBJECT

  public:
    // `refreshDisplays` reloads the capture engine's displays after "Get Started".
    WelcomeView(Preferences& preferences, std::function<void()> refreshDisplays,
                QWidget* parent = nullptr);

    int step() const { return step_; }
    // Shows page `step` (clamped to 0 … 2) at once; Continue and Back change pages with a
    // 0.25 s slide instead.
    void setStep(int step);
    // The running page change, for tests: its picture is drawn over the pages while it runs.
    QVariantAnimation* pageTransition() const { return transition_; }
    QWidget* pageSlide() const { return slide_; }
    // Stores "didOnboard", refreshes the displays and closes the window.
    void finish();

  protected:
    // Each opening starts again on the first page.
    void showEvent(QShowEvent* event) override;
    // Style sheets keep the colours they were polished with: a change of appearance
    // polishes them again.
    void changeEvent(QEvent* event) override;

  private:
    QWidget* introStep();
    QWidget* permissionStep();
    QWidget* doneStep();
    void changePage(int step);

    Preferences& preferences_;
    std::function<void()> refreshDisplays_;
    int step_ = 0;
    QStackedWidget* pages_;
    QPushButton* back_;
    QPushButton* main_;
    PageDots* dots_;
    QWidget* slide_;
    QVariantAnimation* transition_;
};

}  // namespace vm
