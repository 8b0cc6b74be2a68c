#include "editor/edit_saver.h"

#include "models/activity_log.h"

namespace vm {

EditSaver::EditSaver() : queue_("com.vellomark.editor.save") {}

EditSaver::~EditSaver() {
    flush();
}

void EditSaver::save(const std::filesystem::path& recordingFolder, EditDocument document) {
    {
        std::unique_lock guard(lock_);
        // A document of another folder still waiting is written first, never dropped.
        if (pending_ && pending_->first != recordingFolder) {
            guard.unlock();
            flush();
            guard.lock();
        }
        const bool scheduled = pending_.has_value();
        pending_.emplace(recordingFolder, std::move(document));
        if (scheduled)
            return;
        writing_ = true;
    }
    queue_.async([this] { writeNewest(); });
}

void EditSaver::writeNewest() {
    std::optional<std::pair<std::filesystem::path, EditDocument>> newest;
    {
        std::lock_guard guard(lock_);
        newest.swap(pending_);
    }
    if (newest) {
        if (auto written = writeEditDocument(newest->first, newest->second); !written) {
            Diagnostics::log("edit save FAILED — " + newest->first.filename().string() + ": " +
                             written.error().message);
        }
    }
    std::lock_guard guard(lock_);
    writing_ = pending_.has_value();
}

void EditSaver::flush() {
    {
        // Nothing handed over is still on its way: no need to wake the queue.
        std::lock_guard guard(lock_);
        if (!writing_)
            return;
    }
    queue_.sync([] {});
}

}  // namespace vm
