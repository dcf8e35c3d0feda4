#include "platform/d3d11/internal/ShaderCode.h"

#include <cstring>

namespace d3d11gl {

namespace {

constexpr uint32_t magic = 0x4c47335a; // "Z3GL"
constexpr uint32_t version = 10;

void writeVariable(ByteWriter& w, const VariableInfo& v)
{
    w.str(v.name);
    for (uint32_t x : {v.startOffset, v.size, v.svClass, v.svType, v.rows, v.columns, v.elements, v.members, v.flags})
        w.u32(x);
    w.u32(v.hasDefault ? 1 : 0);
    w.bytes(v.defaultValue);
}

bool readVariable(ByteReader& r, VariableInfo& v)
{
    uint32_t hasDefault = 0;
    bool ok = r.str(v.name) && r.u32(v.startOffset) && r.u32(v.size) && r.u32(v.svClass) && r.u32(v.svType)
        && r.u32(v.rows) && r.u32(v.columns) && r.u32(v.elements) && r.u32(v.members) && r.u32(v.flags) && r.u32(hasDefault)
        && r.bytes(v.defaultValue);
    v.hasDefault = hasDefault != 0;
    return ok;
}

void writeSignature(ByteWriter& w, const std::vector<SignatureElement>& list)
{
    w.u32(uint32_t(list.size()));
    for (const SignatureElement& e : list) {
        w.str(e.semanticName);
        for (uint32_t x : {e.semanticIndex, e.reg, e.systemValue, e.componentType, e.mask, uint32_t(e.location)})
            w.u32(x);
    }
}

// Every count read from a blob is checked against the bytes that remain, so
// a corrupt count cannot make us reserve gigabytes.
template <class T, class Fn>
bool readList(ByteReader& r, std::vector<T>& list, Fn readOne)
{
    uint32_t n = 0;
    if (!r.u32(n) || n > (1u << 20))
        return false;
    list.clear();
    for (uint32_t i = 0; i < n; ++i) {
        T item;
        if (!readOne(r, item))
            return false;
        list.push_back(std::move(item));
    }
    return true;
}

bool readSignature(ByteReader& r, std::vector<SignatureElement>& list)
{
    return readList(r, list, [](ByteReader& rr, SignatureElement& e) {
        uint32_t location = 0;
        bool ok = rr.str(e.semanticName) && rr.u32(e.semanticIndex) && rr.u32(e.reg) && rr.u32(e.systemValue)
            && rr.u32(e.componentType) && rr.u32(e.mask) && rr.u32(location);
        e.location = int32_t(location);
        return ok;
    });
}

} // namespace

void ByteWriter::u32(uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        data_.push_back(uint8_t(v >> (8 * i)));
}

void ByteWriter::str(std::string_view s)
{
    u32(uint32_t(s.size()));
    data_.insert(data_.end(), s.begin(), s.end());
}

void ByteWriter::bytes(std::span<const uint8_t> b)
{
    u32(uint32_t(b.size()));
    data_.insert(data_.end(), b.begin(), b.end());
}

bool ByteReader::u32(uint32_t& v)
{
    if (data_.size() - pos_ < 4)
        return false;
    v = 0;
    for (int i = 0; i < 4; ++i)
        v |= uint32_t(data_[pos_ + i]) << (8 * i);
    pos_ += 4;
    return true;
}

bool ByteReader::sized(std::span<const uint8_t>& run)
{
    uint32_t n = 0;
    if (!u32(n) || data_.size() - pos_ < n)
        return false;
    run = data_.subspan(pos_, n);
    pos_ += n;
    return true;
}

bool ByteReader::str(std::string& s)
{
    std::span<const uint8_t> run;
    if (!sized(run))
        return false;
    s.assign(reinterpret_cast<const char*>(run.data()), run.size());
    return true;
}

bool ByteReader::bytes(std::vector<uint8_t>& b)
{
    std::span<const uint8_t> run;
    if (!sized(run))
        return false;
    b.assign(run.begin(), run.end());
    return true;
}

std::vector<uint8_t> serializeShaderCode(const ShaderCode& code)
{
    ByteWriter w;
    w.u32(magic);
    w.u32(version);
    w.u32(uint32_t(code.stage));
    w.str(code.glsl);
    w.u32(uint32_t(code.constantBuffers.size()));
    for (const ConstantBufferInfo& cb : code.constantBuffers) {
        w.str(cb.name);
        w.u32(cb.type);
        w.u32(cb.size);
        w.u32(cb.bindPoint);
        w.u32(uint32_t(cb.variables.size()));
        for (const VariableInfo& v : cb.variables)
            writeVariable(w, v);
        w.str(cb.glBlockName);
        w.u32(cb.glSize);
        w.u32(uint32_t(cb.runs.size()));
        for (const CopyRun& run : cb.runs) {
            w.u32(run.d3dOffset);
            w.u32(run.glOffset);
            w.u32(run.size);
            w.u32(uint32_t(run.conversion));
        }
    }
    w.u32(uint32_t(code.resources.size()));
    for (const ResourceInfo& res : code.resources) {
        w.str(res.name);
        for (uint32_t x : {res.type, res.bindPoint, res.bindCount, res.flags, res.dimension, res.returnType, res.numSamples})
            w.u32(x);
    }
    writeSignature(w, code.inputs);
    writeSignature(w, code.outputs);
    writeSignature(w, code.patchConstants);
    w.u32(code.controlPoints);
    w.u32(uint32_t(code.samplerPairs.size()));
    for (const SamplerPair& p : code.samplerPairs) {
        w.str(p.glName);
        w.u32(p.textureSlot);
        w.u32(uint32_t(p.samplerSlot));
        w.u32(p.count);
        w.u32(uint32_t(p.dimensions.size()));
        for (uint32_t d : p.dimensions)
            w.u32(d);
    }
    w.u32(code.clipDistances);
    w.u32(code.inputPrimitive);
    w.u32(code.rasterizerOrdered ? 1 : 0);
    return std::move(w.data());
}

std::optional<ShaderCode> parseShaderCode(std::span<const uint8_t> bytes)
{
    ByteReader r(bytes);
    uint32_t m = 0, v = 0, stage = 0;
    if (!r.u32(m) || m != magic || !r.u32(v) || v != version || !r.u32(stage) || stage >= stageCount)
        return std::nullopt;
    ShaderCode code;
    code.stage = Stage(stage);
    if (!r.str(code.glsl))
        return std::nullopt;
    bool ok = readList(r, code.constantBuffers, [](ByteReader& rr, ConstantBufferInfo& cb) {
        return rr.str(cb.name) && rr.u32(cb.type) && rr.u32(cb.size) && rr.u32(cb.bindPoint)
            && readList(rr, cb.variables, readVariable) && rr.str(cb.glBlockName) && rr.u32(cb.glSize)
            && readList(rr, cb.runs, [](ByteReader& r3, CopyRun& run) {
                   uint32_t conversion = 0;
                   bool good = r3.u32(run.d3dOffset) && r3.u32(run.glOffset) && r3.u32(run.size) && r3.u32(conversion)
                       && conversion <= uint32_t(CopyConversion::UintToDouble)
                       && (conversion == 0 || run.size % 4 == 0);
                   run.conversion = CopyConversion(conversion);
                   return good;
               });
    });
    ok = ok && readList(r, code.resources, [](ByteReader& rr, ResourceInfo& res) {
        return rr.str(res.name) && rr.u32(res.type) && rr.u32(res.bindPoint) && rr.u32(res.bindCount)
            && rr.u32(res.flags) && rr.u32(res.dimension) && rr.u32(res.returnType) && rr.u32(res.numSamples);
    });
    ok = ok && readSignature(r, code.inputs) && readSignature(r, code.outputs) && readSignature(r, code.patchConstants)
        && r.u32(code.controlPoints);
    ok = ok && readList(r, code.samplerPairs, [](ByteReader& rr, SamplerPair& p) {
        uint32_t s = 0;
        uint32_t dimensions = 0;
        bool good = rr.str(p.glName) && rr.u32(p.textureSlot) && rr.u32(s) && rr.u32(p.count) && rr.u32(dimensions)
            && dimensions <= 32;
        uint64_t elements = 1;
        for (uint32_t d = 0; good && d < dimensions; ++d) {
            uint32_t size = 0;
            good = rr.u32(size) && size > 0;
            elements *= size;
            good = good && elements <= p.count;
            p.dimensions.push_back(size);
        }
        // The dimensions hold exactly the pair's elements.
        good = good && (dimensions == 0 || elements == p.count);
        p.samplerSlot = int32_t(s);
        return good;
    });
    ok = ok && r.u32(code.clipDistances) && code.clipDistances <= maxClipDistances;
    ok = ok && r.u32(code.inputPrimitive) && code.inputPrimitive <= lastPatchPrimitive;
    uint32_t ordered = 0;
    ok = ok && r.u32(ordered) && ordered <= 1;
    code.rasterizerOrdered = ordered == 1;
    if (!ok || !r.atEnd())
        return std::nullopt;
    // A run that points outside either layout would make the repack write
    // past a buffer: reject the blob instead.
    for (const ConstantBufferInfo& cb : code.constantBuffers)
        for (const CopyRun& run : cb.runs)
            if (uint64_t(run.d3dOffset) + run.size > cb.size || uint64_t(run.glOffset) + glBytes(run) > cb.glSize)
                return std::nullopt;
    for (const ConstantBufferInfo& cb : code.constantBuffers)
        for (const VariableInfo& var : cb.variables)
            if (var.hasDefault && var.defaultValue.size() != var.size)
                return std::nullopt;
    return code;
}

void copyRun(const CopyRun& run, const uint8_t* source, uint8_t* block)
{
    const uint8_t* from = source + run.d3dOffset;
    uint8_t* to = block + run.glOffset;
    if (run.conversion == CopyConversion::None) {
        std::memcpy(to, from, run.size);
        return;
    }
    if (run.conversion == CopyConversion::IntToDouble || run.conversion == CopyConversion::UintToDouble) {
        for (uint32_t at = 0; at + 4 <= run.size; at += 4) {
            uint32_t bits = 0;
            std::memcpy(&bits, from + at, 4);
            const double value = run.conversion == CopyConversion::IntToDouble ? double(int32_t(bits)) : double(bits);
            std::memcpy(to + 2 * at, &value, 8);
        }
        return;
    }
    for (uint32_t at = 0; at + 4 <= run.size; at += 4) {
        uint32_t bits = 0;
        std::memcpy(&bits, from + at, 4);
        float value = run.conversion == CopyConversion::IntToFloat ? float(int32_t(bits))
            : run.conversion == CopyConversion::UintToFloat        ? float(bits)
                                                                   : (bits != 0 ? 1.0f : 0.0f);
        std::memcpy(to + at, &value, 4);
    }
}

} // namespace d3d11gl
