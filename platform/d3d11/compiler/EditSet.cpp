#include "platform/d3d11/compiler/EditSet.h"

#include "platform/d3d11/compiler/RewriteStep.h"

#include <algorithm>

namespace d3d11gl::rewriting {

namespace {

bool blanks(const Edit& e)
{
    return e.length > 0 && e.text.find_first_not_of(" \t\r\n") == std::string::npos;
}

// `e` changes code that `r` replaces: an insertion strictly inside it, or
// a replacement of text that overlaps it.
bool inside(const Edit& e, const Edit& r)
{
    if (r.length == 0)
        return false;
    return e.length == 0 ? e.at > r.at && e.at < r.at + r.length : e.at < r.at + r.length && r.at < e.at + e.length;
}

bool within(const Edit& e, const Edit& r) { return e.at >= r.at && e.at + e.length <= r.at + r.length; }

} // namespace

std::string EditSet::result(size_t& conflict) const
{
    conflict = std::string::npos;
    // The same edit asked twice is made once.
    std::vector<Edit> unique;
    for (const Edit& e : edits_) {
        bool same = false;
        for (const Edit& k : unique)
            same = same || (k.at == e.at && k.length == e.length && k.text == e.text);
        if (!same)
            unique.push_back(e);
    }
    std::vector<Edit> kept;
    for (size_t a = 0; a < unique.size(); ++a) {
        const Edit& e = unique[a];
        bool moot = false;
        for (size_t b = 0; b < unique.size(); ++b) {
            const Edit& r = unique[b];
            if (a == b || !inside(e, r))
                continue;
            bool sameRange = e.at == r.at && e.length == r.length;
            if (blanks(r) && within(e, r) && !(sameRange && blanks(e) && a < b))
                moot = true; // the code it changes is blanked
            else if (!(blanks(e) && within(r, e)))
                conflict = std::min(conflict, std::max(e.at, r.at));
        }
        if (!moot)
            kept.push_back(e);
    }
    // Last first, so that earlier offsets stay valid; at one offset a
    // replacement goes before what is inserted in front of it.
    std::stable_sort(kept.begin(), kept.end(),
        [](const Edit& a, const Edit& b) { return a.at != b.at ? a.at > b.at : a.length > b.length; });
    std::string out = text_;
    for (const Edit& e : kept)
        out.replace(e.at, e.length, e.text);
    return out;
}

std::string appliedToProgram(
    const std::string& text, const std::function<std::vector<Edit>(const FileContext&)>& step, const SourceFacts* facts)
{
    static const SourceFacts noFacts;
    static const ProgramShapes noShapes;
    static const std::set<std::string> noMacros;
    const Tokens tokens = lex(text);
    const NameTable names(tokens.code);
    const FileContext file{text, tokens.code, names, facts ? *facts : noFacts, noShapes, noMacros};
    return applied(text, step(file));
}

} // namespace d3d11gl::rewriting
