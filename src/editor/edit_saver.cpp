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
    }
    queue_.async([this] { writeNewest(); });
}

void EditSaver::writeNewest() {
    std::optional<std::pair<std::filesystem::path, EditDocument>> newest;
    {
        std::lock_guard guard(lock_);
        newest.swap(pending_);
    }
    if (!newest)
        return;
    if (auto written = writeEditDocument(newest->first, newest->second); !written) {
        Diagnostics::log("edit save FAILED — " + newest->first.filename().string() + ": " +
                         written.error().message);
    }
}

void EditSaver::flush() {
    queue_.sync([] {});
}

}  // namespace vm
