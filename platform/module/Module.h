#pragma once
// Shared libraries loaded at run time by full path: open, look a symbol up,
// close. A library is never searched for: a relative path, a bare name or the
// working directory play no part, so no other folder can plant a library.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

class Module {
public:
    // An empty module (no library).
    Module() = default;
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;
    Module(Module&& other) noexcept;
    Module& operator=(Module&& other) noexcept;
    // Closes the library.
    ~Module();

    // Loads the library at `path`, which must be absolute, resolving every
    // symbol now and keeping them local to it. Fails with the loader's text
    // (dlerror), or with "not an absolute path: ..." without trying.
    static std::expected<Module, std::string> open(const std::filesystem::path& path);

    // The address of an exported symbol; null when the library has none of
    // that name or the module is empty.
    void* symbol(const char* name) const;
    template <typename Function>
    Function function(const char* name) const {
        return reinterpret_cast<Function>(symbol(name));
    }

    bool isOpen() const { return handle_ != nullptr; }
    // Unloads the library now; the module becomes empty. Everything made by
    // its code must be gone by then.
    void close();

private:
    explicit Module(void* handle) : handle_(handle) {}
    void* handle_ = nullptr;
};

// The file of the plug-in with the bare name `name` in `folder`: folder/libname.so.
std::filesystem::path moduleFileName(const std::filesystem::path& folder, std::string_view name);

} // namespace platform
