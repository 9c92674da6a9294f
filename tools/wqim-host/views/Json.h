// One JSON object per line, built field by field. Text is UTF-8.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace wqimhost {

std::string jsonString(const std::string& utf8);
// The same, fit to stand inside an HTML script element: < > & and the two
// line separators of JavaScript escaped too.
std::string scriptJson(const std::string& utf8);

class JsonObject {
public:
    JsonObject& add(const char* key, const std::string& value);
    JsonObject& add(const char* key, const char* value);
    JsonObject& add(const char* key, const std::optional<std::string>& value);  // null when empty
    JsonObject& add(const char* key, const std::optional<int32_t>& value);      // null when empty
    JsonObject& add(const char* key, int64_t value);
    JsonObject& add(const char* key, int32_t value) { return add(key, static_cast<int64_t>(value)); }
    JsonObject& add(const char* key, bool value);
    JsonObject& add(const char* key, double value);  // null when not finite
    JsonObject& add(const char* key, const std::vector<std::string>& values);
    JsonObject& addObject(const char* key, const JsonObject& value);
    JsonObject& addObjects(const char* key, const std::vector<JsonObject>& values);
    JsonObject& addNull(const char* key);

    std::string text() const { return "{" + body_ + "}"; }

private:
    JsonObject& raw(const char* key, const std::string& json);
    std::string body_;
};

} // namespace wqimhost
