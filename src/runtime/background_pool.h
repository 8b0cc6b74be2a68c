#pragma once

#include <functional>

class QThreadPool;

namespace vm {

// The pool every background job of the application runs on (analysis, thumbnails,
// previews). It is not Qt's global pool: the painter splits large fills over that one and
// waits for them, so a paint would otherwise queue behind a movie being decoded.
QThreadPool& backgroundPool();

// Runs `work` on the background pool.
void runInBackground(std::function<void()> work);

// Names the calling thread as a thread of the background pool. Every job handed to the pool
// begins with it: Qt starts and ends the pool's threads as it likes and names them all
// alike.
void nameBackgroundThread();

}  // namespace vm
