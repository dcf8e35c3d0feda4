#include "zarn/CompileMessages.h"

#include "vandril/core/Logger.h"
#include "vandril/core/Text.h"
#include "vandril/render/Shader.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string_view>

namespace {

// The decimal number at the start of `text`, read as strtol reads it.
uint32_t leadingNumber(std::string_view text) {
    const std::string copy(text);
    return uint32_t(std::strtol(copy.c_str(), nullptr, 10));
}

// Where the compiler's location "(line,column)" or "(line,first-last)"
// followed by ":" starts in `line`, or npos. A "(" inside a folder name is
// not followed by that.
size_t locationStart(std::string_view line) {
    const auto digits = [&line](size_t at) {
        size_t end = at;
        while (end < line.size() && std::isdigit(static_cast<unsigned char>(line[end])) != 0) {
            ++end;
        }
        return end;
    };
    for (size_t open = line.find('('); open != std::string_view::npos; open = line.find('(', open + 1)) {
        size_t at = digits(open + 1);
        if (at == open + 1 || at >= line.size() || line[at] != ',') {
            continue;
        }
        const size_t column = at + 1;
        at = digits(column);
        if (at == column) {
            continue;
        }
        if (at < line.size() && line[at] == '-') {
            const size_t last = at + 1;
            at = digits(last);
            if (at == last) {
                continue;
            }
        }
        if (at + 1 < line.size() && line[at] == ')' && line[at + 1] == ':') {
            return open;
        }
    }
    return std::string_view::npos;
}

CompileMessage parseLine(std::string_view line, const StageCompileInput& input, const std::string& stagePath,
                         bool& keep) {
    CompileMessage m;
    m.text = std::string(line);
    m.file = input.filePath;
    std::string_view view = line;
    size_t searchFrom = !stagePath.empty() && line.starts_with(stagePath) ? stagePath.size() : 0;
    // A message located in another file (one the stage includes) names that
    // file before its location: the message belongs to it.
    if (searchFrom == 0) {
        if (const size_t location = locationStart(line); location != std::string_view::npos && location > 0) {
            m.file = utf8ToWide(line.substr(0, location));
            searchFrom = location;
        }
    }
    if (size_t open = line.find('(', searchFrom); open != std::string_view::npos) {
        view = line.substr(open + 1);
    }
    if (size_t comma = view.find(','); comma != std::string_view::npos) {
        m.line = leadingNumber(view);
        view = view.substr(comma + 1);
    }
    if (size_t close = view.find(')'); close != std::string_view::npos) {
        const std::string_view head = view.substr(0, close);
        view = view.substr(close + 1);
        m.column = leadingNumber(head);
        const size_t dash = head.find('-');
        m.columnCount = dash == std::string_view::npos ? 1 : leadingNumber(head.substr(dash + 1)) - m.column + 1;
    }
    const size_t letter = std::find_if(view.begin(), view.end(), [](char c) {
                              return std::isalpha(static_cast<unsigned char>(c)) != 0;
                          }) - view.begin();
    keep = letter < view.size();
    if (keep) {
        m.message = std::string(view.substr(letter));
        m.kind = m.message.starts_with("error") ? CompileMessageKind::Error
                 : m.message.starts_with("warn") ? CompileMessageKind::Warning
                                                 : CompileMessageKind::Info;
    }
    return m;
}

} // namespace

void CompileMessageList::addError(const std::wstring& file, const std::string& text) {
    CompileMessage m;
    m.text = text;
    m.file = file;
    m.message = text;
    m.kind = CompileMessageKind::Error;
    messages.push_back(std::move(m));
    ++errors;
}

std::string stagePathText(const std::wstring& path) { return wideToUtf8(path); }

CompileMessageList parseCompilerMessages(ID3DBlob* messages, const StageCompileInput& input) {
    CompileMessageList list;
    if (messages == nullptr || messages->GetBufferSize() == 0 || messages->GetBufferPointer() == nullptr) {
        return list;
    }
    const std::string_view text(static_cast<const char*>(messages->GetBufferPointer()), messages->GetBufferSize() - 1);
    const std::string stagePath = stagePathText(input.filePath);
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        bool keep = false;
        CompileMessage m = parseLine(text.substr(start, end - start), input, stagePath, keep);
        start = end + 1;
        if (!keep) {
            continue;
        }
        switch (m.kind) {
        case CompileMessageKind::Error: ++list.errors; break;
        case CompileMessageKind::Warning: ++list.warnings; break;
        case CompileMessageKind::Info: ++list.infos; break;
        }
        list.messages.push_back(std::move(m));
    }
    return list;
}

void logCompileResult(const Shader& shader) {
    if (!consoleLogger) {
        return;
    }
    consoleLogger->error("Shader compilation failed with {} errors, {} warnings", shader.errorCount, shader.warningCount);
    for (const CompileMessage& m : shader.messages) {
        const spdlog::level::level_enum level = m.kind == CompileMessageKind::Error     ? spdlog::level::err
                                                : m.kind == CompileMessageKind::Warning ? spdlog::level::warn
                                                                                        : spdlog::level::info;
        consoleLogger->log(level, "{}:{} {}-{}> {}", stagePathText(m.file), m.line, m.column, m.column + m.columnCount,
                           m.message);
    }
}
