#include "platform/shell/DesktopShell.h"

#include <cstdlib>
#include <fstream>
#include <unistd.h>

namespace platform {
namespace {

namespace fs = std::filesystem;

fs::path absolutePath(const fs::path& path) {
    std::error_code error;
    fs::path absolute = fs::absolute(path, error);
    return error ? path : absolute;
}

bool isMimeType(std::string_view text) {
    const size_t slash = text.find('/');
    if (slash == 0 || slash == std::string_view::npos || slash + 1 == text.size()) {
        return false;
    }
    for (char c : text) {
        if (static_cast<unsigned char>(c) <= ' ') {
            return false;
        }
    }
    return true;
}

// A desktop file id is a file name ending in ".desktop", never a path.
bool isDesktopId(std::string_view id) {
    return id.size() > 8 && id.ends_with(".desktop") && id.find('/') == std::string_view::npos &&
           id.find("..") == std::string_view::npos;
}

std::optional<std::string> execValue(const fs::path& desktopFile) {
    std::ifstream in(desktopFile);
    std::string line;
    bool inMainGroup = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.starts_with("[")) {
            inMainGroup = line == "[Desktop Entry]";
        } else if (inMainGroup && line.starts_with("Exec")) {
            const size_t equals = line.find_first_not_of(' ', 4);
            if (equals != std::string::npos && line[equals] == '=') {
                const size_t value = line.find_first_not_of(' ', equals + 1);
                return value == std::string::npos ? std::string() : line.substr(value);
            }
        }
    }
    return std::nullopt;
}

std::optional<fs::path> findOnPath(const std::string& program) {
    if (program.find('/') != std::string::npos) {
        return fs::path(program);
    }
    const char* pathVariable = std::getenv("PATH");
    std::string_view dirs = pathVariable ? pathVariable : "/usr/local/bin:/usr/bin:/bin";
    while (!dirs.empty()) {
        const size_t colon = dirs.find(':');
        const std::string_view dir = dirs.substr(0, colon);
        dirs = colon == std::string_view::npos ? std::string_view() : dirs.substr(colon + 1);
        if (dir.empty()) {
            continue;
        }
        const fs::path candidate = fs::path(dir) / program;
        if (::access(candidate.c_str(), X_OK) == 0 && !fs::is_directory(candidate)) {
            return candidate;
        }
    }
    return std::nullopt;
}

// The opener's command for a file or folder.
std::vector<std::string> openCommand(const fs::path& target) { return {"xdg-open", absolutePath(target).string()}; }

} // namespace

DesktopShell::DesktopShell(ProcessLauncher& launcher, std::vector<fs::path> applicationDirs)
    : launcher(launcher), applicationDirs(std::move(applicationDirs)) {}

std::optional<std::string> DesktopShell::firstLineOf(const std::vector<std::string>& argv) {
    const auto result = launcher.run(argv);
    if (!result || result->exitCode != 0) {
        return std::nullopt;
    }
    std::string line = result->output.substr(0, result->output.find('\n'));
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) {
        line.pop_back();
    }
    return line;
}

std::optional<fs::path> DesktopShell::associatedProgram(const fs::path& file) {
    const auto mimeType = firstLineOf({"xdg-mime", "query", "filetype", absolutePath(file).string()});
    if (!mimeType || !isMimeType(*mimeType)) {
        return std::nullopt;
    }
    const auto defaults = firstLineOf({"xdg-mime", "query", "default", *mimeType});
    if (!defaults) {
        return std::nullopt;
    }
    // The answer may list several entries separated by ';'; the first is the default.
    const std::string desktopId = defaults->substr(0, defaults->find(';'));
    if (!isDesktopId(desktopId)) {
        return std::nullopt;
    }
    for (const fs::path& dir : applicationDirs) {
        const auto exec = execValue(dir / desktopId);
        if (!exec) {
            continue;
        }
        const auto program = desktopExecProgram(*exec);
        if (!program) {
            return std::nullopt;
        }
        return findOnPath(*program);
    }
    return std::nullopt;
}

void DesktopShell::open(const fs::path& target) {
    (void)launcher.start(openCommand(target));
}

bool DesktopShell::openAddress(std::string_view address) {
    if (!address.starts_with("https://") || address.size() == 8) {
        return false;
    }
    for (const unsigned char c : address) {
        if (c <= ' ' || c == 0x7F) {
            return false;
        }
    }
    return launcher.start({"xdg-open", std::string(address)}).has_value();
}

void DesktopShell::start(const fs::path& program, const std::vector<std::string>& arguments) {
    std::vector<std::string> argv{program.string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    (void)launcher.start(argv);
}

void DesktopShell::showItem(const fs::path& folder, const fs::path& item) {
    if (item.empty()) {
        open(folder);
        return;
    }
    // The URI is percent-encoded, so it holds no quote that could end the
    // GVariant string literal early. Without a file manager on the bus the
    // call takes up to its 5 s time-out, so it runs beside the caller and
    // the folder is opened after it, when it fails.
    const std::string uris = "['" + fileUri(absolutePath(item)) + "']";
    (void)launcher.startWithFallback({"gdbus", "call", "--session", "--timeout", "5", "--dest",
                                      "org.freedesktop.FileManager1", "--object-path", "/org/freedesktop/FileManager1",
                                      "--method", "org.freedesktop.FileManager1.ShowItems", uris, ""},
                                     openCommand(folder));
}

std::vector<fs::path> DesktopShell::defaultApplicationDirs() {
    std::vector<fs::path> dirs;
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    if (dataHome && *dataHome == '/') {
        dirs.push_back(fs::path(dataHome) / "applications");
    } else if (home && *home) {
        dirs.push_back(fs::path(home) / ".local/share/applications");
    }
    const char* dataDirs = std::getenv("XDG_DATA_DIRS");
    std::string_view list = dataDirs && *dataDirs ? dataDirs : "/usr/local/share:/usr/share";
    while (!list.empty()) {
        const size_t colon = list.find(':');
        const std::string_view dir = list.substr(0, colon);
        list = colon == std::string_view::npos ? std::string_view() : list.substr(colon + 1);
        if (!dir.empty() && dir.front() == '/') {
            dirs.push_back(fs::path(dir) / "applications");
        }
    }
    return dirs;
}

std::optional<std::string> desktopExecProgram(std::string_view exec) {
    // Desktop Entry Specification, "The Exec key": quoted arguments use double
    // quotes with '"', '`', '$' and '\' escaped by a backslash; the string
    // escapes of the value (\s, \\ and so on) come off first.
    std::string value;
    for (size_t i = 0; i < exec.size(); ++i) {
        if (exec[i] != '\\' || i + 1 == exec.size()) {
            value += exec[i];
            continue;
        }
        switch (const char next = exec[++i]) {
        case 's': value += ' '; break;
        case 't': value += '\t'; break;
        case 'n': value += '\n'; break;
        case 'r': value += '\r'; break;
        case '\\': value += '\\'; break;
        default: value += '\\'; value += next; break; // a quoting escape, undone below
        }
    }
    size_t i = value.find_first_not_of(" \t");
    if (i == std::string::npos) {
        return std::nullopt;
    }
    std::string word;
    if (value[i] == '"') {
        for (++i; i < value.size() && value[i] != '"'; ++i) {
            if (value[i] == '\\' && i + 1 < value.size()) {
                ++i;
            }
            word += value[i];
        }
    } else {
        const size_t end = value.find_first_of(" \t", i);
        word = value.substr(i, end == std::string::npos ? std::string::npos : end - i);
    }
    if (word.empty()) {
        return std::nullopt;
    }
    return word;
}

std::string fileUri(const fs::path& path) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string uri = "file://";
    for (const unsigned char c : path.string()) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '.' || c == '_' || c == '~' || c == '/';
        if (plain) {
            uri += char(c);
        } else {
            uri += '%';
            uri += hex[c >> 4];
            uri += hex[c & 0xF];
        }
    }
    return uri;
}

DesktopShell& systemDesktopShell() {
    static DesktopShell shell(systemProcessLauncher());
    return shell;
}

} // namespace platform
