#include "app/tray_icon.h"

#include <QMenu>
#include <QSystemTrayIcon>

#include "ui/kit/brand_mark.h"

namespace vm {

TrayIcon::TrayIcon(QObject* parent)
    : QObject(parent), icon_(new QSystemTrayIcon(this)), menu_(new QMenu) {
    icon_->setIcon(BrandMark::menuBarIcon());
    icon_->setToolTip("Vellomark");
    menu_->addAction("Quit Vellomark", this, &TrayIcon::quitRequested);
    icon_->setContextMenu(menu_);
    connect(icon_, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason why) {
                if (why == QSystemTrayIcon::Trigger || why == QSystemTrayIcon::DoubleClick)
                    emit clicked();
            });
}

TrayIcon::~TrayIcon() {
    delete menu_;
}

bool TrayIcon::show() {
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return false;
    icon_->show();
    return true;
}

void TrayIcon::setRecording(bool recording) {
    if (recording == recording_)
        return;
    recording_ = recording;
    icon_->setIcon(recording ? BrandMark::recordingIcon() : BrandMark::menuBarIcon());
    icon_->setToolTip(recording ? "Vellomark \u2014 Recording" : "Vellomark");
}

}  // namespace vm
