#include "platform/d3d11/compiler/Diagnostics.h"

#include <cctype>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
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

bool isNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Line `number` (from 1) of `text`, or nothing when the text is shorter.
std::optional<std::string> lineOf(const std::string& text, unsigned long number)
{
    size_t start = 0;
    for (unsigned long n = 1; n < number; ++n) {
        start = text.find('\n', start);
        if (start == std::string::npos)
            return std::nullopt;
        ++start;
    }
    size_t end = text.find('\n', start);
    return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// The column (from 1) where the name quoted at the start of the message
// ("'name' : ...") stands as a whole word on its line; 0 when it does not.
unsigned long columnOfQuotedName(const Diagnostic& d, const SourceTexts& sources)
{
    if (d.text.size() < 3 || d.text[0] != '\'')
        return 0;
    size_t close = d.text.find('\'', 1);
    if (close == std::string::npos || close == 1)
        return 0;
    std::string name = d.text.substr(1, close - 1);
    auto source = sources.find(d.file);
    if (source == sources.end())
        return 0;
    auto line = lineOf(source->second, std::strtoul(d.line.c_str(), nullptr, 10));
    if (!line)
        return 0;
    for (size_t at = line->find(name); at != std::string::npos; at = line->find(name, at + 1)) {
        bool startsWord = at == 0 || !isNameChar((*line)[at - 1]) || !isNameChar(name.front());
        size_t after = at + name.size();
        bool endsWord = after >= line->size() || !isNameChar((*line)[after]) || !isNameChar(name.back());
        if (startsWord && endsWord)
            return at + 1;
    }
    return 0;
}

// Whether the message begins with a quoted identifier ("'x' : unknown
// variable"), not a piece of the grammar ("'expression' : Expected") or a
// punctuator.
bool quotesIdentifier(const Diagnostic& d)
{
    static const std::set<std::string> grammar = {"expression", "declaration", "initializer", "assignment expression",
        "member type", "type", "function body", "statement", "condition", "block", "identifier"};
    if (d.text.size() < 3 || d.text[0] != '\'')
        return false;
    size_t close = d.text.find('\'', 1);
    if (close == std::string::npos || close == 1)
        return false;
    std::string name = d.text.substr(1, close - 1);
    for (char c : name)
        if (!isNameChar(c))
            return false;
    return !grammar.count(name) && !std::isdigit(static_cast<unsigned char>(name.front()));
}

// Whether line `number` of the file lies past its last character: glslang
// puts the parse failure that follows an error inside an included function
// at the end of the including file, where nothing is written.
bool pastTheEnd(const Diagnostic& d, const SourceTexts& sources)
{
    auto source = sources.find(d.file);
    if (source == sources.end())
        return false;
    const std::string& text = source->second;
    unsigned long number = std::strtoul(d.line.c_str(), nullptr, 10);
    unsigned long newlines = 0;
    for (char c : text)
        newlines += c == '\n' ? 1 : 0;
    if (number <= newlines)
        return false;
    size_t lastLine = text.rfind('\n');
    lastLine = lastLine == std::string::npos ? 0 : lastLine + 1;
    return number > newlines + 1 || text.find_first_not_of(" \t\r", lastLine) == std::string::npos;
}

} // namespace

std::string rewriteDiagnostics(
    const std::string& infoLog, const std::string& shownName, const std::string& unnamed, const SourceTexts& sources)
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
        found.push_back(std::move(d));
    }
    std::string out;
    std::string previousKey, previousColumn;
    const Diagnostic* previousError = nullptr;
    std::string previousErrorColumn;
    for (Diagnostic& d : found) {
        if (d.line.empty()) {
            out += shownName + "(1,1): " + d.severity + ": " + d.text + "\n";
            continue;
        }
        std::string column = "1";
        if (d.severity == "error" && previousError && pastTheEnd(d, sources)) {
            // A consequence of the error before it: shown where that one is.
            d.file = previousError->file;
            d.line = previousError->line;
            column = previousErrorColumn;
        } else if (unsigned long at = quotesIdentifier(d) ? columnOfQuotedName(d, sources) : 0; at > 0) {
            // An error about a name ("'x' : unknown variable") stands at the name.
            column = std::to_string(at);
        } else if (auto it = columns.find(d.file + "\n" + d.line); it != columns.end() && d.severity == "error") {
            column = it->second;
        } else if (unsigned long at = columnOfQuotedName(d, sources); at > 0) {
            column = std::to_string(at);
        } else if (d.file + "\n" + d.line == previousKey) {
            column = previousColumn;
        }
        previousKey = d.file + "\n" + d.line;
        previousColumn = column;
        if (d.severity == "error") {
            previousError = &d;
            previousErrorColumn = column;
        }
        const std::string& file = d.file == unnamed ? shownName : d.file;
        out += file + "(" + d.line + "," + column + "): " + d.severity + ": " + d.text + "\n";
    }
    return out;
}

std::string locationlessError(const std::string& shownName, const std::string& text)
{
    std::string first = text.substr(0, text.find('\n'));
    trimRight(first);
    return shownName + "(1,1): error: " + first + "\n";
}

std::string locationlessErrors(const std::string& shownName, const std::string& text)
{
    std::string out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        trimRight(line);
        if (!line.empty())
            out += shownName + "(1,1): error: " + line + "\n";
    }
    return out;
}

std::optional<std::pair<std::string, int>> logLineLocation(const std::string& line, size_t colon)
{
    if (colon == 0 || colon == std::string::npos)
        return std::nullopt;
    size_t lineStart = line.rfind(':', colon - 1);
    if (lineStart == std::string::npos || lineStart < 7)
        return std::nullopt;
    std::string number = line.substr(lineStart + 1, colon - lineStart - 1);
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos || number.size() > 9)
        return std::nullopt;
    return std::make_pair(line.substr(7, lineStart - 7), std::stoi(number));
}

size_t errorMessageAt(const std::string& line, const std::string& message)
{
    if (line.rfind("ERROR: ", 0) != 0)
        return std::string::npos;
    size_t at = line.find(message);
    if (at == std::string::npos || at < 9 || line.compare(at - 2, 2, ": ") != 0)
        return std::string::npos;
    return at;
}

} // namespace d3d11gl
