// libFuzzer targets for the JSON documents a recording folder holds. Each reads the input
// as the application reads the file; a document that decodes is written back and read
// again, and must come back equal. Built once per document (FUZZ_DOCUMENT picks which).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/json_coder.h"
#include "models/edit_document.h"
#include "models/events_file.h"
#include "models/style_document.h"
#include "timeline/audio_envelope.h"
#include "timeline/silence_detector.h"
#include "timeline/waveform_cache.h"

// Outside an anonymous namespace: each build calls only one of these.
namespace vm::fuzz {

// Decoded, written and decoded again, a document writes the same text again. (Texts, not
// values, are compared: a damaged waveform cache may hold NaN levels, which it keeps.)
template <class Document>
void roundTrip(std::string_view text) {
    auto decoded = json::decodeDocument<Document>(text);
    if (!decoded) {
        return;
    }
    auto encoded = json::encodeDocument(decoded.value());
    if (!encoded) {
        return;  // a non-finite number may decode from text and cannot be written
    }
    auto again = json::decodeDocument<Document>(encoded.value());
    if (!again) {
        std::abort();
    }
    auto reencoded = json::encodeDocument(again.value());
    if (!reencoded || reencoded.value() != encoded.value()) {
        std::abort();
    }
}

void events(std::string_view text) {
    // The quick scanner for our own pointer lists and the strict coder behind it.
    auto decoded = EventsFile::fromJson(text);
    if (!decoded) {
        return;
    }
    auto again = EventsFile::fromJson(decoded->toJson());
    if (!again) {
        std::abort();
    }
}

void waveform(std::string_view text) {
    auto decoded = json::decodeDocument<WaveformCache>(text);
    if (!decoded) {
        return;
    }
    const AudioEnvelope& envelope = decoded->envelope;
    (void)decoded->fits(envelope.duration);
    (void)envelope.levels(0, envelope.duration);
    (void)envelope.suggestedThresholdDB();
    (void)SilenceDetector::voicedSpans(envelope, {});
    roundTrip<WaveformCache>(text);
}

}  // namespace vm::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vm;
    using namespace vm::fuzz;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    static_assert(FUZZ_DOCUMENT >= 1 && FUZZ_DOCUMENT <= 4,
                  "FUZZ_DOCUMENT names the document: 1 events, 2 edit, 3 style, 4 waveform");
    if constexpr (FUZZ_DOCUMENT == 1) {
        events(text);
    } else if constexpr (FUZZ_DOCUMENT == 2) {
        roundTrip<EditDocument>(text);
    } else if constexpr (FUZZ_DOCUMENT == 3) {
        roundTrip<StyleDocument>(text);
    } else {
        waveform(text);
    }
    return 0;
}
