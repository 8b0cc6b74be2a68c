#include "capture/cursor_images.h"

#include <QImage>
#include <QString>

namespace vm {

namespace {

bool writePng(const CursorImage& image, const std::filesystem::path& file) {
    if (image.width <= 0 || image.height <= 0 ||
        image.argb.size() < size_t(image.width) * image.height) {
        return false;
    }
    QImage picture(reinterpret_cast<const uchar*>(image.argb.data()), image.width, image.height,
                   image.width * 4, QImage::Format_ARGB32_Premultiplied);
    return picture.save(QString::fromStdString(file.string()), "PNG");
}

}  // namespace

std::optional<SavedCursors> saveCursorImages(const std::filesystem::path& folder,
                                             const MouseTracker::Cursors& cursors) {
    std::error_code ignored;
    std::filesystem::create_directories(folder / "cursors", ignored);
    SavedCursors saved;
    std::vector<int> position(cursors.shapes.size(), -1);
    for (size_t i = 0; i < cursors.shapes.size(); ++i) {
        const CursorImage& image = cursors.shapes[i];
        std::string file = "cursors/" + std::to_string(i) + ".png";
        if (!writePng(image, folder / file))
            continue;
        position[i] = int(saved.shapes.size());
        saved.shapes.push_back({file, image.width, image.height, double(image.width),
                                double(image.height), double(image.hotX), double(image.hotY)});
    }
    if (saved.shapes.empty())
        return std::nullopt;
    for (const auto& change : cursors.track) {
        if (change.index < 0 || size_t(change.index) >= position.size())
            continue;
        if (position[change.index] < 0)
            continue;
        saved.track.push_back({change.t, position[change.index]});
    }
    if (saved.track.empty())
        return std::nullopt;
    saved.track.front().t = 0;
    return saved;
}

}  // namespace vm
