#include "ui/settings/bug_report_dialog.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/kit/brand_mark.h"

namespace vm {

BugReportDialog::BugReportDialog(bool afterCrash, QWidget* parent) : QDialog(parent) {
    setWindowTitle("Vellomark");
    setModal(true);

    auto* icon = new QLabel;
    icon->setPixmap(BrandMark::appWindowIcon().pixmap(64, 64));
    icon->setAlignment(Qt::AlignTop);

    auto* title = new QLabel(afterCrash ? "Vellomark quit unexpectedly" : "Report a Bug");
    title->setObjectName("title");
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    auto* info = new QLabel(
        afterCrash ? "Sorry about that. Sending the crash report (plus what you were doing) "
                     "helps us fix it fast. Nothing is sent until you press Send in your mail "
                     "app."
                   : "Describe what happened. Vellomark will attach its version, your "
                     "system/hardware, and a recent activity log. Nothing is sent until you "
                     "press Send in your mail app.");
    info->setWordWrap(true);
    info->setFixedWidth(360);

    text_ = new QPlainTextEdit;
    text_->setFixedSize(360, 96);
    text_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont font = text_->font();
    font.setPixelSize(12);
    text_->setFont(font);

    auto* buttons = new QDialogButtonBox;
    compose_ = buttons->addButton("Compose Email\u2026", QDialogButtonBox::AcceptRole);
    buttons->addButton("Cancel", QDialogButtonBox::RejectRole);
    compose_->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* column = new QVBoxLayout;
    column->addWidget(title);
    column->addWidget(info);
    column->addWidget(text_);
    column->addWidget(buttons);
    auto* row = new QHBoxLayout(this);
    row->addWidget(icon);
    row->addLayout(column);
    row->setSizeConstraint(QLayout::SetFixedSize);
    text_->setFocus();
}

QString BugReportDialog::userText() const {
    return text_->toPlainText();
}

}  // namespace vm
