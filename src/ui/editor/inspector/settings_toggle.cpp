#include "ui/editor/inspector/settings_toggle.h"

#include <QPainter>

#include "editor/edit_session.h"
#include "ui/kit/editor_colors.h"

namespace vm {

SettingsToggle::SettingsToggle(const QString& label, std::function<bool()> read,
                               std::function<void(bool)> write, QWidget* parent)
    : QAbstractButton(parent), read_(std::move(read)) {
    setText(label);
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, [this, write = std::move(write)](bool on) {
        // The switch shows the edit's value, never its own guess.
        setChecked(read_());
        write(on);
    });
    refresh();
}

SettingsToggle::SettingsToggle(EditSession& edits, const QString& label,
                               bool ComposeSettings::*member, QWidget* parent)
    : SettingsToggle(
          label, [&edits, member] { return edits.settings().*member; },
          [&edits, member](bool on) { edits.setSetting(member, on); }, parent) {}

void SettingsToggle::refresh() {
    setChecked(read_());
    update();
}

QSize SettingsToggle::sizeHint() const {
    return {fontMetrics().horizontalAdvance(text()) + 48, 22};
}

void SettingsToggle::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) {
        painter.setOpacity(0.45);
    }
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(rect().adjusted(0, 0, -44, 0), Qt::AlignVCenter | Qt::AlignLeft, text());
    QRectF track(width() - 34, (height() - 18) / 2.0, 32, 18);
    bool dark = isDarkAppearance(palette());
    QColor off = dark ? QColor(255, 255, 255, 46) : QColor(0, 0, 0, 36);
    painter.setPen(Qt::NoPen);
    painter.setBrush(isChecked() ? palette().color(QPalette::Highlight) : off);
    painter.drawRoundedRect(track, 9, 9);
    QRectF knob(isChecked() ? track.right() - 16 : track.left() + 2, track.top() + 2, 14, 14);
    painter.setBrush(Qt::white);
    painter.drawEllipse(knob);
}

}  // namespace vm
