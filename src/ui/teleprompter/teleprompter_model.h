#pragma once

#include <QObject>
#include <QString>

namespace vm {

class Preferences;

// The teleprompter's script and settings, kept in the user's preferences: "tp.text",
// "tp.opacity", "tp.fontSize", "tp.autoScroll" and "tp.speed". Making it registers the
// defaults (opacity 0.62, text size 26, speed 42) and reads the stored values; the help
// script stands in for a script never written. Each setter stores its key at once (the
// script on every keystroke); values are used as stored, unclamped, so one written
// outside the application shows unchanged. A change another writer stores reaches the
// members at once. `editing` is never stored. Main thread only.
class TeleprompterModel : public QObject {
    Q_OBJECT

  public:
    static constexpr const char* kText = "tp.text";
    static constexpr const char* kOpacity = "tp.opacity";
    static constexpr const char* kFontSize = "tp.fontSize";
    static constexpr const char* kAutoScroll = "tp.autoScroll";
    static constexpr const char* kSpeed = "tp.speed";
    static constexpr const char* kFrame = "tp.frame";

    // `preferences` outlives the model.
    explicit TeleprompterModel(Preferences& preferences, QObject* parent = nullptr);

    Preferences& preferences() { return preferences_; }

    const QString& text() const { return text_; }
    double opacity() const { return opacity_; }
    double fontSize() const { return fontSize_; }
    bool autoScroll() const { return autoScroll_; }
    double speed() const { return speed_; }
    bool editing() const { return editing_; }

    void setText(const QString& text);
    void setOpacity(double opacity);
    void setFontSize(double fontSize);
    void setAutoScroll(bool autoScroll);
    void setSpeed(double speed);
    void setEditing(bool editing);

  signals:
    void textChanged();
    void opacityChanged();
    void fontSizeChanged();
    void autoScrollChanged();
    void speedChanged();
    void editingChanged();

  private:
    using Signal = void (TeleprompterModel::*)();
    // Sets the member, stores it under `key` and announces it.
    template <class T>
    void store(T& member, T value, const char* key, Signal changed);
    // Takes a value another writer stored, announcing it when it differs.
    template <class T>
    void follow(T& member, T stored, Signal changed);
    void storedValueChanged(const QString& key);

    Preferences& preferences_;
    QString text_;
    double opacity_;
    double fontSize_;
    bool autoScroll_;
    double speed_;
    bool editing_ = false;
};

}  // namespace vm
