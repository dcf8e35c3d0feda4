#include "platform/d3d11/compiler/ProgramLines.h"

#include "platform/d3d11/compiler/RewriteTokens.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <set>
#include <sstream>

namespace d3d11gl {

namespace {

// A `#line N` or `#line N "file"` directive on `line`: N, and the file when
// named (a number in place of the name, a source string's index, keeps the file).
bool lineDirective(const std::string& line, int& number, std::string& file)
{
    size_t i = line.find_first_not_of(" \t");
    if (i == std::string::npos || line[i] != '#')
        return false;
    i = line.find_first_not_of(" \t", i + 1);
    if (i == std::string::npos || line.compare(i, 4, "line") != 0)
        return false;
    i = line.find_first_not_of(" \t", i + 4);
    if (i == std::string::npos || !std::isdigit(static_cast<unsigned char>(line[i])))
        return false;
    size_t end = line.find_first_not_of("0123456789", i);
    if ((end == std::string::npos ? line.size() : end) - i > 9)
        return false;
    number = std::atoi(line.c_str() + i);
    file.clear();
    if (end == std::string::npos)
        return true;
    size_t open = line.find_first_not_of(" \t\r", end);
    if (open != std::string::npos && line[open] == '"') {
        size_t close = line.find('"', open + 1);
        if (close != std::string::npos)
            file = line.substr(open + 1, close - open - 1);
    }
    return true;
}


// The column (from 1) on `to` of the token that stands at `column` of
// `from`: the same occurrence of the same text, in any case; 0 when `to`
// has none.
int sameTokenColumn(const std::string& from, int column, const std::string& to)
{
    const std::vector<rewriting::Token> a = rewriting::lex(from).code, b = rewriting::lex(to).code;
    size_t at = a.size();
    for (size_t k = 0; k < a.size() && int(a[k].begin) < column; ++k)
        at = k;
    if (at == a.size())
        return 0;
    // Of any case: the preparation respells some names in another case
    // (`String s` is parsed as `string s`).
    const std::string word = rewriting::lowerCase(a[at].text);
    size_t occurrence = 0;
    for (size_t k = 0; k < at; ++k)
        occurrence += rewriting::lowerCase(a[k].text) == word;
    for (const rewriting::Token& t : b) {
        if (rewriting::lowerCase(t.text) != word)
            continue;
        if (occurrence-- == 0) {
            int within = std::min(column - 1 - int(a[at].begin), int(t.end - t.begin));
            return int(t.begin) + 1 + within;
        }
    }
    return 0;
}

} // namespace

std::string ProgramLines::withSourceColumns(
    const std::string& infoLog, const std::string& parsed, const SourceTexts& sources) const
{
    static const std::string marker = "): error at column ";
    std::istringstream in(infoLog);
    std::string out;
    std::string line;
    while (std::getline(in, line)) {
        size_t at = line.find(marker);
        size_t open = at == std::string::npos ? at : line.rfind('(', at);
        size_t digits = at + marker.size();
        size_t end = at == std::string::npos ? at : line.find_first_not_of("0123456789", digits);
        if (open != std::string::npos && end != std::string::npos && end > digits && at > open + 1 && at - open - 1 <= 9
            && line.find_first_not_of("0123456789", open + 1) == at && end - digits <= 9) {
            std::string name = line.substr(0, open);
            // glslang prefixes the name once more: "name: name(line)".
            if (size_t sep = name.find(": "); sep != std::string::npos && name.substr(sep + 2) == name.substr(0, sep))
                name = name.substr(sep + 2);
            int number = std::atoi(line.c_str() + open + 1);
            int column = sourceColumn(parsed, name, number, std::atoi(line.c_str() + digits), sources);
            if (column > 0)
                line.replace(digits, end - digits, std::to_string(column));
        }
        out += line + "\n";
    }
    return out;
}

int ProgramLines::sourceColumn(
    const std::string& parsed, const std::string& file, int line, int column, const SourceTexts& sources) const
{
    auto source = sources.find(file);
    std::vector<int> lines = linesOf(file, line);
    if (source == sources.end() || lines.empty())
        return 0;
    return sameTokenColumn(rewriting::lineOf(parsed, lines.front()), column, rewriting::lineOf(source->second, line));
}

int ProgramLines::macroUseColumn(const std::string& file, int line, const SourceTexts& sources)
{
    auto source = sources.find(file);
    if (source == sources.end())
        return 0;
    std::set<std::string> defined;
    for (const auto& [name, text] : sources)
        for (const std::string& macro : rewriting::lex(text).defineNames)
            defined.insert(macro);
    for (const rewriting::Token& t : rewriting::lex(rewriting::lineOf(source->second, line)).code)
        if (t.kind == rewriting::Token::Ident && defined.count(t.text))
            return int(t.begin) + 1;
    return 0;
}

ProgramLines::ProgramLines(const std::string& text, const std::string& mainName)
{
    files_.push_back(mainName);
    size_t file = 0;
    int next = 1;
    for (size_t at = 0; at <= text.size();) {
        size_t end = text.find('\n', at);
        std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        origins_.emplace_back(file, next);
        int number = 0;
        std::string named;
        if (lineDirective(line, number, named)) {
            origins_.back().second = 0; // the directive holds no line of a file
            next = number;
            if (!named.empty()) {
                auto found = std::find(files_.begin(), files_.end(), named);
                file = size_t(found - files_.begin());
                if (found == files_.end())
                    files_.push_back(named);
            }
        } else {
            ++next;
        }
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
}

std::vector<int> ProgramLines::linesOf(const std::string& file, int line) const
{
    std::vector<int> out;
    if (line < 1)
        return out;
    for (size_t k = 0; k < origins_.size(); ++k)
        if (origins_[k].second == line && files_[origins_[k].first] == file)
            out.push_back(int(k) + 1);
    return out;
}

std::pair<std::string, int> ProgramLines::origin(int at) const
{
    if (at < 1 || size_t(at) > origins_.size())
        return {files_.front(), at};
    const auto& [file, line] = origins_[size_t(at) - 1];
    return {files_[file], line};
}

} // namespace d3d11gl
