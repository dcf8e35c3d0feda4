#pragma once
// What a rewrite step reads: the text of the program as the step table's
// runner holds it (preprocessed, as rewritten by the steps before) and its
// one token stream, the table of the names it declares (which falls back on
// the table of the program as preprocessed), and what the whole program
// showed the declaration scan and the rewriter. A step gives edits to the
// text (offsets into `text`); the runner makes the edits of neighbouring
// steps at once (EditSet.h). Internal to the compiler helper.

#include "platform/d3d11/compiler/NameTable.h"
#include "platform/d3d11/compiler/RewriteTokens.h"
#include "platform/d3d11/compiler/SourceRewrite.h"
#include "platform/d3d11/compiler/SourceScanner.h"

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace d3d11gl::rewriting {

struct FileContext {
    const std::string& text;
    const std::vector<Token>& tokens; // the code of `text`, directives left out
    const NameTable& names;
    const SourceFacts& facts;
    const ProgramShapes& shapes;
    const std::set<std::string>& negating; // macros that stand for a minus sign
};

// `text` with the edits `step` gives for it, lexed, with its own table of
// names and no facts of a program: for a step used on a text of its own.
std::string appliedToProgram(const std::string& text, const std::function<std::vector<Edit>(const FileContext&)>& step,
    const SourceFacts* facts = nullptr);

} // namespace d3d11gl::rewriting
