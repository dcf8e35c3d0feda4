#include "platform/d3d11/compiler/UnboundObjects.h"

#include "platform/d3d11/compiler/AggregateFill.h"
#include "platform/d3d11/compiler/ObjectArrays.h"
#include "platform/d3d11/compiler/SamplerArrays.h"

#include <SPIRV/spirv.hpp>

#include <algorithm>
#include <cstring>

namespace d3d11gl {

namespace {

using rewriting::isPunct;
using rewriting::Token;

// Whether the declaration whose name is token `at` says `static` (its
// statement, back to the ";", "{" or "}" before it, holds the word).
bool saysStatic(const std::vector<Token>& t, size_t at)
{
    for (size_t k = at; k-- > 0;) {
        if (isPunct(t, k, ";") || isPunct(t, k, "}") || isPunct(t, k, "{"))
            return false;
        if (t[k].kind == Token::Ident && t[k].text == "static")
            return true;
    }
    return false;
}

// Whether the declarator named at token `at` has an initializer: an "="
// after its array dimensions, semantic and register.
bool initialized(const std::vector<Token>& t, size_t at)
{
    size_t k = at + 1;
    while (isPunct(t, k, "[")) {
        const size_t close = rewriting::matching(t, k);
        if (close == std::string::npos)
            return false;
        k = close + 1;
    }
    for (; k < t.size(); ++k) {
        if (isPunct(t, k, "=") || isPunct(t, k, ";") || isPunct(t, k, ",") || isPunct(t, k, ")")
            || isPunct(t, k, "{"))
            return isPunct(t, k, "=");
        if (isPunct(t, k, "(")) {
            const size_t close = rewriting::matching(t, k);
            if (close == std::string::npos)
                return false;
            k = close;
        }
    }
    return false;
}

} // namespace

std::map<std::string, ObjectWithoutResource> objectsDeclaredWithoutResource(
    const std::vector<Token>& program, const rewriting::NameTable& names)
{
    std::map<std::string, ObjectWithoutResource> without;
    std::set<std::string> resources; // globals of the program and parameters
    for (size_t k = 0; k < program.size(); ++k) {
        if (program[k].kind != Token::Ident || !names.declares(k))
            continue;
        const std::string& name = program[k].text;
        const bool global = names.declaresGlobal(k);
        const size_t local = names.localDeclaration(name, k + 1);
        if (!global && local != k) {
            if (local != std::string::npos && isPunct(program, local, "("))
                resources.insert(name); // a parameter
            continue;                   // a member of a structure or buffer
        }
        const rewriting::DeclaredName* declared = names.variable(name, k + 1);
        if (!declared)
            continue;
        // The type without its template arguments ("Buffer < float4 >").
        std::string type = names.resolved(declared->type);
        type = type.substr(0, type.find_first_of("< "));
        if (!rewriting::isObjectTypeName(type))
            continue;
        if (global && !saysStatic(program, k))
            resources.insert(name);
        else if (!initialized(program, k))
            without.emplace(name, ObjectWithoutResource{k, rewriting::isSamplerTypeName(type), false});
    }
    for (const std::string& name : resources)
        without.erase(name);
    for (const rewriting::FunctionSpan& f : names.functionSpans())
        for (size_t k = f.body == std::string::npos ? f.end : f.body + 1; k < f.end; ++k)
            if (auto it = without.find(program[k].text); it != without.end() && isPunct(program, k + 1, "="))
                it->second.assigned = true;
    return without;
}

std::set<std::string> variablesRead(const std::vector<uint32_t>& spirv)
{
    constexpr size_t headerWords = 5;
    std::map<uint32_t, std::string> named;
    std::set<uint32_t> variables;
    std::set<std::string> read;
    for (size_t at = headerWords; at < spirv.size();) {
        const uint32_t words = spirv[at] >> 16, opcode = spirv[at] & 0xFFFFu;
        if (words == 0 || at + words > spirv.size())
            return read;
        const uint32_t* w = &spirv[at];
        if (opcode == spv::OpName && words > 2) {
            const char* text = reinterpret_cast<const char*>(w + 2);
            named[w[1]] = std::string(text, strnlen(text, (words - 2) * sizeof(uint32_t)));
        } else if (opcode == spv::OpVariable && words >= 4) {
            variables.insert(w[2]);
        } else if ((opcode == spv::OpLoad || opcode == spv::OpAccessChain || opcode == spv::OpInBoundsAccessChain)
            && words >= 4 && variables.count(w[3])) {
            if (auto name = named.find(w[3]); name != named.end())
                read.insert(name->second);
        }
        at += words;
    }
    return read;
}

bool readsUndefinedObject(const std::vector<uint32_t>& spirv)
{
    constexpr size_t headerWords = 5;
    std::set<uint32_t> objectTypes;
    std::set<uint32_t> undefined;
    bool inFunction = false;
    for (size_t at = headerWords; at < spirv.size();) {
        const uint32_t words = spirv[at] >> 16, opcode = spirv[at] & 0xFFFFu;
        if (words == 0 || at + words > spirv.size())
            return false;
        const uint32_t* w = &spirv[at];
        auto undefinedAt = [&](size_t k) { return k < words && undefined.count(w[k]) > 0; };
        addObjectType(w, words, objectTypes);
        switch (opcode) {
        case spv::OpUndef:
            if (words == 3 && objectTypes.count(w[1]))
                undefined.insert(w[2]);
            break;
        case spv::OpFunction:
            inFunction = true;
            break;
        // Control flow and debug lines hold literals where ids stand elsewhere.
        case spv::OpLine:
        case spv::OpLabel:
        case spv::OpBranch:
        case spv::OpBranchConditional:
        case spv::OpSwitch:
        case spv::OpSelectionMerge:
        case spv::OpLoopMerge:
            break;
        case spv::OpImageWrite:
            if (inFunction && undefinedAt(1))
                return true;
            break;
        case spv::OpSampledImage:
            if (inFunction && (undefinedAt(3) || undefinedAt(4)))
                return true;
            break;
        case spv::OpSelect:
            if (inFunction && (undefinedAt(4) || undefinedAt(5)))
                return true;
            break;
        case spv::OpPhi:
            for (size_t k = 3; inFunction && k < words; k += 2)
                if (undefinedAt(k))
                    return true;
            break;
        default:
            if (inFunction && undefinedAt(3))
                return true;
            break;
        }
        at += words;
    }
    return false;
}

size_t firstObjectRead(const std::vector<Token>& program, const rewriting::NameTable& names, const std::string& name,
    size_t declared)
{
    for (const rewriting::FunctionSpan& f : names.functionSpans()) {
        if (f.body == std::string::npos)
            continue;
        for (size_t k = std::max(f.body, declared) + 1; k < f.end; ++k) {
            if (program[k].text != name || program[k].kind != Token::Ident || names.declares(k)
                || (k > 0 && isPunct(program, k - 1, ".")) || isPunct(program, k + 1, "=")
                || names.localDeclaration(name, k) != names.localDeclaration(name, declared + 1))
                continue;
            return k;
        }
    }
    return declared;
}

} // namespace d3d11gl
