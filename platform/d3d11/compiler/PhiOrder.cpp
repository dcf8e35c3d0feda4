#include "platform/d3d11/compiler/PhiOrder.h"

#include <SPIRV/spirv.hpp>

#include <algorithm>
#include <cstddef>
#include <map>
#include <set>

namespace d3d11gl {

int orderPhisForCopies(std::vector<uint32_t>& spirv)
{
    constexpr size_t headerWords = 5;
    std::map<uint32_t, size_t> definitions; // value -> its instruction, in functions
    std::vector<std::vector<size_t>> phiRuns; // the phis that open each block
    bool inFunction = false;
    uint32_t previous = 0;
    for (size_t at = headerWords; at < spirv.size();) {
        const uint32_t words = spirv[at] >> 16, opcode = spirv[at] & 0xFFFFu;
        if (words == 0 || at + words > spirv.size())
            return 0;
        if (opcode == spv::OpFunction)
            inFunction = true;
        else if (opcode == spv::OpFunctionEnd)
            inFunction = false;
        else if (inFunction && words > 2 && opcode != spv::OpStore && opcode != spv::OpLabel)
            definitions[spirv[at + 2]] = at;
        if (opcode == spv::OpPhi) {
            if (previous != spv::OpPhi)
                phiRuns.emplace_back();
            phiRuns.back().push_back(at);
        }
        previous = opcode;
        at += words;
    }
    int reordered = 0;
    for (const std::vector<size_t>& run : phiRuns) {
        if (run.size() < 2)
            continue;
        std::map<uint32_t, size_t> position; // phi -> its place in the run
        for (size_t k = 0; k < run.size(); ++k)
            position[spirv[run[k] + 2]] = k;
        // after[k]: the phis of the run that phi k's values read, which must
        // be assigned after it; waiting[k]: how many phis must come before k.
        std::vector<std::set<size_t>> after(run.size());
        std::vector<size_t> waiting(run.size(), 0);
        for (size_t k = 0; k < run.size(); ++k) {
            const size_t at = run[k];
            const uint32_t words = spirv[at] >> 16;
            std::vector<uint32_t> pending;
            for (size_t w = 3; w < words; w += 2)
                pending.push_back(spirv[at + w]);
            std::set<uint32_t> seen;
            while (!pending.empty() && seen.size() < 4096) {
                const uint32_t value = pending.back();
                pending.pop_back();
                if (!seen.insert(value).second)
                    continue;
                if (const auto phi = position.find(value); phi != position.end()) {
                    if (phi->second != k && after[k].insert(phi->second).second)
                        ++waiting[phi->second];
                    continue;
                }
                const auto def = definitions.find(value);
                if (def == definitions.end() || (spirv[def->second] & 0xFFFFu) == spv::OpPhi)
                    continue;
                const size_t from = def->second;
                for (size_t w = 3; w < (spirv[from] >> 16); ++w)
                    pending.push_back(spirv[from + w]);
            }
        }
        // Each phi once none that must come before it waits; the first such
        // in the run's order first.
        std::vector<size_t> order;
        std::vector<bool> placed(run.size(), false);
        while (order.size() < run.size()) {
            size_t next = run.size();
            for (size_t k = 0; k < run.size() && next == run.size(); ++k)
                if (!placed[k] && waiting[k] == 0)
                    next = k;
            if (next == run.size())
                break; // a cycle
            placed[next] = true;
            order.push_back(next);
            for (size_t later : after[next])
                --waiting[later];
        }
        bool same = true;
        for (size_t k = 0; k < order.size(); ++k)
            same = same && order[k] == k;
        if (order.size() < run.size() || same)
            continue;
        std::vector<uint32_t> words;
        for (size_t k : order)
            words.insert(words.end(), spirv.begin() + std::ptrdiff_t(run[k]),
                spirv.begin() + std::ptrdiff_t(run[k] + (spirv[run[k]] >> 16)));
        std::copy(words.begin(), words.end(), spirv.begin() + std::ptrdiff_t(run.front()));
        ++reordered;
    }
    return reordered;
}

} // namespace d3d11gl
