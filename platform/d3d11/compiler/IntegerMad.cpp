#include "platform/d3d11/compiler/IntegerMad.h"

#include <SPIRV/GLSL.std.450.h>
#include <SPIRV/spirv.hpp>
#include <spirv-tools/libspirv.h>

#include <cstring>
#include <set>

namespace d3d11gl {

namespace {

struct Scan {
    const uint32_t* base = nullptr;
    uint32_t glsl = 0;               // the id of the GLSL.std.450 import
    std::set<uint32_t> integerTypes; // integer scalars and vectors of them
    std::vector<size_t> integerFmas; // word offsets
};

spv_result_t visit(void* user, const spv_parsed_instruction_t* instruction)
{
    Scan& scan = *static_cast<Scan*>(user);
    const uint32_t* w = instruction->words;
    switch (instruction->opcode) {
    case spv::OpExtInstImport:
        if (instruction->num_words >= 3 && std::strcmp(reinterpret_cast<const char*>(w + 2), "GLSL.std.450") == 0)
            scan.glsl = instruction->result_id;
        break;
    case spv::OpTypeInt:
        scan.integerTypes.insert(instruction->result_id);
        break;
    case spv::OpTypeVector:
        if (instruction->num_words >= 4 && scan.integerTypes.count(w[2]))
            scan.integerTypes.insert(instruction->result_id);
        break;
    case spv::OpExtInst:
        if (instruction->num_words == 8 && w[3] == scan.glsl && w[4] == GLSLstd450Fma
            && scan.integerTypes.count(w[1]))
            scan.integerFmas.push_back(size_t(w - scan.base));
        break;
    default:
        break;
    }
    return SPV_SUCCESS;
}

} // namespace

void useIntegerMultiplyAdd(std::vector<uint32_t>& spirv)
{
    constexpr size_t boundAt = 3;
    Scan scan;
    scan.base = spirv.data();
    spv_context context = spvContextCreate(SPV_ENV_OPENGL_4_5);
    spv_result_t parsed = spvBinaryParse(context, &scan, spirv.data(), spirv.size(), nullptr, visit, nullptr);
    spvContextDestroy(context);
    if (parsed != SPV_SUCCESS || scan.integerFmas.empty())
        return;
    // From the last, so that earlier offsets stay; each becomes two instructions
    // of five words (eight before) and takes a new id for the product.
    for (auto at = scan.integerFmas.rbegin(); at != scan.integerFmas.rend(); ++at) {
        const uint32_t type = spirv[*at + 1], result = spirv[*at + 2];
        const uint32_t a = spirv[*at + 5], b = spirv[*at + 6], c = spirv[*at + 7];
        const uint32_t product = spirv[boundAt]++;
        const uint32_t replacement[] = {(5u << 16) | spv::OpIMul, type, product, a, b,
            (5u << 16) | spv::OpIAdd, type, result, product, c};
        spirv.erase(spirv.begin() + long(*at), spirv.begin() + long(*at + 8));
        spirv.insert(spirv.begin() + long(*at), std::begin(replacement), std::end(replacement));
    }
}

} // namespace d3d11gl
