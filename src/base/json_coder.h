#pragma once

// The document coder: one JSON object in UTF-8, compact, keys equal to member names,
// optional members left out (null reads as absent), dates as seconds since 2001,
// bytes as Base64, identifiers as upper-case UUID text, a solidus escaped.
// Reading is strict about types: a wrong JSON type, a missing required member, a
// fractional value in an integer member or an unknown enumeration text fails the whole
// document; members nobody knows are ignored. Encoding a NaN or an infinity fails.
//
// A document type T provides
//     static T decode(const json::ObjectReader&);
//     void encode(json::ObjectWriter&) const;
// and enumerations specialise json::EnumTable. Decoding throws json::DecodeError
// internally; decodeDocument / encodeDocument turn that into a Result, so nothing
// throws past this header's users.

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/date.h"
#include "base/error.h"
#include "base/uuid.h"

namespace vm::json {

using Value = nlohmann::json;

// Error codes of the coder's own errors (domain "Vellomark").
inline constexpr int kDecodeErrorCode = 4864;
inline constexpr int kEncodeErrorCode = 4866;

// How deep arrays and objects may nest in a text, the outermost one counted: far more than
// any document of ours holds (a handful of levels), and few enough that a text of millions
// of brackets is refused when the limit is crossed, before anything is built of it.
inline constexpr int kMaxDepth = 256;

struct DecodeError : std::runtime_error {
    using std::runtime_error::runtime_error;
};
struct EncodeError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Raw bytes, coded as Base64 text.
struct Bytes {
    std::vector<std::uint8_t> data;
    bool operator==(const Bytes&) const = default;
};

// Specialise with a table of {value, "raw"} pairs for every enumeration that is stored.
template <class E>
struct EnumTable;

template <class E>
std::optional<E> enumFromRaw(std::string_view raw) {
    for (const auto& [value, name] : EnumTable<E>::kEntries) {
        if (name == raw)
            return value;
    }
    return std::nullopt;
}

template <class E>
const char* enumRaw(E value) {
    for (const auto& [entry, name] : EnumTable<E>::kEntries) {
        if (entry == value)
            return name;
    }
    return EnumTable<E>::kEntries[0].second;
}

template <class T>
struct Coder;

template <class T>
concept HasEnumTable = requires {
    EnumTable<T>::kEntries;
};

class ObjectReader;
class ObjectWriter;

template <class T>
concept DocumentType = requires(const ObjectReader& r, const T& t, ObjectWriter& w) {
    { T::decode(r) } -> std::same_as<T>;
    t.encode(w);
};

template <class T>
T decodeValue(const Value& value, const std::string& path) {
    return Coder<T>::decode(value, path);
}

template <class T>
Value encodeValue(const T& value) {
    return Coder<T>::encode(value);
}

[[noreturn]] void failDecode(const std::string& path, std::string_view what);

// Reads the members of one JSON object; the path names the object in error messages.
class ObjectReader {
  public:
    ObjectReader(const Value& value, std::string path);

    template <class T>
    T required(const char* key) const {
        const Value* member = find(key);
        if (member == nullptr)
            failDecode(memberPath(key), "required member is missing");
        return decodeValue<T>(*member, memberPath(key));
    }

    template <class T>
    std::optional<T> optional(const char* key) const {
        const Value* member = find(key);
        if (member == nullptr)
            return std::nullopt;
        return decodeValue<T>(*member, memberPath(key));
    }

    // An optional member whose absence means `fallback`.
    template <class T>
    T optionalOr(const char* key, T fallback) const {
        auto value = optional<T>(key);
        return value ? std::move(*value) : std::move(fallback);
    }

    // A member stored as plain text that is matched against an enumeration when it is
    // applied: a text that is no raw value counts as absent instead of failing.
    template <class E>
    std::optional<E> lenientEnum(const char* key) const {
        auto text = optional<std::string>(key);
        return text ? enumFromRaw<E>(*text) : std::nullopt;
    }

    bool has(const char* key) const { return find(key) != nullptr; }
    const std::string& path() const { return path_; }

  private:
    const Value* find(const char* key) const;
    std::string memberPath(const char* key) const;

    const Value& object_;
    std::string path_;
};

// Builds one JSON object; optional members that are absent are left out.
class ObjectWriter {
  public:
    template <class T>
    void set(const char* key, const T& value) {
        object_[key] = encodeValue<T>(value);
    }

    template <class T>
    void set(const char* key, const std::optional<T>& value) {
        if (value)
            object_[key] = encodeValue<T>(*value);
    }

    Value take() && { return std::move(object_); }

  private:
    Value object_ = Value::object();
};

template <>
struct Coder<bool> {
    static bool decode(const Value& v, const std::string& path);
    static Value encode(bool v) { return v; }
};

template <>
struct Coder<double> {
    static double decode(const Value& v, const std::string& path);
    static Value encode(double v);
};

template <>
struct Coder<std::int64_t> {
    static std::int64_t decode(const Value& v, const std::string& path);
    static Value encode(std::int64_t v) { return v; }
};

template <>
struct Coder<int> {
    static int decode(const Value& v, const std::string& path);
    static Value encode(int v) { return v; }
};

template <>
struct Coder<std::string> {
    static std::string decode(const Value& v, const std::string& path);
    static Value encode(const std::string& v) { return v; }
};

template <>
struct Coder<Uuid> {
    static Uuid decode(const Value& v, const std::string& path);
    static Value encode(const Uuid& v) { return v.text(); }
};

template <>
struct Coder<Date> {
    static Date decode(const Value& v, const std::string& path) {
        return {Coder<double>::decode(v, path)};
    }
    static Value encode(const Date& v) { return Coder<double>::encode(v.sinceReferenceDate); }
};

template <>
struct Coder<Bytes> {
    static Bytes decode(const Value& v, const std::string& path);
    static Value encode(const Bytes& v);
};

template <class T>
struct Coder<std::vector<T>> {
    static std::vector<T> decode(const Value& v, const std::string& path) {
        if (!v.is_array())
            failDecode(path, "expected an array");
        std::vector<T> out;
        out.reserve(v.size());
        for (size_t i = 0; i < v.size(); ++i) {
            out.push_back(decodeValue<T>(v[i], path + "[" + std::to_string(i) + "]"));
        }
        return out;
    }
    static Value encode(const std::vector<T>& items) {
        Value out = Value::array();
        out.get_ref<Value::array_t&>().reserve(items.size());
        for (const auto& item : items)
            out.push_back(encodeValue<T>(item));
        return out;
    }
};

template <HasEnumTable E>
struct Coder<E> {
    static E decode(const Value& v, const std::string& path) {
        auto raw = Coder<std::string>::decode(v, path);
        auto value = enumFromRaw<E>(raw);
        if (!value)
            failDecode(path, "unknown value \"" + raw + "\"");
        return *value;
    }
    static Value encode(E v) { return enumRaw(v); }
};

template <DocumentType T>
struct Coder<T> {
    static T decode(const Value& v, const std::string& path) {
        return T::decode(ObjectReader(v, path));
    }
    static Value encode(const T& v) {
        ObjectWriter writer;
        v.encode(writer);
        return std::move(writer).take();
    }
};

// Parses UTF-8 JSON text; a syntax error, or nesting deeper than kMaxDepth, is a DecodeError.
Value parse(std::string_view text);
// Compact text with every solidus escaped.
std::string serialize(const Value& value);

template <class T>
Result<T> decodeDocument(std::string_view text) {
    try {
        return decodeValue<T>(parse(text), "");
    } catch (const DecodeError& e) {
        return Error::make(kDecodeErrorCode, e.what());
    } catch (const nlohmann::json::exception& e) {
        return Error::make(kDecodeErrorCode, std::string("The data couldn’t be read: ") + e.what());
    }
}

template <class T>
Result<std::string> encodeDocument(const T& document) {
    try {
        return serialize(encodeValue<T>(document));
    } catch (const EncodeError& e) {
        return Error::make(kEncodeErrorCode, e.what());
    }
}

}  // namespace vm::json
