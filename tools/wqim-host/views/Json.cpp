#include "Json.h"

#include <cmath>
#include <cstdio>

namespace wqimhost {

std::string jsonString(const std::string& utf8) {
    std::string out = "\"";
    for (const char c : utf8) {
        const unsigned char byte = static_cast<unsigned char>(c);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (byte < 0x20) {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04x", byte);
                out += escape;
            } else {
                out += c;
            }
        }
    }
    return out + "\"";
}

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
