#pragma once

// The narration files of a recording live in its "voiceover" folder: recorded takes
// ("take-<ID>.m4a") and imported audio ("import-<ID>.<ext>"). A narration segment names
// its file by the path "voiceover/<file name>", relative to the recording folder.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/uuid.h"

namespace vm {

// "take-" + the identifier's upper-case text + ".m4a".
std::string takeFileName(const Uuid& id);

// "import-" + the identifier + "." + the source file's extension with its letters A-Z in
// lower case, or "m4a" when the source has none.
std::string importFileName(const Uuid& id, const std::filesystem::path& source);

// "voiceover/" + the file name: how a narration segment's `file` refers to it.
std::string voiceoverRelativePath(std::string_view fileName);

// Copies `source` into `recordingFolder`/"voiceover" (made when missing) under a new
// import name (importFileName) and gives the copy's relative path ("voiceover/import-…").
// The copy is written beside its final name and renamed into place, so a failed copy leaves
// nothing behind. Fails with the file system's reason.
Result<std::string> copyNarrationImport(const std::filesystem::path& recordingFolder,
                                        const std::filesystem::path& source);

// Deletes every item of `recordingFolder`/"voiceover" whose name is not the last path
// component of one of `keptFiles` (the `file` of each narration segment that has one).
// A missing folder and failed deletions are ignored. A "voiceover" that is a symbolic
// link is left alone, so a clean-up never reaches outside the recording. Caller's thread.
void removeOrphanTakes(const std::filesystem::path& recordingFolder,
                       const std::vector<std::string>& keptFiles);

}  // namespace vm
