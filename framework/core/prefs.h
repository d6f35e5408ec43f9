#pragma once
// The key/value preference store: string keys and values, persisted in one file that is
// rewritten atomically on every change, so a crash never loses or corrupts it.
#include <map>
#include <optional>
#include <string>

namespace fw {

class Preferences {
  public:
    // Loads the store from `path` (a missing or unreadable file gives an empty store).
    explicit Preferences(std::string path);

    bool hasKey(const std::string& key) const;
    std::string getString(const std::string& key, const std::string& fallback = "") const;
    int getInt(const std::string& key, int fallback = 0) const;
    void setString(const std::string& key, const std::string& value);
    void setInt(const std::string& key, int value);
    void deleteKey(const std::string& key);
    void deleteAll();
    const std::string& path() const { return path_; }

  private:
    void save() const;
    std::string path_;
    std::map<std::string, std::string> values_;
};

}  // namespace fw
