#include "zarn/ShaderZARN.h"

#include "zarn/BuffersZARN.h"
#include "zarn/CompileMessages.h"
#include "zarn/GraphicsContextZARN.h"
#include "zarn/ShaderCompileJob.h"
#include "vandril/core/Logger.h"

#include <algorithm>
#include <chrono>

namespace {

// Finds the entry of `name` (by hash; the empty name hashes to 0) or appends
// one, then records that stage `stage` holds it at `position`.
template <class Entry>
void mergeName(std::vector<Entry>& list, const HashedString& name, int64_t stage, uint32_t position) {
    const uint64_t hash = name.hash();
    auto found = std::find_if(list.begin(), list.end(), [hash](const Entry& e) { return e.name.hash() == hash; });
    if (found == list.end()) {
        list.push_back(Entry{});
        list.back().name = name;
        found = list.end() - 1;
    }
    found->stageMask |= uint8_t(1u << stage);
    found->stageIndex[size_t(stage)] = position;
}

// Whether two stages' buffers of one name can share one GPU buffer: a member
// both declare sits at the same place with the same type, and members of
// different names never overlap. Identical declarations (a shared include)
// always can; a per-stage buffer with other members in each stage cannot.
bool layoutsAgree(const ReflectedConstantBuffer& a, const ReflectedConstantBuffer& b) {
    for (const ReflectedConstant& x : a.constants) {
        for (const ReflectedConstant& y : b.constants) {
            if (x.name.hash() == y.name.hash()) {
                if (x.offset != y.offset || x.size != y.size || x.type != y.type ||
                    x.elementCount != y.elementCount || x.variableClass != y.variableClass) {
                    return false;
                }
            } else if (x.offset < y.offset + y.size && y.offset < x.offset + x.size) {
                return false;
            }
        }
    }
    return true;
}

} // namespace

CompiledStages::CompiledStages() {
    for (size_t i = 0; i < records.size(); ++i) {
        records[i].stageIndex = int64_t(i);
    }
}

bool ShaderZARN::compile(ShaderSources sources) {
    reset();
    messages.clear();
    errorCount = 0;
    warningCount = 0;
    infoCount = 0;
    ID3D11Device* device = currentGraphicsContext != nullptr ? currentGraphicsContext->device.get() : nullptr;
    ShaderCompileJob job(device, desc, sources);
    compileTime = std::chrono::duration_cast<std::chrono::nanoseconds>(
                      std::chrono::steady_clock::now().time_since_epoch())
                      .count();
    job.run();
    messages = std::move(job.results.messages);
    errorCount = int32_t(job.results.errors);
    warningCount = int32_t(job.results.warnings);
    infoCount = int32_t(job.results.infos);
    if (errorCount > 0) {
        // A compile ended because a newer one replaced it or the program is
        // quitting says nothing about the shader: it is no error to log.
        if (job.ended) {
            if (consoleLogger) {
                consoleLogger->debug("Shader compilation ended before it finished");
            }
        } else {
            logCompileResult(*this);
        }
        return false;
    }
    stages = std::move(job.stages);
    stageMask = job.compiledMask;
    vertexBytecode = std::move(job.vertexBytecode);
    for (const StageReflection& record : stages.records) {
        mergeStageReflection(record);
    }
    return true;
}

void ShaderZARN::reset() {
    stages = CompiledStages();
    constants.clear();
    textures.clear();
    samplers.clear();
    constantBuffers.clear();
    compileTime = 0;
}

void ShaderZARN::mergeStageReflection(const StageReflection& record) {
    const int64_t s = record.stageIndex;
    if (s < 0 || s >= int64_t(kShaderStageCount)) {
        return;
    }
    if (record.globalBlockSize != 0) {
        for (size_t k = 0; k < record.globalConstants.size(); ++k) {
            mergeName(constants, record.globalConstants[k].name, s, uint32_t(k));
        }
    }
    for (size_t k = 0; k < record.textures.size(); ++k) {
        mergeName(textures, record.textures[k].name, s, uint32_t(k));
    }
    for (size_t k = 0; k < record.samplers.size(); ++k) {
        mergeName(samplers, record.samplers[k].name, s, uint32_t(k));
    }
    for (size_t k = 0; k < record.constantBuffers.size(); ++k) {
        mergeConstantBuffer(record.constantBuffers[k], s, uint32_t(k));
    }
}

void ShaderZARN::mergeConstantBuffer(const ReflectedConstantBuffer& buffer, int64_t stage, uint32_t position) {
    const uint64_t hash = buffer.name.hash();
    // The first entry of the name whose stages' layouts all agree with this one.
    const auto agrees = [&](const MergedBinding& entry) {
        if (entry.name.hash() != hash || (entry.stageMask & (1u << stage)) != 0) {
            return false;
        }
        for (size_t other = 0; other < kShaderStageCount; ++other) {
            if ((entry.stageMask & (1u << other)) != 0 &&
                !layoutsAgree(stages.records[other].constantBuffers.at(entry.stageIndex[other]), buffer)) {
                return false;
            }
        }
        return true;
    };
    auto found = std::find_if(constantBuffers.begin(), constantBuffers.end(), agrees);
    if (found == constantBuffers.end()) {
        constantBuffers.push_back(MergedBinding{});
        constantBuffers.back().name = buffer.name;
        found = constantBuffers.end() - 1;
    }
    found->stageMask |= uint8_t(1u << stage);
    found->stageIndex[size_t(stage)] = position;
}

bool ShaderZARN::createStageConstantBuffers() {
    for (StageReflection& record : stages.records) {
        if (record.globalBlockSize == 0) {
            continue;
        }
        // The block's register travels in the description's last field.
        record.globalBuffer = std::make_shared<ConstantBufferZARN>(
            ConstantBufferDesc{{}, {}, record.globalBlockSize, record.globalBlockSlot});
    }
    return true;
}

bool ShaderZARN::isValid() const {
    return stages.vertex || stages.hull || stages.domain || stages.geometry || stages.pixel;
}

std::shared_ptr<ShaderZARN> makeShaderZARN(ShaderDesc desc) { return std::make_shared<ShaderZARN>(std::move(desc)); }
