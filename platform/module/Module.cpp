#include "platform/module/Module.h"

#include <dlfcn.h>

#include <utility>

namespace platform {

Module::Module(Module&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}

Module& Module::operator=(Module&& other) noexcept {
    if (this != &other) {
        close();
        handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
}

Module::~Module() {
    close();
}

std::expected<Module, std::string> Module::open(const std::filesystem::path& path) {
    if (!path.is_absolute()) {
        return std::unexpected("not an absolute path: " + path.string());
    }
    // A path with a '/' is never searched for by dlopen.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* error = dlerror();
        return std::unexpected(error != nullptr ? std::string(error) : "cannot load " + path.string());
    }
    return Module(handle);
}

void* Module::symbol(const char* name) const {
    if (handle_ == nullptr) {
        return nullptr;
    }
    return dlsym(handle_, name);
}

void Module::close() {
    if (handle_ != nullptr) {
        dlclose(std::exchange(handle_, nullptr));
    }
}

std::filesystem::path moduleFileName(const std::filesystem::path& folder, std::string_view name) {
    std::string file = "lib";
    file += name;
    file += ".so";
    return folder / file;
}

} // namespace platform
