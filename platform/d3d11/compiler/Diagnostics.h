#pragma once
// Turns glslang's info log and SPIRV-Tools' messages into Direct3D-style
// diagnostic lines, "file(line,column): severity: text", one per line.

#include <map>
#include <optional>
#include <string>
#include <utility>

namespace d3d11gl {

// The texts a compile read, by the name glslang reports each under: the
// stage source and every included file.
using SourceTexts = std::map<std::string, std::string>;

// Rewrites glslang's "ERROR: name:line: text" and "WARNING: name:line: text"
// lines. glslang reports a parse error's column on a separate line
// ("name(line): error at column N, HLSL parsing failed."); that column is
// given to the error lines of the same file and line but those about a name
// that stands on the line ("'x' : unknown variable", shown at the name), and
// the line itself is dropped, as are glslang's summary lines. Lines without a location (the
// linker's) get (1,1); `unnamed` in a file position becomes `shownName`.
// Each message keeps the file it was found in (an included file's own path).
// glslang prints no column for other messages: a message about a quoted
// name ("'x' : unknown variable") gets the column where that name stands on
// its line in `sources`; one without gets the column of the message before
// it on the same line, else 1. An error that glslang places past the end of
// its file after another error (the parse failure that follows an error in
// an included function lands at the end of the including file) is shown at
// that other error's place.
std::string rewriteDiagnostics(
    const std::string& infoLog, const std::string& shownName, const std::string& unnamed, const SourceTexts& sources = {});

// The name and line of a line of glslang's log "ERROR: name:line: text",
// where `colon` is the position of the ':' that ends the line number; none
// when the line holds no name and decimal line number (of at most 9 digits)
// there.
std::optional<std::pair<std::string, int>> logLineLocation(const std::string& line, size_t colon);

// Where `message` stands in a line of glslang's log that is an error with a
// location, "ERROR: name:line: message...", or npos when the line is none.
// The name and line are then logLineLocation(line, at - 2).
size_t errorMessageAt(const std::string& line, const std::string& message);

// One error line for a failure that has no source location (an internal
// error of the SPIR-V tools, a GLSL the driver rejects): the first line of
// `text` only, so a dump that follows it does not become further messages.
std::string locationlessError(const std::string& shownName, const std::string& text);

// One error line per non-empty line of `text` (the OpenGL driver's error
// lines, each a complaint of its own).
std::string locationlessErrors(const std::string& shownName, const std::string& text);

} // namespace d3d11gl
