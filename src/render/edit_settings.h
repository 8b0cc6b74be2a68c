#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include "models/edit_document.h"
#include "models/kept_range.h"
#include "models/music_library.h"
#include "models/style_document.h"
#include "render/compose_settings.h"

namespace vm {

// The mapping between the saved edit ("edit.json") and the editor's in-memory edit: the
// look and segment lists (ComposeSettings), the clips and the music. Pure functions over
// values; any thread.

// Copies every present member of `style` into `settings`, in the document's member order.
// Numbers and switches are taken as stored; the five enumeration texts only when they are
// exactly a raw value. The older `cameraCircle` decides the bubble only when `cameraShape`
// is absent or unknown; `cameraBorder` and `cameraBorderWidth` are applied after it.
void applyStyle(const StyleDocument& style, ComposeSettings& settings);

// The saved look of `settings`: all 25 members present, enumerations as raw texts,
// `cameraCircle` true exactly for the circle shape.
StyleDocument styleDocumentOf(const ComposeSettings& settings);

// An edit document applied over the defaults.
struct AppliedEdit {
    ComposeSettings settings;
    std::vector<KeptRange> keptRanges;
    // The music to use: none when the document names none, or names a file that is gone
    // and is no track that comes with the application.
    std::optional<std::filesystem::path> musicPath;
    // Present only when the document holds a volume (taken without a range check).
    std::optional<double> musicVolume;
};

// Applies `document` over `defaults`: present members replace them; absent segment lists
// are empty; an absent `keptRanges` is one clip (new identity) over 0 … sourceDuration,
// while a present empty list stays empty; a `musicPath` whose file is gone falls back to
// the first of `tracks` with the same file name.
AppliedEdit applyEditDocument(const EditDocument& document, const ComposeSettings& defaults,
                              double sourceDuration, const std::vector<MusicTrack>& tracks);

// The document that saves this edit: every member written (`musicPath` only with music),
// the style with all its members. The resolution cap and the automatic-zoom timing are not
// part of it.
EditDocument editDocumentOf(const ComposeSettings& settings,
                            const std::vector<KeptRange>& keptRanges,
                            const std::optional<std::filesystem::path>& musicPath,
                            double musicVolume);

// One clip over the whole recording, with a new identity and no speed.
KeptRange fullClip(double sourceDuration);

}  // namespace vm
