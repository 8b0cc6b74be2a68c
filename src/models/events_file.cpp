#include "models/events_file.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "base/file_io.h"

namespace vm {

namespace {

double finiteOr(double value, double fallback) {
    return std::isfinite(value) ? value : fallback;
}

bool isFinite(const MouseSample& s) {
    return std::isfinite(s.t) && std::isfinite(s.x) && std::isfinite(s.y);
}
bool isFinite(const ClickEvent& c) {
    return std::isfinite(c.t) && std::isfinite(c.x) && std::isfinite(c.y);
}
bool isFinite(const KeyEvent& k) {
    return std::isfinite(k.t);
}
bool isFinite(const CursorSample& c) {
    return std::isfinite(c.t);
}

// A list whose records holding a non-finite number are left out when it is encoded.
template <class T>
struct FiniteOnly {
    const std::vector<T>& records;
};

template <class T>
double lastFiniteTime(const std::vector<T>& records) {
    double last = 0;
    for (const auto& record : records) {
        if (isFinite(record))
            last = std::max(last, record.t);
    }
    return last;
}

double lastEventTime(const EventsFile& events) {
    double last = std::max(lastFiniteTime(events.samples), lastFiniteTime(events.clicks));
    if (events.keystrokes)
        last = std::max(last, lastFiniteTime(*events.keystrokes));
    if (events.cursorTrack)
        last = std::max(last, lastFiniteTime(*events.cursorTrack));
    return last;
}

SessionMeta mendedMeta(const EventsFile& events) {
    SessionMeta meta = events.meta;
    if (!std::isfinite(meta.duration))
        meta.duration = lastEventTime(events);
    return meta;
}

// Shortest text that reads back to the same double; valid JSON for every finite value.
void appendNumber(std::string& out, double value) {
    char text[32];
    auto end = std::to_chars(text, text + sizeof text, value).ptr;
    out.append(text, end);
}

// The pointer lists make up nearly all of a long log, so they are written directly
// rather than through a JSON tree of one object per sample.
template <class Point>
void appendPoints(std::string& out, const std::vector<Point>& points) {
    out += '[';
    bool first = true;
    for (const auto& point : points) {
        if (!isFinite(point))
            continue;
        out += first ? "{\"t\":" : ",{\"t\":";
        first = false;
        appendNumber(out, point.t);
        out += ",\"x\":";
        appendNumber(out, point.x);
        out += ",\"y\":";
        appendNumber(out, point.y);
        out += '}';
    }
    out += ']';
}

}  // namespace

template <class T>
struct json::Coder<FiniteOnly<T>> {
    static Value encode(const FiniteOnly<T>& list) {
        Value out = Value::array();
        out.get_ref<Value::array_t&>().reserve(list.records.size());
        for (const auto& record : list.records) {
            if (isFinite(record))
                out.push_back(encodeValue(record));
        }
        return out;
    }
};

SessionMeta SessionMeta::decode(const json::ObjectReader& r) {
    return {r.required<std::int64_t>("pixelWidth"),
            r.required<std::int64_t>("pixelHeight"),
            r.required<double>("scale"),
            r.required<double>("duration"),
            r.required<Date>("createdAt"),
            r.optional<double>("cameraDelay")};
}

void SessionMeta::encode(json::ObjectWriter& w) const {
    w.set("pixelWidth", pixelWidth);
    w.set("pixelHeight", pixelHeight);
    w.set("scale", finiteOr(scale, 1));
    w.set("duration", finiteOr(duration, 0));
    w.set("createdAt", Date{finiteOr(createdAt.sinceReferenceDate, 0)});
    if (cameraDelay && std::isfinite(*cameraDelay))
        w.set("cameraDelay", *cameraDelay);
}

MouseSample MouseSample::decode(const json::ObjectReader& r) {
    return {r.required<double>("t"), r.required<double>("x"), r.required<double>("y")};
}

void MouseSample::encode(json::ObjectWriter& w) const {
    w.set("t", t);
    w.set("x", x);
    w.set("y", y);
}

ClickEvent ClickEvent::decode(const json::ObjectReader& r) {
    return {r.required<double>("t"), r.required<double>("x"), r.required<double>("y")};
}

void ClickEvent::encode(json::ObjectWriter& w) const {
    w.set("t", t);
    w.set("x", x);
    w.set("y", y);
}

KeyEvent KeyEvent::decode(const json::ObjectReader& r) {
    return {r.required<double>("t"), r.required<std::string>("text")};
}

void KeyEvent::encode(json::ObjectWriter& w) const {
    w.set("t", t);
    w.set("text", text);
}

CursorSample CursorSample::decode(const json::ObjectReader& r) {
    return {r.required<double>("t"), r.required<std::int64_t>("shape")};
}

void CursorSample::encode(json::ObjectWriter& w) const {
    w.set("t", t);
    w.set("shape", shape);
}

CursorShape CursorShape::decode(const json::ObjectReader& r) {
    return {r.required<std::string>("file"), r.required<std::int64_t>("pxW"),
            r.required<std::int64_t>("pxH"), r.required<double>("ptW"),
            r.required<double>("ptH"),       r.required<double>("hotX"),
            r.required<double>("hotY")};
}

void CursorShape::encode(json::ObjectWriter& w) const {
    w.set("file", file);
    w.set("pxW", pxW);
    w.set("pxH", pxH);
    w.set("ptW", finiteOr(ptW, 0));
    w.set("ptH", finiteOr(ptH, 0));
    w.set("hotX", finiteOr(hotX, 0));
    w.set("hotY", finiteOr(hotY, 0));
}

EventsFile EventsFile::decode(const json::ObjectReader& r) {
    return {r.required<SessionMeta>("meta"),
            r.required<std::vector<MouseSample>>("samples"),
            r.required<std::vector<ClickEvent>>("clicks"),
            r.optional<std::vector<CursorShape>>("cursorShapes"),
            r.optional<std::vector<CursorSample>>("cursorTrack"),
            r.optional<std::vector<KeyEvent>>("keystrokes")};
}

void EventsFile::encode(json::ObjectWriter& w) const {
    w.set("meta", mendedMeta(*this));
    w.set("samples", FiniteOnly<MouseSample>{samples});
    w.set("clicks", FiniteOnly<ClickEvent>{clicks});
    w.set("cursorShapes", cursorShapes);
    if (cursorTrack)
        w.set("cursorTrack", FiniteOnly<CursorSample>{*cursorTrack});
    if (keystrokes)
        w.set("keystrokes", FiniteOnly<KeyEvent>{*keystrokes});
}

namespace {

template <class Record>
void dropAfter(std::vector<Record>& records, double end) {
    std::erase_if(records, [end](const Record& r) { return r.t > end; });
}

// Whether a log of `loggedDuration` seconds claims more than a movie of `movieDuration`
// holds. A movie length that is no positive number bounds nothing.
bool runsPastMovie(double loggedDuration, double movieDuration) {
    return movieDuration > 0 && std::isfinite(movieDuration) &&
           !(loggedDuration <= movieDuration + EventsFile::kMovieSlack);
}

}  // namespace

double EventsFile::durationWithin(double loggedDuration, std::optional<double> movieDuration) {
    return movieDuration && runsPastMovie(loggedDuration, *movieDuration) ? *movieDuration
                                                                          : loggedDuration;
}

void EventsFile::trimToMovie(double movieDuration) {
    if (!runsPastMovie(meta.duration, movieDuration))
        return;
    meta.duration = movieDuration;
    dropAfter(samples, movieDuration);
    dropAfter(clicks, movieDuration);
    if (cursorTrack)
        dropAfter(*cursorTrack, movieDuration);
    if (keystrokes)
        dropAfter(*keystrokes, movieDuration);
}

std::string EventsFile::toJson() const {
    constexpr std::size_t kBytesPerPoint = 64;
    std::string out;
    out.reserve((samples.size() + clicks.size()) * kBytesPerPoint + 4096);
    out += "{\"meta\":";
    out += json::serialize(json::encodeValue(mendedMeta(*this)));
    out += ",\"samples\":";
    appendPoints(out, samples);
    out += ",\"clicks\":";
    appendPoints(out, clicks);
    if (cursorShapes)
        out += ",\"cursorShapes\":" + json::serialize(json::encodeValue(*cursorShapes));
    if (cursorTrack) {
        out += ",\"cursorTrack\":" +
               json::serialize(json::encodeValue(FiniteOnly<CursorSample>{*cursorTrack}));
    }
    if (keystrokes) {
        out += ",\"keystrokes\":" +
               json::serialize(json::encodeValue(FiniteOnly<KeyEvent>{*keystrokes}));
    }
    out += '}';
    return out;
}

Result<EventsFile> EventsFile::load(const std::filesystem::path& file) {
    auto text = readFile(file, kMaxFileBytes);
    if (!text)
        return text.error();
    return fromJson(*text);
}

Result<void> EventsFile::save(const std::filesystem::path& file) const {
    return writeFileAtomically(file, toJson());
}

}  // namespace vm
