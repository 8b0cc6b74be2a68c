#include "ui/kit/app_theme.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>
#include <optional>

namespace vm {

namespace {

QPalette darkPalette() {
    QPalette p;
    const QColor window(0x2B, 0x2B, 0x2E), base(0x1E, 0x1E, 0x20), text(0xEC, 0xEC, 0xEE);
    const QColor disabled(0x80, 0x80, 0x85);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, window);
    p.setColor(QPalette::ToolTipBase, base);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, disabled);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, QColor(0x3A, 0x3A, 0x3E));
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, Qt::white);
    p.setColor(QPalette::Light, QColor(0x4A, 0x4A, 0x4F));
    p.setColor(QPalette::Midlight, QColor(0x40, 0x40, 0x45));
    p.setColor(QPalette::Mid, QColor(0x30, 0x30, 0x33));
    p.setColor(QPalette::Dark, QColor(0x18, 0x18, 0x1A));
    p.setColor(QPalette::Shadow, Qt::black);
    p.setColor(QPalette::Highlight, QColor(0x3D, 0x7E, 0xF5));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, QColor(0x5A, 0x9B, 0xFF));
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, disabled);
    return p;
}

// Fusion with check boxes and radio buttons that read in both appearances: Fusion fills an
// unchecked box with the base colour and outlines it with a darker window colour, which on a
// dark palette is dark on dark; a checked one differs from it only by a thin mark.
class AppStyle : public QProxyStyle {
  public:
    AppStyle() : QProxyStyle(QStyleFactory::create("Fusion")) {}

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        if (element != PE_IndicatorCheckBox && element != PE_IndicatorRadioButton) {
            QProxyStyle::drawPrimitive(element, option, painter, widget);
            return;
        }
        const QPalette& palette = option->palette;
        const bool dark = palette.color(QPalette::Window).lightnessF() < 0.5;
        const bool on = option->state & (State_On | State_NoChange);
        const bool pressed = option->state & State_Sunken;
        const QColor accent = palette.color(QPalette::Active, QPalette::Highlight);
        QColor fill = on ? accent : dark ? QColor(255, 255, 255, 30) : QColor(Qt::white);
        QColor edge = on     ? accent.darker(115)
                      : dark ? QColor(255, 255, 255, 110)
                             : QColor(0, 0, 0, 90);
        if (pressed)
            fill = on ? accent.darker(120) : dark ? QColor(255, 255, 255, 60) : QColor(0, 0, 0, 30);

        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        if (!(option->state & State_Enabled))
            painter->setOpacity(0.45);
        const QRectF box = QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5);
        painter->setPen(QPen(edge, 1));
        painter->setBrush(fill);
        if (element == PE_IndicatorRadioButton) {
            painter->drawEllipse(box);
            if (on) {
                painter->setPen(Qt::NoPen);
                painter->setBrush(Qt::white);
                const double dot = box.width() * 0.36;
                painter->drawEllipse(box.center(), dot / 2, dot / 2);
            }
        } else {
            painter->drawRoundedRect(box, 3, 3);
            if (on) {
                const double w = box.width(), h = box.height();
                QPainterPath mark;
                if (option->state & State_NoChange) {
                    mark.moveTo(box.left() + w * 0.25, box.center().y());
                    mark.lineTo(box.right() - w * 0.25, box.center().y());
                } else {
                    mark.moveTo(box.left() + w * 0.24, box.top() + h * 0.52);
                    mark.lineTo(box.left() + w * 0.43, box.top() + h * 0.72);
                    mark.lineTo(box.left() + w * 0.77, box.top() + h * 0.30);
                }
                painter->setPen(QPen(Qt::white, std::max(1.5, w / 8), Qt::SolidLine, Qt::RoundCap,
                                     Qt::RoundJoin));
                painter->setBrush(Qt::NoBrush);
                painter->drawPath(mark);
            }
        }
        painter->restore();
    }
};

}  // namespace

void applyAppTheme(const QString& theme) {
    static std::optional<QPalette> desktopPalette;
    if (!desktopPalette)
        desktopPalette = QApplication::palette();
    if (!dynamic_cast<AppStyle*>(QApplication::style()))
        QApplication::setStyle(new AppStyle);
    if (theme == "dark")
        QApplication::setPalette(darkPalette());
    else if (theme == "light")
        QApplication::setPalette(QApplication::style()->standardPalette());
    else
        QApplication::setPalette(*desktopPalette);
}

bool isDarkAppearance() {
    return QApplication::palette().color(QPalette::Window).lightnessF() < 0.5;
}

}  // namespace vm
