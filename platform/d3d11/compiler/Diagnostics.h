#pragma once
// Turns glslang's info log and SPIRV-Tools' messages into Direct3D-style
// diagnostic lines, "file(line,column): severity: text", one per line.

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>

namespace d3d11gl {

// The texts a compile read, by the name glslang reports each under: the
// stage source and every included file.
using SourceTexts = std::map<std::string, std::string>;

// Rewrites glslang's "ERROR: name:line: text" and "WARNING: name:line: text"
// lines; a line that gives its column ("name:line:column: text") keeps it.
// glslang reports a parse error's column on a separate line
// ("name(line): error at column N, HLSL parsing failed."); that column is
// given to the grammar's error lines of the same file and line ("';' :
// Expected") and to those whose quoted name is not found there, and the line
// itself is dropped (where it is all glslang says of an error, it stands for
// the grammar's failure at that place), as are glslang's summary lines, its note that the
// SPIR-V needs legalizing and its warning of a size mismatch in mul(). Lines without a location
// (the linker's) get (1,1); `unnamed` in a file position becomes `shownName`.
// Each message keeps the file it was found in (an included file's own path).
// Any other message about a quoted name ("'x' : unknown variable") gets the
// column where that name stands on its line in `sources`; one without gets
// the column of the message before it on the same line, else 1. An error
// that glslang places past the end of its file after another error (the
// parse failure that follows an error in an included function lands at the
// end of the including file) is shown at that other error's place. After an
// error, the messages of the same line that only follow from it are left
// out: the grammar's expectations and those about no name of the program's
// (an operand an error left without a type, "'' : could not create
// assignment"; an operator, "'=' : cannot convert"; a statement, "'return' :
// type does not match"), and an expectation in another file right after it
// (where the parse of an included file's text stopped in the including file).
// glslang stops reading at its first error: an expectation right after an
// error, on any line, is left out, as is what the grammar expected or says
// of no name further on in the statement of an error (over several lines)
// and, after the grammar's first failure, what glslang says of no name on
// any later line. A message glslang repeats for a line is shown once. A
// text that starts with Direct3D's message number ("X3206: text") is shown
// as "warning X3206: text". A message given once already, at the same place
// in the same words, is not given again.
// Errors that Direct3D's compiler words otherwise are given in its words, at
// its place: an unknown name as "X3004: undeclared identifier 'x'" (and an
// unknown name before another as "X3000: unrecognized identifier" of both,
// of the first alone where `isKnown` knows the second); a member or swizzle
// the value lacks (or an array's member) as "X3018: invalid subscript 'q'"
// where the value begins, and so an X3013 of a method; a numeric
// constructor's wrong count of values as X3014 at the type's name (on the
// line above where the call spans lines); a name declared again, or a
// function's second body, as "X3003: redefinition of 'r'" at the second; a
// comparing method given a plain sampler as X3013; the grammar's first
// expectation as "X3000: syntax error: unexpected token 'return'" at that
// token (an integer or float constant by its kind), a name neither HLSL nor
// the program declares before another name as an unrecognized identifier,
// or "unexpected end of file". A column that lies past the end of its line
// (one the rewrites lengthened) is moved to the line's first word.
// Other errors of meaning are given in Direct3D's words where
// MessageWordings.h knows them (X3017, X3025, X3079, X3080, X3504...).
// `isKnown` tells whether the program declares a name (a variable where a
// file's line stands, a type or a function): only a name neither HLSL nor
// the program knows is unrecognized.
std::string rewriteDiagnostics(const std::string& infoLog, const std::string& shownName, const std::string& unnamed,
    const SourceTexts& sources = {},
    const std::function<bool(const std::string& name, const std::string& file, int line)>& isKnown = {});

// glslang's log with each "'name' : no matching overloaded function found"
// of a name that `isDeclared` does not know at the message's file and line
// (declared nowhere, or only below the call) and that is no intrinsic turned
// into Direct3D's "X3004: undeclared identifier 'name'", and that of a
// method no object has into "X3018: invalid subscript 'name'". A function
// the program declares that `unmatchedCount` says no declaration of which
// takes as many arguments as the call there gives (that number) is
// Direct3D's "X3013: 'name': no matching 2 parameter function"; an
// intrinsic for which it gives the call's number, "... 1 parameter intrinsic
// function" (of the further lines Direct3D's compiler adds, the candidates,
// none is given); else the call keeps glslang's message: an overload whose
// types do not match. So is a method of an object for which
// `unmatchedMethodCount` gives the call's number: "X3013: 'GetDimensions':
// no matching 1 parameter intrinsic method".
// A call of a function the program declares with as many parameters, whose
// arguments do not convert to them, is `mismatchedArguments`' text for it
// (Direct3D's "X3017: 'f': cannot implicitly convert from 'float4' to 'L'").
using UnmatchedCount =
    std::function<std::optional<size_t>(const std::string& name, const std::string& file, int line)>;
using MismatchedArguments =
    std::function<std::optional<std::string>(const std::string& name, const std::string& file, int line)>;
std::string withCallsOfUnknownNames(const std::string& infoLog,
    const std::function<bool(const std::string& name, const std::string& file, int line)>& isDeclared,
    const UnmatchedCount& unmatchedCount = {}, const UnmatchedCount& unmatchedMethodCount = {},
    const MismatchedArguments& mismatchedArguments = {});

// glslang's log with its errors of a member a structure lacks ("'b' : no
// such field in structure") or a swizzle a vector or scalar cannot take
// ("'z' : vector swizzle selection out of range", selectors of two sets,
// more than four) said as Direct3D does: "X3018: invalid subscript 'name'".
std::string withInvalidSubscriptsNamed(const std::string& infoLog);

// glslang's linker log with its complaints of a geometry or hull stage whose
// entry point lacks an attribute or a primitive type ("Linking geometry
// stage: At least one shader must specify a layout(max_vertices = value)")
// said in HLSL's terms and naming `entry` ("'GS' : a geometry shader entry
// point needs the [maxvertexcount(n)] attribute").
std::string withStageRequirementsNamed(const std::string& linkLog, const std::string& entry);

// The name and line of a line of glslang's log "ERROR: name:line: text",
// where `colon` is the position of the ':' that ends the line number; none
// when the line holds no name and decimal line number (of at most 9 digits)
// there.
std::optional<std::pair<std::string, int>> logLineLocation(const std::string& line, size_t colon);

// Where `message` stands in a line of glslang's log that is an error with a
// location, "ERROR: name:line: message...", or npos when the line is none.
// The name and line are then logLineLocation(line, at - 2).
size_t errorMessageAt(const std::string& line, const std::string& message);

// The messages of a compile that failed, `failed`, with the warnings
// `warnings` (both "file(line,column): ..." lines) among them in the order of
// their places, as Direct3D's compiler gives the warnings of a program that
// does not compile. A warning of a line that holds an error is left out: what
// glslang builds after an error on that line is no part of the program.
std::string withWarningsAmongErrors(const std::string& failed, const std::string& warnings);

// The messages of `more` ("file(line,column): ..." lines) of a line that
// holds no error of `messages`, added to them; then every message of a file
// in the order of its places (line, then column), the files in the order
// their first messages came. Messages without a place come last, in order.
std::string withMessagesOfOtherLines(const std::string& messages, const std::string& more);

// One error line for a failure that has no source location (an internal
// error of the SPIR-V tools, a GLSL the driver rejects): the first line of
// `text` only, so a dump that follows it does not become further messages.
std::string locationlessError(const std::string& shownName, const std::string& text);

// One error line per non-empty line of `text` (the OpenGL driver's error
// lines, each a complaint of its own).
std::string locationlessErrors(const std::string& shownName, const std::string& text);

} // namespace d3d11gl
