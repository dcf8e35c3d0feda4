#include "platform/d3d11/compiler/FunctionStubs.h"

namespace d3d11gl {

std::optional<size_t> functionHolding(
    const std::vector<rewriting::Token>& tokens, const rewriting::NameTable& names, int line)
{
    const std::vector<rewriting::FunctionSpan>& spans = names.functionSpans();
    for (size_t i = 0; i < spans.size(); ++i)
        if (spans[i].body != std::string::npos && tokens[spans[i].start].line <= line
            && tokens[spans[i].end].line >= line)
            return i;
    return std::nullopt;
}

std::string withFunctionStubbed(
    const std::string& program, const std::vector<rewriting::Token>& tokens, const rewriting::FunctionSpan& span)
{
    if (span.body == std::string::npos)
        return program;
    // `{` becomes the `;` of a prototype; the rest of the body, blanks.
    std::string out = program;
    out[tokens[span.body].begin] = ';';
    for (size_t i = tokens[span.body].begin + 1; i < tokens[span.end].end; ++i)
        if (out[i] != '\n')
            out[i] = ' ';
    return out;
}

} // namespace d3d11gl
