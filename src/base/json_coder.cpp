#include "base/json_coder.h"

#include "base/base64.h"

namespace vm::json {

void failDecode(const std::string& path, std::string_view what) {
    std::string where = path.empty() ? "the document" : "\"" + path + "\"";
    throw DecodeError("The data couldn’t be read: " + where + ": " + std::string(what) + ".");
}

ObjectReader::ObjectReader(const Value& value, std::string path)
    : object_(value), path_(std::move(path)) {
    if (!object_.is_object())
        failDecode(path_, "expected an object");
}

const Value* ObjectReader::find(const char* key) const {
    auto it = object_.find(key);
    if (it == object_.end() || it->is_null())
        return nullptr;
    return &*it;
}

std::string ObjectReader::memberPath(const char* key) const {
    return path_.empty() ? std::string(key) : path_ + "." + key;
}

bool Coder<bool>::decode(const Value& v, const std::string& path) {
    if (!v.is_boolean())
        failDecode(path, "expected a Boolean");
    return v.get<bool>();
}

double Coder<double>::decode(const Value& v, const std::string& path) {
    if (!v.is_number())
        failDecode(path, "expected a number");
    return v.get<double>();
}

Value Coder<double>::encode(double v) {
    if (!std::isfinite(v))
        throw EncodeError("The data couldn’t be written: a number is not finite.");
    return v;
}

std::int64_t Coder<std::int64_t>::decode(const Value& v, const std::string& path) {
    if (v.is_number_unsigned()) {
        if (v.get<std::uint64_t>() >
            static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            failDecode(path, "integer does not fit 64 bits");
        }
        return static_cast<std::int64_t>(v.get<std::uint64_t>());
    }
    if (v.is_number_integer())
        return v.get<std::int64_t>();
    if (!v.is_number_float())
        failDecode(path, "expected a number");
    double d = v.get<double>();
    // An integer outside 64 bits arrives as a double. 2^63 is exactly representable and
    // does not fit; neither does -2^63 as a double, since every integer text down to -2^63
    // itself arrives as an integer: a double there is a rounded integer just below it.
    if (!(d > -9223372036854775808.0 && d < 9223372036854775808.0)) {
        failDecode(path, "integer does not fit 64 bits");
    }
    if (d != std::trunc(d)) {
        failDecode(path, "expected a whole number");
    }
    return static_cast<std::int64_t>(d);
}

int Coder<int>::decode(const Value& v, const std::string& path) {
    std::int64_t wide = Coder<std::int64_t>::decode(v, path);
    if (wide < std::numeric_limits<int>::min() || wide > std::numeric_limits<int>::max()) {
        failDecode(path, "integer out of range");
    }
    return static_cast<int>(wide);
}

std::string Coder<std::string>::decode(const Value& v, const std::string& path) {
    if (!v.is_string())
        failDecode(path, "expected a string");
    return v.get<std::string>();
}

Uuid Coder<Uuid>::decode(const Value& v, const std::string& path) {
    auto id = Uuid::parse(Coder<std::string>::decode(v, path));
    if (!id)
        failDecode(path, "invalid UUID string");
    return *id;
}

Bytes Coder<Bytes>::decode(const Value& v, const std::string& path) {
    auto bytes = base64::decode(Coder<std::string>::decode(v, path));
    if (!bytes)
        failDecode(path, "invalid Base64 data");
    return {std::move(*bytes)};
}

Value Coder<Bytes>::encode(const Bytes& v) {
    return base64::encode(v.data);
}

namespace {

// The library's own tree builder, with a count of the open arrays and objects: one that
// would open past kMaxDepth ends the parse at once.
class DepthLimitedBuilder {
  public:
    explicit DepthLimitedBuilder(Value& root) : tree_(root) {}

    bool null() { return tree_.null(); }
    bool boolean(bool v) { return tree_.boolean(v); }
    bool number_integer(Value::number_integer_t v) { return tree_.number_integer(v); }
    bool number_unsigned(Value::number_unsigned_t v) { return tree_.number_unsigned(v); }
    bool number_float(Value::number_float_t v, const Value::string_t& text) {
        return tree_.number_float(v, text);
    }
    bool string(Value::string_t& v) { return tree_.string(v); }
    bool binary(Value::binary_t& v) { return tree_.binary(v); }
    bool key(Value::string_t& v) { return tree_.key(v); }
    bool start_object(std::size_t size) {
        enter();
        return tree_.start_object(size);
    }
    bool end_object() {
        --depth_;
        return tree_.end_object();
    }
    bool start_array(std::size_t size) {
        enter();
        return tree_.start_array(size);
    }
    bool end_array() {
        --depth_;
        return tree_.end_array();
    }
    template <class Exception>
    bool parse_error(std::size_t at, const std::string& token, const Exception& e) {
        return tree_.parse_error(at, token, e);
    }

  private:
    void enter() {
        if (++depth_ > kMaxDepth) {
            throw DecodeError("The data couldn’t be read: it nests arrays and objects more than " +
                              std::to_string(kMaxDepth) + " levels deep.");
        }
    }

    nlohmann::detail::json_sax_dom_parser<Value> tree_;
    int depth_ = 0;
};

}  // namespace

Value parse(std::string_view text) {
    Value root;
    DepthLimitedBuilder builder(root);
    try {
        Value::sax_parse(text, &builder);
    } catch (const nlohmann::json::parse_error& e) {
        throw DecodeError(
            std::string("The data couldn’t be read because it isn’t in the correct format: ") +
            e.what());
    }
    return root;
}

std::string serialize(const Value& value) {
    std::string text = value.dump(-1, ' ', false, Value::error_handler_t::replace);
    // A solidus can only occur inside strings in JSON text, so escaping every one is safe.
    std::string out;
    out.reserve(text.size() + text.size() / 64);
    for (char c : text) {
        if (c == '/')
            out += '\\';
        out += c;
    }
    return out;
}

}  // namespace vm::json
