#include "editor/status_notice.h"

#include <QTimer>

#include <utility>

namespace vm {

namespace {

constexpr int kFlashMs = 2200;

}  // namespace

StatusNotice::StatusNotice(QObject* parent) : QObject(parent), timer_(new QTimer(this)) {
    timer_->setSingleShot(true);
    connect(timer_, &QTimer::timeout, this, [this] { post(std::nullopt); });
}

void StatusNotice::flash(const QString& message) {
    post(message);
    timer_->start(kFlashMs);
}

void StatusNotice::post(std::optional<QString> message) {
    message_ = std::move(message);
    emit changed();
}

}  // namespace vm
