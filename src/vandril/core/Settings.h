#pragma once
// The user's settings: one JSON document of sections holding keys, read from a
// file at start-up and written back whole. Typed getters fall back to a default;
// setters mark the store dirty and remember when it first became dirty, so the
// owner can save once a change has waited long enough.
//
// Any thread may use the store. find(), markDirty() and root() expect the
// caller to hold mutex(); everything else locks by itself.

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

class Settings {
public:
    // Creates the file's parent folders when missing; a failure raises
    // std::filesystem::filesystem_error naming "create_directories".
    explicit Settings(std::filesystem::path path);

    const std::filesystem::path& path() const { return path_; }

    // Replaces the document with the file's content. False, with the document
    // unchanged, when the file cannot be opened or read or is empty. Content that
    // is not JSON raises nlohmann::json::parse_error, and JSON that is not an
    // object of section objects (null counts as empty) raises
    // nlohmann::json::type_error, both leaving the document unchanged. A path
    // that holds something other than a regular file (a named pipe, a device,
    // a folder) raises NotRegularFile without being opened. The dirty state is
    // not touched.
    bool load();

    struct NotRegularFile : std::runtime_error {
        using std::runtime_error::runtime_error;
    };

    // Writes the document to a temporary file beside the settings file and
    // renames it over, so the old file stays whole until the new one is. Clears
    // the dirty state only when that succeeded; returns whether it did. After
    // keepInMemory, writes nothing, clears the dirty state and returns true.
    bool save();

    // From now on the settings live in this store only: no save touches the
    // file (a link to something that is no file, which must be left as it is).
    void keepInMemory();

    // Caller holds mutex(). Marks the store dirty, keeping the time of the first
    // unsaved change.
    void markDirty();

    // Caller holds mutex() while it uses the iterator. Never creates anything.
    std::optional<nlohmann::json::iterator> find(std::string_view section, std::string_view key);

    // Erases the key, and the section when it is left empty (or was null).
    // Returns whether a key was erased; any erasure marks the store dirty. A
    // section that is not an object raises nlohmann::json::type_error.
    bool remove(std::string_view section, std::string_view key);

    // Getters: true and the value when it exists with an accepted type and fits
    // the output; otherwise the default and false.
    bool getInt(std::string_view section, std::string_view key, int& value, int defaultValue);
    bool getUnsigned(std::string_view section, std::string_view key, unsigned& value, unsigned defaultValue);
    bool getInt64(std::string_view section, std::string_view key, int64_t& value); // default 0
    bool getBool(std::string_view section, std::string_view key, bool& value, bool defaultValue);
    bool getString(std::string_view section, std::string_view key, std::string& value,
                   const std::string& defaultValue);
    bool getPath(std::string_view section, std::string_view key, std::filesystem::path& value,
                 const std::filesystem::path& defaultValue);
    // Leaves `value` unchanged unless the key holds an array of strings only.
    bool getPathList(std::string_view section, std::string_view key, std::vector<std::filesystem::path>& value);

    // Setters create the section and key as needed. A section, or root, that is
    // neither null nor an object raises nlohmann::json::type_error.
    void setInt(std::string_view section, std::string_view key, int value);
    void setUnsigned(std::string_view section, std::string_view key, unsigned value);
    void setInt64(std::string_view section, std::string_view key, int64_t value);
    void setBool(std::string_view section, std::string_view key, bool value);
    void setString(std::string_view section, std::string_view key, std::string_view value);
    // Stores each path in generic form (forward slashes) as UTF-8.
    void setPathList(std::string_view section, std::string_view key, std::span<const std::filesystem::path> paths);

    std::mutex& mutex() { return mutex_; }
    // Caller holds mutex().
    nlohmann::json& root() { return root_; }

    // Whether there are unsaved changes, and the steady-clock time in
    // nanoseconds of the first of them (meaningful while dirty). Both lock.
    bool isDirty();
    int64_t firstDirtyTime();

private:
    void set(std::string_view section, std::string_view key, nlohmann::json value);
    bool writeFile(const std::string& text);

    std::mutex mutex_;
    const std::filesystem::path path_;
    nlohmann::json root_;        // guarded by mutex_
    bool dirty_ = false;         // guarded by mutex_
    bool inMemory_ = false;      // guarded by mutex_
    int64_t firstDirtyTime_ = 0; // guarded by mutex_
};

// Where a program's settings live: <local application data>/<organisation>/
// <application>/<application>.config.
std::filesystem::path settingsFilePath(std::string_view organisation, std::string_view application);
