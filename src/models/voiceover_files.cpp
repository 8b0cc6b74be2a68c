#include "models/voiceover_files.h"

#include <algorithm>
#include <set>
#include <system_error>

#include "base/file_io.h"
#include "models/recording_session.h"

namespace vm {

namespace fs = std::filesystem;

std::string takeFileName(const Uuid& id) {
    return "take-" + id.text() + ".m4a";
}

std::string importFileName(const Uuid& id, const fs::path& source) {
    std::string extension = source.filename().extension().string();
    if (!extension.empty())
        extension.erase(0, 1);  // the dot
    std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    });
    return "import-" + id.text() + "." + (extension.empty() ? "m4a" : extension);
}

std::string voiceoverRelativePath(std::string_view fileName) {
    return std::string(RecordingSession::kVoiceoverFolder) + "/" + std::string(fileName);
}

Result<std::string> copyNarrationImport(const fs::path& recordingFolder, const fs::path& source) {
    const fs::path folder = recordingFolder / RecordingSession::kVoiceoverFolder;
    const std::string name = importFileName(Uuid::random(), source);
    const fs::path target = folder / name;
    const fs::path partial = folder / ("." + name + ".partial");
    std::error_code error;
    fs::create_directories(folder, error);
    if (!error)
        fs::copy_file(source, partial, fs::copy_options::overwrite_existing, error);
    if (!error)
        fs::rename(partial, target, error);
    if (error) {
        std::error_code ignored;
        fs::remove(partial, ignored);
        return Error::make(kFileWriteErrorCode, error.message());
    }
    return voiceoverRelativePath(name);
}

void removeOrphanTakes(const fs::path& recordingFolder, const std::vector<std::string>& keptFiles) {
    const fs::path folder = recordingFolder / RecordingSession::kVoiceoverFolder;
    std::error_code error;
    if (fs::symlink_status(folder, error).type() != fs::file_type::directory)
        return;
    std::set<fs::path> kept;
    for (const auto& file : keptFiles)
        kept.insert(fs::path(file).filename());
    std::vector<fs::path> orphans;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (!kept.contains(it->path().filename()))
            orphans.push_back(it->path());
    }
    for (const auto& orphan : orphans) {
        std::error_code ignored;
        fs::remove_all(orphan, ignored);
    }
}

}  // namespace vm
