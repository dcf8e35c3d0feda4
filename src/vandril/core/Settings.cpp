#include "vandril/core/Settings.h"

#include "vandril/core/AtomicFile.h"
#include "vandril/core/RegularFile.h"

#include "platform/knownfolders/KnownFolders.h"

#include <chrono>
#include <cstdio>
#include <limits>
#include <memory>
#include <system_error>

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

int64_t steadyNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::string toUtf8(const fs::path& path) {
    const std::u8string text = path.generic_u8string();
    return std::string(text.begin(), text.end());
}

fs::path fromUtf8(const std::string& text) {
    return fs::path(std::u8string(text.begin(), text.end()));
}

// Reads an integer JSON value as T when it is of an accepted kind and in T's range.
template <typename T>
bool readInteger(const json& value, bool acceptSigned, T& out) {
    if (value.is_number_unsigned()) {
        const uint64_t v = value.get<uint64_t>();
        if (v > static_cast<uint64_t>(std::numeric_limits<T>::max())) {
            return false;
        }
        out = static_cast<T>(v);
        return true;
    }
    if (acceptSigned && value.is_number_integer()) {
        const int64_t v = value.get<int64_t>();
        if (!std::in_range<T>(v)) {
            return false;
        }
        out = static_cast<T>(v);
        return true;
    }
    return false;
}

// The setters and every direct user of the root add keys to sections, which
// only an object (or null, which becomes one) takes: a document of another
// shape is refused as a whole, like text that is not JSON.
void requireSectionObjects(const json& document) {
    if (document.is_null()) {
        return;
    }
    if (!document.is_object()) {
        throw json::type_error::create(
            302, std::string("a settings document is an object of sections, not ") + document.type_name(),
            &document);
    }
    for (const auto& section : document.items()) {
        if (!section.value().is_null() && !section.value().is_object()) {
            throw json::type_error::create(302,
                                           "settings section \"" + section.key() + "\" is " +
                                               section.value().type_name() + ", not an object",
                                           &document);
        }
    }
}

} // namespace

Settings::Settings(fs::path path) : path_(std::move(path)) {
    const fs::path parent = path_.parent_path();
    if (parent.empty()) {
        return;
    }
    std::error_code error;
    if (!fs::exists(parent, error)) {
        fs::create_directories(parent, error);
        if (error) {
            throw fs::filesystem_error("create_directories", parent, error);
        }
    }
}

bool Settings::load() {
    // A named pipe, device or folder at the path is never opened for reading:
    // opening a pipe waits for a writer, which would hang the start-up.
    auto file = openRegularFile(path_);
    if (!file) {
        if (file.error() == RegularFileError::NotRegular) {
            throw NotRegularFile("not a regular file");
        }
        return false;
    }
    if (file->size == 0) {
        return false;
    }
    std::string text(static_cast<size_t>(file->size), '\0');
    file->stream->read(text.data(), std::streamsize(text.size()));
    if (file->stream->bad()) {
        return false;
    }
    text.resize(size_t(file->stream->gcount()));
    // Like a C string, the document ends at the first zero byte.
    if (const size_t end = text.find('\0'); end != std::string::npos) {
        text.resize(end);
    }
    json parsed = json::parse(text);
    requireSectionObjects(parsed);
    std::lock_guard lock(mutex_);
    root_.swap(parsed);
    return true;
}

bool Settings::save() {
    std::lock_guard lock(mutex_);
    if (inMemory_) {
        dirty_ = false;
        return true;
    }
    // Text that is not valid UTF-8 (a file name of foreign bytes) is written
    // with replacement characters instead of failing the whole save.
    const std::string text = root_.dump(4, ' ', false, json::error_handler_t::replace);
    if (!writeFile(text)) {
        return false;
    }
    dirty_ = false;
    return true;
}

void Settings::keepInMemory() {
    std::lock_guard lock(mutex_);
    inMemory_ = true;
}

bool Settings::writeFile(const std::string& text) {
    return bool(writeFileAtomically(path_, text));
}

void Settings::markDirty() {
    if (dirty_) {
        return;
    }
    dirty_ = true;
    firstDirtyTime_ = steadyNanoseconds();
}

bool Settings::isDirty() {
    std::lock_guard lock(mutex_);
    return dirty_;
}

int64_t Settings::firstDirtyTime() {
    std::lock_guard lock(mutex_);
    return firstDirtyTime_;
}

std::optional<json::iterator> Settings::find(std::string_view section, std::string_view key) {
    // find() on a value that is not an object gives end(), so such a value reads as missing.
    const auto sectionIt = root_.find(section);
    if (sectionIt == root_.end()) {
        return std::nullopt;
    }
    const auto keyIt = sectionIt->find(key);
    if (keyIt == sectionIt->end()) {
        return std::nullopt;
    }
    return keyIt;
}

bool Settings::remove(std::string_view section, std::string_view key) {
    std::lock_guard lock(mutex_);
    const auto sectionIt = root_.find(section);
    if (sectionIt == root_.end()) {
        return false;
    }
    json& sectionValue = *sectionIt;
    bool erased = false;
    if (!sectionValue.is_null()) {
        erased = sectionValue.erase(std::string(key)) > 0;
    }
    const bool dropSection = sectionValue.is_null() || sectionValue.empty();
    if (dropSection) {
        root_.erase(sectionIt);
    }
    // A removal has to reach the file like any other change.
    if (erased || dropSection) {
        markDirty();
    }
    return erased;
}

bool Settings::getInt(std::string_view section, std::string_view key, int& value, int defaultValue) {
    std::lock_guard lock(mutex_);
    if (auto it = find(section, key); it && readInteger(**it, true, value)) {
        return true;
    }
    value = defaultValue;
    return false;
}

bool Settings::getUnsigned(std::string_view section, std::string_view key, unsigned& value,
                           unsigned defaultValue) {
    std::lock_guard lock(mutex_);
    if (auto it = find(section, key); it && readInteger(**it, false, value)) {
        return true;
    }
    value = defaultValue;
    return false;
}

bool Settings::getInt64(std::string_view section, std::string_view key, int64_t& value) {
    std::lock_guard lock(mutex_);
    if (auto it = find(section, key); it && readInteger(**it, true, value)) {
        return true;
    }
    value = 0;
    return false;
}

bool Settings::getBool(std::string_view section, std::string_view key, bool& value, bool defaultValue) {
    std::lock_guard lock(mutex_);
    if (auto it = find(section, key); it && (*it)->is_boolean()) {
        value = (*it)->get<bool>();
        return true;
    }
    value = defaultValue;
    return false;
}

bool Settings::getString(std::string_view section, std::string_view key, std::string& value,
                         const std::string& defaultValue) {
    std::lock_guard lock(mutex_);
    if (auto it = find(section, key); it && (*it)->is_string()) {
        value = (*it)->get_ref<const std::string&>();
        return true;
    }
    value = defaultValue;
    return false;
}

bool Settings::getPath(std::string_view section, std::string_view key, fs::path& value,
                       const fs::path& defaultValue) {
    std::lock_guard lock(mutex_);
    if (auto it = find(section, key); it && (*it)->is_string()) {
        value = fromUtf8((*it)->get_ref<const std::string&>());
        return true;
    }
    value = defaultValue;
    return false;
}

bool Settings::getPathList(std::string_view section, std::string_view key, std::vector<fs::path>& value) {
    std::lock_guard lock(mutex_);
    auto it = find(section, key);
    if (!it || !(*it)->is_array()) {
        return false;
    }
    std::vector<fs::path> paths;
    paths.reserve((*it)->size());
    for (const json& element : **it) {
        if (!element.is_string()) {
            return false;
        }
        paths.push_back(fromUtf8(element.get_ref<const std::string&>()));
    }
    value = std::move(paths);
    return true;
}

void Settings::set(std::string_view section, std::string_view key, json value) {
    std::lock_guard lock(mutex_);
    // emplace() turns a null value into an object and keeps an existing member;
    // on anything else but an object it raises the library's type error.
    json& sectionValue = root_.emplace(section, nullptr).first.value();
    json& keyValue = sectionValue.emplace(key, nullptr).first.value();
    keyValue = std::move(value);
    markDirty();
}

void Settings::setInt(std::string_view section, std::string_view key, int value) {
    set(section, key, json(static_cast<json::number_integer_t>(value)));
}

void Settings::setUnsigned(std::string_view section, std::string_view key, unsigned value) {
    set(section, key, json(static_cast<json::number_unsigned_t>(value)));
}

void Settings::setInt64(std::string_view section, std::string_view key, int64_t value) {
    set(section, key, json(static_cast<json::number_integer_t>(value)));
}

void Settings::setBool(std::string_view section, std::string_view key, bool value) {
    set(section, key, json(value));
}

void Settings::setString(std::string_view section, std::string_view key, std::string_view value) {
    set(section, key, json(std::string(value)));
}

void Settings::setPathList(std::string_view section, std::string_view key, std::span<const fs::path> paths) {
    json array = json::array();
    for (const fs::path& path : paths) {
        array.push_back(toUtf8(path));
    }
    set(section, key, std::move(array));
}

fs::path settingsFilePath(std::string_view organisation, std::string_view application) {
    fs::path file = platform::localAppDataFolder() / organisation / application / application;
    file += ".config";
    return file;
}
