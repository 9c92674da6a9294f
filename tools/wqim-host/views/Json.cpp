#include "Json.h"

#include <cmath>
#include <cstdio>

namespace wqimhost {

namespace {

// forScript: also < > & and the line separators U+2028 and U+2029, so that
// the text may stand inside an HTML script element.
std::string jsonText(const std::string& utf8, bool forScript) {
    std::string out = "\"";
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const char c = utf8[i];
        const unsigned char byte = static_cast<unsigned char>(c);
        switch (c) {
        case '"': out += "\\\""; continue;
        case '\\': out += "\\\\"; continue;
        case '\n': out += "\\n"; continue;
        case '\r': out += "\\r"; continue;
        case '\t': out += "\\t"; continue;
        default: break;
        }
        const bool separator = forScript && byte == 0xE2 && i + 2 < utf8.size() && utf8[i + 1] == '\x80' &&
                               (utf8[i + 2] == '\xA8' || utf8[i + 2] == '\xA9');
        if (byte < 0x20 || (forScript && (c == '<' || c == '>' || c == '&' || byte == 0x7F)) || separator) {
            const unsigned code = separator ? (utf8[i + 2] == '\xA8' ? 0x2028u : 0x2029u) : byte;
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", code);
            out += escape;
            i += separator ? 2 : 0;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

} // namespace

std::string jsonString(const std::string& utf8) { return jsonText(utf8, false); }

std::string scriptJson(const std::string& utf8) { return jsonText(utf8, true); }

JsonObject& JsonObject::raw(const char* key, const std::string& json) {
    if (!body_.empty())
        body_ += ',';
    body_ += jsonString(key) + ":" + json;
    return *this;
}

JsonObject& JsonObject::add(const char* key, const std::string& value) { return raw(key, jsonString(value)); }

JsonObject& JsonObject::add(const char* key, const char* value) {
    return value ? raw(key, jsonString(value)) : addNull(key);
}

JsonObject& JsonObject::add(const char* key, const std::optional<std::string>& value) {
    return value ? raw(key, jsonString(*value)) : addNull(key);
}

JsonObject& JsonObject::add(const char* key, const std::optional<int32_t>& value) {
    return value ? add(key, *value) : addNull(key);
}

JsonObject& JsonObject::add(const char* key, int64_t value) { return raw(key, std::to_string(value)); }

JsonObject& JsonObject::add(const char* key, bool value) { return raw(key, value ? "true" : "false"); }

JsonObject& JsonObject::add(const char* key, double value) {
    if (!std::isfinite(value))
        return addNull(key);
    // The values come from 32-bit floats: seven digits say all they hold.
    char text[32];
    std::snprintf(text, sizeof text, "%.7g", value);
    return raw(key, text);
}

JsonObject& JsonObject::add(const char* key, const std::vector<std::string>& values) {
    std::string list = "[";
    for (std::size_t i = 0; i < values.size(); ++i)
        list += (i ? "," : "") + jsonString(values[i]);
    return raw(key, list + "]");
}

JsonObject& JsonObject::addObject(const char* key, const JsonObject& value) { return raw(key, value.text()); }

JsonObject& JsonObject::addObjects(const char* key, const std::vector<JsonObject>& values) {
    std::string list = "[";
    for (std::size_t i = 0; i < values.size(); ++i)
        list += (i ? "," : "") + values[i].text();
    return raw(key, list + "]");
}

JsonObject& JsonObject::addNull(const char* key) { return raw(key, "null"); }

} // namespace wqimhost
