#pragma once
// Where each line of the preprocessed program came from. glslang's
// preprocessor writes `#line N "file"` where an included file begins and
// where the including file goes on, and keeps a program's own `#line N`
// directives; its parse of the program then names every message by the
// user's file and line. The rewrites work on lines of the program; a repair
// that glslang's log asks for at a file and line is made on the program's
// lines that hold it. Internal to the compiler helper.

#include "platform/d3d11/compiler/Diagnostics.h"

#include <string>
#include <utility>
#include <vector>

namespace d3d11gl {

class ProgramLines {
public:
    // `text` is the preprocessed program, whose first line is line 1 of `mainName`.
    ProgramLines(const std::string& text, const std::string& mainName);

    // The lines of the program (from 1) that hold `line` of `file`: several
    // where the file is included more than once, none where it holds no code.
    std::vector<int> linesOf(const std::string& file, int line) const;

    // The file and line that line `at` (from 1) of the program holds.
    std::pair<std::string, int> origin(int at) const;

    // `infoLog` with the column of each parse error line ("name(line): error
    // at column N, HLSL parsing failed.") moved from `parsed`, the program as
    // glslang parsed it, to where the same token stands on that line of the
    // file in `sources`: the preprocessor spaces tokens anew, and a macro's
    // tokens stand where it is used. A column of a token the file's line
    // does not hold stays.
    std::string withSourceColumns(const std::string& infoLog, const std::string& parsed, const SourceTexts& sources) const;
    // The column (from 1) on `line` of `file` in `sources` of the token that
    // stands at `column` of the program's line that holds it in `parsed`; 0
    // when the file's line does not hold it.
    int sourceColumn(const std::string& parsed, const std::string& file, int line, int column,
        const SourceTexts& sources) const;
    // The column (from 1) of the first word on `line` of `file` that a
    // `#define` of `sources` names: where a construct that a macro writes is
    // used; 0 when the line names none.
    static int macroUseColumn(const std::string& file, int line, const SourceTexts& sources);

private:
    std::vector<std::string> files_;
    std::vector<std::pair<size_t, int>> origins_; // of each line: index into files_, line
};

} // namespace d3d11gl
