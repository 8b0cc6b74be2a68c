#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <utility>

#include "base/serial_queue.h"
#include "models/edit_document.h"

namespace vm {

// Writes "edit.json" off the main thread, so an edit never waits for the disk: save()
// hands over the document and returns; the queue "com.vellomark.editor.save" writes the
// newest one (atomically, through writeEditDocument), skipping any that a newer one
// replaced meanwhile. A failed write is logged in the activity log with its reason; the
// next save writes the whole edit again. flush() waits until everything handed over is on
// disk; the destructor flushes too. Main thread.
class EditSaver {
  public:
    EditSaver();
    ~EditSaver();

    void save(const std::filesystem::path& recordingFolder, EditDocument document);
    void flush();

  private:
    void writeNewest();

    std::mutex lock_;  // guards pending_ and writing_
    std::optional<std::pair<std::filesystem::path, EditDocument>> pending_;
    bool writing_ = false;  // a write is queued or running
    SerialQueue queue_;
};

}  // namespace vm
