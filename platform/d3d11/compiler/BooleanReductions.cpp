#include "platform/d3d11/compiler/BooleanReductions.h"

#include <SPIRV/spirv.hpp>
#include <spirv-tools/libspirv.h>

#include <set>

namespace d3d11gl {

namespace {

struct Scan {
    const uint32_t* base = nullptr;
    std::set<uint32_t> boolTypes;   // ids of OpTypeBool
    std::set<uint32_t> scalarBools; // ids of values of a scalar bool type
    std::vector<size_t> reductions; // word offsets of OpAll and OpAny
};

spv_result_t visit(void* user, const spv_parsed_instruction_t* instruction)
{
    Scan& scan = *static_cast<Scan*>(user);
    if (instruction->opcode == spv::OpTypeBool)
        scan.boolTypes.insert(instruction->result_id);
    if (instruction->type_id && instruction->result_id && scan.boolTypes.count(instruction->type_id))
        scan.scalarBools.insert(instruction->result_id);
    if ((instruction->opcode == spv::OpAll || instruction->opcode == spv::OpAny) && instruction->num_words == 4)
        scan.reductions.push_back(size_t(instruction->words - scan.base));
    return SPV_SUCCESS;
}

} // namespace

void useScalarAllAndAny(std::vector<uint32_t>& spirv)
{
    Scan scan;
    scan.base = spirv.data();
    spv_context context = spvContextCreate(SPV_ENV_OPENGL_4_5);
    spv_result_t parsed = spvBinaryParse(context, &scan, spirv.data(), spirv.size(), nullptr, visit, nullptr);
    spvContextDestroy(context);
    if (parsed != SPV_SUCCESS)
        return; // not a module to touch: validation will say why
    // The operand is the last of the four words; OpCopyObject has the same shape.
    for (size_t at : scan.reductions)
        if (scan.scalarBools.count(spirv[at + 3]))
            spirv[at] = (4u << 16) | spv::OpCopyObject;
}

} // namespace d3d11gl
