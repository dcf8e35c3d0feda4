#include "platform/d3d11/compiler/Diagnostics.h"

#include <cctype>
#include <map>
#include <sstream>
#include <utility>
#include <vector>

namespace d3d11gl {

namespace {

struct Diagnostic {
    std::string file;
    std::string line; // decimal text; empty when the message has no location
    std::string severity;
    std::string text;
};

bool allDigits(const std::string& s, size_t from, size_t to)
{
    if (from >= to)
        return false;
    for (size_t i = from; i < to; ++i)
        if (!std::isdigit(static_cast<unsigned char>(s[i])))
            return false;
    return true;
}

// "name:line: text" -> {name, line, text}; the first ":digits: " wins, so a
// name may hold colons elsewhere.
bool splitLocation(const std::string& rest, Diagnostic& d)
{
    for (size_t colon = rest.find(':'); colon != std::string::npos; colon = rest.find(':', colon + 1)) {
        size_t end = rest.find(':', colon + 1);
        if (end == std::string::npos)
            return false;
        if (allDigits(rest, colon + 1, end)) {
            d.file = rest.substr(0, colon);
            d.line = rest.substr(colon + 1, end - colon - 1);
            size_t text = end + 1;
            while (text < rest.size() && rest[text] == ' ')
                ++text;
            d.text = rest.substr(text);
            return true;
        }
    }
    return false;
}

// "name(line): error at column N, HLSL parsing failed." -> key "name\nline", N.
bool parseColumnLine(const std::string& line, std::string& key, std::string& column)
{
    static const std::string marker = "): error at column ";
    size_t at = line.find(marker);
    if (at == std::string::npos || line.find("HLSL parsing failed") == std::string::npos)
        return false;
    size_t open = line.rfind('(', at);
    if (open == std::string::npos || !allDigits(line, open + 1, at))
        return false;
    std::string name = line.substr(0, open);
    // glslang prefixes the name once more: "name: name(line)".
    if (size_t sep = name.find(": "); sep != std::string::npos && name.substr(sep + 2) == name.substr(0, sep))
        name = name.substr(sep + 2);
    size_t digits = at + marker.size();
    size_t end = digits;
    while (end < line.size() && std::isdigit(static_cast<unsigned char>(line[end])))
        ++end;
    if (end == digits)
        return false;
    key = name + "\n" + line.substr(open + 1, at - open - 1);
    column = line.substr(digits, end - digits);
    return true;
}

void trimRight(std::string& s)
{
    while (!s.empty() && (s.back() == ' ' || s.back() == '\r'))
        s.pop_back();
}

} // namespace

std::string rewriteDiagnostics(const std::string& infoLog, const std::string& shownName, const std::string& unnamed)
{
    static const std::pair<const char*, const char*> prefixes[] = {
        {"ERROR: ", "error"}, {"WARNING: ", "warning"}, {"INTERNAL ERROR: ", "error"}, {"UNIMPLEMENTED: ", "error"},
        {"NOTE: ", "info"}};
    std::vector<Diagnostic> found;
    std::map<std::string, std::string> columns;
    std::istringstream in(infoLog);
    std::string line;
    while (std::getline(in, line)) {
        trimRight(line);
        std::string key, column;
        if (line.empty())
            continue;
        if (parseColumnLine(line, key, column)) {
            columns.emplace(key, column);
            continue;
        }
        Diagnostic d;
        std::string rest = line;
        for (const auto& [prefix, severity] : prefixes) {
            if (line.rfind(prefix, 0) == 0) {
                d.severity = severity;
                rest = line.substr(std::char_traits<char>::length(prefix));
                break;
            }
        }
        if (d.severity.empty())
            d.severity = "info";
        // glslang's summaries ("4 compilation errors.  No code generated.").
        if (rest.find("compilation errors") != std::string::npos || rest.find("compilation error.") != std::string::npos)
            continue;
        if (!splitLocation(rest, d))
            d.text = rest;
        if (d.file == unnamed)
            d.file = shownName;
        found.push_back(std::move(d));
    }
    std::string out;
    for (const Diagnostic& d : found) {
        std::string column = "1";
        if (d.line.empty()) {
            out += shownName + "(1,1): " + d.severity + ": " + d.text + "\n";
            continue;
        }
        if (auto it = columns.find(d.file + "\n" + d.line); it != columns.end() && d.severity == "error")
            column = it->second;
        out += d.file + "(" + d.line + "," + column + "): " + d.severity + ": " + d.text + "\n";
    }
    return out;
}

std::string locationlessError(const std::string& shownName, const std::string& text)
{
    std::string first = text.substr(0, text.find('\n'));
    trimRight(first);
    return shownName + "(1,1): error: " + first + "\n";
}

} // namespace d3d11gl
