/*
 * Holds string settings in memory and mirrors them to one text file. The constructor loads the
 * file through unescapeInto, and each setter rewrites it whole through save, so escape and
 * unescapeInto must stay exact inverses.
 */
#include "framework/core/prefs.h"

#include <charconv>

#include "framework/core/files.h"
#include "framework/core/log.h"

namespace fw {
namespace {

// File format: one entry per line, "key=value", with '\\', '\n' and '=' in keys and values
// escaped as "\\\\", "\\n" and "\\=". Malformed lines are skipped.
std::string escape(const std::string& s) {
    // A raw newline would split an entry in two and a raw '=' in a key would end the key early, so
    // "a=b" is written as "a\=b".
    std::string out;
    for (char c : s) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '=')
            out += "\\=";
        else if (c == '\r')
            out += "\\r";
        else
            out += c;
    }
    return out;
}

bool unescapeInto(std::string_view s, std::string& key, std::string& value) {
    // One pass fills both strings: out points at key until the first unescaped '=', then at value.
    // Later unescaped '=' characters are kept as part of the value.
    std::string* out = &key;
    bool sawSeparator = false;
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c == '\\') {
            // A backslash at the end of the line escapes nothing, so the line is rejected.
            if (++i >= s.size()) return false;
            char e = s[i];
            *out += e == 'n' ? '\n' : e == 'r' ? '\r' : e;
        } else if (c == '=' && !sawSeparator) {
            sawSeparator = true;
            out = &value;
        } else {
            *out += c;
        }
    }
    return sawSeparator;
}

}  // namespace

Preferences::Preferences(std::string path) : path_(std::move(path)) {
    auto data = files::readAll(path_, 16u << 20);
    if (!data) return;
    size_t start = 0;
    while (start < data->size()) {
        size_t end = data->find('\n', start);
        if (end == std::string::npos) end = data->size();
        std::string key, value;
        if (unescapeInto(std::string_view(*data).substr(start, end - start), key, value)) {
            // When a key occurs twice, the later line wins.
            values_[key] = value;
        }
        start = end + 1;
    }
}

bool Preferences::hasKey(const std::string& key) const {
    return values_.count(key) != 0;
}

std::string Preferences::getString(const std::string& key, const std::string& fallback) const {
    auto it = values_.find(key);
    return it == values_.end() ? fallback : it->second;
}

int Preferences::getInt(const std::string& key, int fallback) const {
    auto it = values_.find(key);
    if (it == values_.end()) return fallback;
    int v = 0;
    auto [p, ec] = std::from_chars(it->second.data(), it->second.data() + it->second.size(), v);
    // The whole text must be a number that fits an int: "12" gives 12, while "12px", an empty
    // string or an overflowing number gives the fallback.
    return ec == std::errc() && p == it->second.data() + it->second.size() ? v : fallback;
}

void Preferences::setString(const std::string& key, const std::string& value) {
    values_[key] = value;
    save();
}

void Preferences::setInt(const std::string& key, int value) {
    setString(key, std::to_string(value));
}

void Preferences::deleteKey(const std::string& key) {
    // Deleting an unknown key writes nothing to disk.
    if (values_.erase(key)) save();
}

void Preferences::deleteAll() {
    values_.clear();
    save();
}

void Preferences::save() const {
    std::string text;
    for (const auto& [k, v] : values_) text += escape(k) + "=" + escape(v) + "\n";
    // A failed write leaves the previous file in place, while the changed values stay in memory.
    if (!files::writeAtomic(path_, text))
        logf(LogLevel::Warning, "preferences not saved to %s", path_.c_str());
}

}  // namespace fw
