#include "platform/d3d11/compiler/GlslBackEnd.h"

#include "platform/d3d11/compiler/ClipDistanceInputs.h"
#include "platform/d3d11/compiler/PackedStructuredBuffers.h"
#include "platform/d3d11/compiler/PhiOrder.h"
#include "platform/d3d11/compiler/ResourceReflection.h"
#include "platform/d3d11/compiler/ResourceUndefs.h"
#include "platform/d3d11/compiler/SwitchSplitting.h"
#include "platform/d3d11/compiler/SamplerArrays.h"
#include "platform/d3d11/compiler/SamplerSelection.h"
#include "platform/d3d11/compiler/StandInNames.h"
#include "platform/d3d11/compiler/StructSemantics.h"
#include "platform/d3d11/compiler/StringHelpers.h"

#include "platform/d3d11/d3dcommon.h"

#include <spirv_cross/spirv_glsl.hpp>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <type_traits>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_set>

namespace d3d11gl {

namespace {

using spirv_cross::SPIRType;

// A refusal about one of the module's resources, which the front end says
// where the program reads it.
struct ResourceError : std::runtime_error {
    ResourceError(std::string name, const std::string& message) : std::runtime_error(message), resource(std::move(name)) {}
    std::string resource;
};

// A refusal about a declaration that the front end says at its place: a
// placement in a constant buffer (`Placement`: the variable's name), an
// input or output of the entry point (`Signature`: the module's variable).
struct DeclarationError : std::runtime_error {
    enum class Kind { Placement, Signature };
    DeclarationError(Kind k, std::string name, const std::string& message)
        : std::runtime_error(message), kind(k), declaration(std::move(name))
    {
    }
    Kind kind;
    std::string declaration;
};

uint32_t componentBytes(const SPIRType& t)
{
    switch (t.basetype) {
    case SPIRType::Double:
    case SPIRType::Int64:
    case SPIRType::UInt64:
        return 8;
    case SPIRType::Half:
    case SPIRType::Short:
    case SPIRType::UShort:
        return 2;
    default:
        return 4;
    }
}

uint32_t roundUp16(uint32_t v) { return (v + 15u) & ~15u; }

// Bytes from one column (one row for row_major) of a matrix to the next: a
// register, or for doubles a register pair even when two doubles would fit
// into one, as the engine's reflected values and constant upload lay them out.
uint32_t matrixVectorStride(uint32_t width, uint32_t componentBytes)
{
    return componentBytes == 8 ? 32u : roundUp16(width * componentBytes);
}

// Bytes from one array element to the next: whole registers; a matrix takes
// one column (row) stride per column (row), a register pair each for doubles.
uint32_t elementStride(const SPIRType& t, bool rowMajorSpirv, uint32_t elementSize, uint32_t componentBytes)
{
    if (t.columns <= 1 || t.basetype == SPIRType::Struct)
        return roundUp16(elementSize);
    uint32_t vectors = rowMajorSpirv ? t.vecsize : t.columns;
    uint32_t width = rowMajorSpirv ? t.columns : t.vecsize;
    return vectors * matrixVectorStride(width, componentBytes);
}

// Where OpenGL places the members of structures inside a uniform block and
// the elements of arrays in it, where the SPIR-V decorations say otherwise
// (see Std140Layout): by structure type and member, and by array type.
struct GlPlaces {
    std::map<std::pair<uint32_t, uint32_t>, uint32_t> memberOffsets;
    std::map<uint32_t, uint32_t> arrayStrides;

    uint32_t memberOffset(const spirv_cross::Compiler& compiler, const SPIRType& t, uint32_t i) const
    {
        auto found = memberOffsets.find({t.self, i});
        return found == memberOffsets.end() ? compiler.type_struct_member_offset(t, i) : found->second;
    }

    // Bytes between consecutive elements of the innermost dimension of an
    // array type (0 for no array).
    uint32_t innermostArrayStride(const spirv_cross::Compiler& compiler, uint32_t typeId) const
    {
        const SPIRType* t = &compiler.get_type(typeId);
        if (t->array.empty())
            return 0;
        while (t->array.size() > 1) {
            typeId = t->parent_type;
            t = &compiler.get_type(typeId);
        }
        auto found = arrayStrides.find(typeId);
        return found == arrayStrides.end() ? compiler.get_decoration(typeId, spv::DecorationArrayStride)
                                           : found->second;
    }
};

// Gives a uniform block and the structures inside it std140 offsets and
// strides. glslang decorates a constant buffer with offsets after HLSL's own
// packing (a float3 at byte 20, a float2 at byte 4), which GLSL cannot declare;
// OpenGL reads the block in std140 instead, and the device copies each value
// from its Direct3D offset to its std140 one (the Packer's runs).
//
// Double matrices (the stand-ins of integer matrices) are laid out in two
// ways: OpenGL (Mesa 22.3) stores a matrix of two-row columns (or rows) at
// 16 bytes a column, aligned to 16, as std140 says, where SPIRV-Cross
// (2021.01) reckons 32 bytes a column, aligned to 32, and declares no block
// whose decorations differ from its reckoning where it can write no offsets
// (inside structures, array strides). So the decorations there are
// SPIRV-Cross's, and OpenGL's own places go into `places`, which the copy
// runs follow. The block's own members carry their offsets written out,
// which OpenGL takes as they are: each is aligned for both.
class Std140Layout {
public:
    Std140Layout(spirv_cross::Compiler& compiler, GlPlaces& places) : compiler_(compiler), places_(places) {}

    struct Extent {
        uint32_t size = 0;
        uint32_t align = 0;
    };
    // OpenGL's extent of a value, and SPIRV-Cross's reckoning of it.
    struct Extents {
        Extent gl;
        Extent declared;
    };

    // Lays out the block `t`, with every member's offset written out where
    // OpenGL and SPIRV-Cross would place a member differently.
    void block(const SPIRType& t)
    {
        uint32_t cursor = 0;
        uint32_t pad = 1; // SPIRV-Cross aligns a member after a structure to the structure's alignment.
        std::vector<Extents> extents;
        std::vector<uint32_t> offsets;
        for (uint32_t i = 0; i < t.member_types.size(); ++i) {
            const SPIRType& mt = compiler_.get_type(t.member_types[i]);
            const Extents e = member(t, i);
            cursor = roundUp(cursor, std::max({e.gl.align, e.declared.align, pad}));
            offsets.push_back(cursor);
            extents.push_back(e);
            cursor += e.gl.size;
            pad = mt.basetype == SPIRType::Struct ? e.declared.align : 1;
        }
        // Where OpenGL's own offsets differ from these, SPIRV-Cross must write
        // them out: it does so only where its own reckoning differs too.
        uint32_t gl = 0, declared = 0;
        bool glNatural = true, declaredNatural = true;
        for (size_t i = 0; i < offsets.size(); ++i) {
            gl = roundUp(gl, extents[i].gl.align);
            declared = roundUp(declared, extents[i].declared.align);
            glNatural = glNatural && gl == offsets[i];
            declaredNatural = declaredNatural && declared == offsets[i];
            gl += extents[i].gl.size;
            declared += extents[i].declared.size;
        }
        if (!glNatural && declaredNatural && !offsets.empty())
            offsets.back() += 32;
        for (uint32_t i = 0; i < offsets.size(); ++i)
            compiler_.set_member_decoration(t.self, i, spv::DecorationOffset, offsets[i]);
    }

private:
    static uint32_t roundUp(uint32_t v, uint32_t a) { return a == 0 ? v : (v + a - 1) / a * a; }

    static uint32_t vectorAlign(uint32_t width, uint32_t bytes) { return (width == 1 ? 1u : width == 2 ? 2u : 4u) * bytes; }

    // Member i of structure `t`, its matrix stride set.
    Extents member(const SPIRType& t, uint32_t i)
    {
        const uint32_t memberId = t.member_types[i];
        const SPIRType& mt = compiler_.get_type(memberId);
        const bool rowMajor = compiler_.has_member_decoration(t.self, i, spv::DecorationRowMajor);
        if (mt.columns > 1)
            compiler_.set_member_decoration(t.self, i, spv::DecorationMatrixStride, vectorStride(mt, rowMajor));
        return value(memberId, mt, rowMajor);
    }

    // A structure inside the block: its members at SPIRV-Cross's offsets,
    // OpenGL's kept in `places`.
    Extents structure(const SPIRType& t)
    {
        Extents out;
        out.gl = {0, 16};
        out.declared = {0, 16};
        for (uint32_t i = 0; i < t.member_types.size(); ++i) {
            const Extents e = member(t, i);
            out.gl.size = roundUp(out.gl.size, e.gl.align);
            out.declared.size = roundUp(out.declared.size, e.declared.align);
            compiler_.set_member_decoration(t.self, i, spv::DecorationOffset, out.declared.size);
            places_.memberOffsets[{t.self, i}] = out.gl.size;
            out.gl.size += e.gl.size;
            out.declared.size += e.declared.size;
            out.gl.align = std::max(out.gl.align, e.gl.align);
            out.declared.align = std::max(out.declared.align, e.declared.align);
        }
        out.gl.size = roundUp(out.gl.size, out.gl.align);
        out.declared.size = roundUp(out.declared.size, out.declared.align);
        return out;
    }

    // A matrix is stored as an array of its storage vectors: columns, or the
    // SPIR-V rows of a RowMajor one.
    static uint32_t vectorStride(const SPIRType& t, bool rowMajor)
    {
        uint32_t width = rowMajor ? t.columns : t.vecsize;
        return roundUp(vectorAlign(width, componentBytes(t)), 16);
    }

    // One value without its array dimensions.
    Extents element(const SPIRType& t, bool rowMajor)
    {
        if (t.basetype == SPIRType::Struct)
            return structure(compiler_.get_type(t.self));
        if (t.columns > 1) {
            const uint32_t stride = vectorStride(t, rowMajor);
            const uint32_t vectors = rowMajor ? t.vecsize : t.columns;
            // SPIRV-Cross pads each storage vector to four elements.
            const uint32_t padded = 4 * componentBytes(t);
            return {{vectors * stride, stride}, {vectors * padded, padded}};
        }
        const Extent e{t.vecsize * componentBytes(t), vectorAlign(t.vecsize, componentBytes(t))};
        return {e, e};
    }

    // A value with its array dimensions; sets the stride of each array type,
    // innermost first, so that a flattened index steps by the innermost stride.
    Extents value(uint32_t typeId, const SPIRType& t, bool rowMajor)
    {
        if (t.array.empty())
            return element(t, rowMajor);
        const SPIRType& inner = compiler_.get_type(t.parent_type);
        const Extents e = value(t.parent_type, inner, rowMajor);
        const uint32_t gl = inner.array.empty() ? roundUp(e.gl.size, roundUp(e.gl.align, 16)) : e.gl.size;
        const uint32_t declared
            = inner.array.empty() ? roundUp(e.declared.size, std::max(e.declared.align, 16u)) : e.declared.size;
        compiler_.set_decoration(typeId, spv::DecorationArrayStride, declared);
        places_.arrayStrides[typeId] = gl;
        const uint32_t count = std::max(t.array.back(), 1u);
        return {{gl * count, roundUp(e.gl.align, 16)}, {declared * count, std::max(e.declared.align, 16u)}};
    }

    spirv_cross::Compiler& compiler_;
    GlPlaces& places_;
};

// The conversion a value of SPIR-V type `t` declared as `declared` needs: an
// integer matrix is a double matrix in SPIR-V, a boolean matrix a float
// matrix (see the front end's stand-ins), while the buffer holds their 32-bit
// integers or booleans. A double holds every 32-bit integer exactly.
CopyConversion standInConversion(const SPIRType& t, D3D_SHADER_VARIABLE_TYPE declared)
{
    switch (declared) {
    case D3D_SVT_INT:
    case D3D_SVT_MIN16INT:
    case D3D_SVT_MIN12INT:
        return t.basetype == SPIRType::Double ? CopyConversion::IntToDouble : CopyConversion::None;
    case D3D_SVT_UINT:
    case D3D_SVT_MIN16UINT:
        return t.basetype == SPIRType::Double ? CopyConversion::UintToDouble : CopyConversion::None;
    case D3D_SVT_BOOL:
        return t.basetype == SPIRType::Float ? CopyConversion::BoolToFloat : CopyConversion::None;
    default:
        return CopyConversion::None;
    }
}

// Bytes of one element in Direct3D's layout: an integer matrix's double
// stand-in holds 32-bit integers there.
uint32_t d3dComponentBytes(const SPIRType& t, CopyConversion conversion)
{
    return conversion == CopyConversion::IntToDouble || conversion == CopyConversion::UintToDouble ? 4
                                                                                                   : componentBytes(t);
}

D3D_SHADER_VARIABLE_TYPE svTypeFor(const SPIRType& t, const std::string& declared)
{
    std::string d = declared;
    auto starts = [&](const char* p) { return d.rfind(p, 0) == 0; };
    if (t.basetype == SPIRType::Struct)
        return D3D_SVT_VOID;
    if (starts("bool"))
        return D3D_SVT_BOOL;
    // Integer matrices are compiled as float matrices of the same layout.
    if (starts("int"))
        return D3D_SVT_INT;
    if (starts("uint") || starts("dword"))
        return D3D_SVT_UINT;
    if (starts("min16float"))
        return D3D_SVT_MIN16FLOAT;
    if (starts("min10float"))
        return D3D_SVT_MIN10FLOAT;
    if (starts("min16int"))
        return D3D_SVT_MIN16INT;
    if (starts("min12int"))
        return D3D_SVT_MIN12INT;
    if (starts("min16uint"))
        return D3D_SVT_MIN16UINT;
    switch (t.basetype) {
    case SPIRType::Boolean:
        return D3D_SVT_BOOL;
    case SPIRType::Int:
        return D3D_SVT_INT;
    case SPIRType::UInt:
        return D3D_SVT_UINT;
    case SPIRType::Double:
        return D3D_SVT_DOUBLE;
    default:
        return D3D_SVT_FLOAT;
    }
}

bool declaredMatrixShape(const std::string& declared, uint32_t& rows, uint32_t& columns);

// A matrix of one row or one column is compiled as a vector (or scalar) of
// its elements. Declared `declared` (row_major when `rowMajor`), the
// registers it takes in Direct3D's layout, starting at a register as every
// matrix does: the columns of a single column_major row and the rows of a
// single row_major column take one element each; the others are one
// register. 0 for a value that is no such matrix.
uint32_t spreadRegisters(const SPIRType& t, const std::string& declared, bool rowMajor)
{
    uint32_t rows = 0, columns = 0;
    if (t.columns > 1 || t.basetype == SPIRType::Struct || !declaredMatrixShape(declared, rows, columns))
        return 0;
    if ((rows != 1 && columns != 1) || rows * columns != t.vecsize)
        return 0;
    return rowMajor ? rows : columns;
}

// Where one value lands in both layouts, walked in parallel.
struct Packer {
    const spirv_cross::Compiler& compiler;
    // Declared member types of the structures, for their integer matrices.
    const std::map<std::string, std::map<std::string, std::string>>& structMembers;
    // Their members whose matrices are row_major.
    const std::map<std::string, std::set<std::string>>& rowMajorMembers;
    // The members of the structures in declaration order, and those declared as arrays.
    const std::map<std::string, std::vector<std::string>>& memberOrder;
    const std::map<std::string, std::map<std::string, uint32_t>>& arrayMembers;
    // Where OpenGL places what the decorations do not say.
    const GlPlaces& places;
    std::vector<CopyRun> runs;
    // What the runs of the value being placed do to its elements.
    CopyConversion conversion = CopyConversion::None;
    // The value being placed is a vector standing for a matrix of one row
    // or column that takes this many registers (spreadRegisters); 0 for
    // another value.
    uint32_t spread = 0;

    void addRun(uint32_t d3d, uint32_t gl, uint32_t size)
    {
        if (!runs.empty()) {
            CopyRun& last = runs.back();
            if (last.d3dOffset + last.size == d3d && last.glOffset + glBytes(last) == gl && last.conversion == conversion) {
                last.size += size;
                return;
            }
        }
        runs.push_back({d3d, gl, size, conversion});
    }

    // The conversion member i of structure `t`, of SPIR-V type `mt`, needs.
    CopyConversion memberConversion(const SPIRType& t, uint32_t i, const SPIRType& mt) const
    {
        auto structure = structMembers.find(compiler.get_name(t.self));
        if (structure == structMembers.end())
            return CopyConversion::None;
        auto member = structure->second.find(compiler.get_member_name(t.self, i));
        if (member == structure->second.end())
            return CopyConversion::None;
        return standInConversion(mt, svTypeFor(mt, member->second));
    }

    // The registers member i of structure `t` spreads over.
    uint32_t memberSpread(const SPIRType& t, uint32_t i, const SPIRType& mt) const
    {
        const std::string structure = compiler.get_name(t.self);
        auto members = structMembers.find(structure);
        const std::string name = compiler.get_member_name(t.self, i);
        if (members == structMembers.end() || !members->second.count(name))
            return 0;
        auto rows = rowMajorMembers.find(structure);
        bool rowMajor = rows != rowMajorMembers.end() && rows->second.count(name);
        return spreadRegisters(mt, members->second.at(name), rowMajor);
    }

    // The members a structure declares that its SPIR-V type lacks: its
    // objects, left out of a uniform's structure in its buffer (glslang's
    // flattening). They take no place, but an array of objects or a
    // structure of them still starts a register, as any array or structure
    // does: the member after one starts the next register.
    struct ObjectMembers {
        const Packer& packer;
        std::string structure;
        size_t next = 0; // in the declaration order

        // Walks the declared members up to `member` (to the end for an
        // empty name); true when an array or structure was among those left
        // out. A member the declaration does not hold walks none.
        bool passedBefore(const std::string& member)
        {
            auto order = packer.memberOrder.find(structure);
            if (order == packer.memberOrder.end())
                return false;
            const std::vector<std::string>& names = order->second;
            auto upTo = member.empty() ? names.end() : std::find(names.begin() + next, names.end(), member);
            if (!member.empty() && upTo == names.end())
                return false;
            bool aggregate = false;
            for (auto m = names.begin() + next; m != upTo; ++m) {
                auto arrays = packer.arrayMembers.find(structure);
                auto members = packer.structMembers.find(structure);
                aggregate = aggregate || (arrays != packer.arrayMembers.end() && arrays->second.count(*m))
                    || (members != packer.structMembers.end() && members->second.count(*m)
                        && packer.structMembers.count(members->second.at(*m)));
            }
            next = upTo == names.end() ? names.size() : size_t(upTo - names.begin()) + 1;
            return aggregate;
        }
    };

    // Size of one element of `t` (arrays stripped) in Direct3D layout; fills
    // runs for an element that starts at d3dBase/glBase.
    uint32_t element(const SPIRType& t, bool rowMajorSpirv, uint32_t matrixStride, uint32_t d3dBase, uint32_t glBase,
        bool record)
    {
        if (t.basetype == SPIRType::Struct) {
            uint32_t cursor = 0;
            uint32_t end = 0;
            ObjectMembers objects{*this, compiler.get_name(t.self)};
            for (uint32_t i = 0; i < t.member_types.size(); ++i) {
                if (objects.passedBefore(compiler.get_member_name(t.self, i)))
                    cursor = end = roundUp16(cursor);
                const SPIRType& mt = compiler.get_type(t.member_types[i]);
                uint32_t glOff = places.memberOffset(compiler, t, i);
                bool rowMajor = compiler.has_member_decoration(t.self, i, spv::DecorationRowMajor);
                uint32_t ms = mt.columns > 1 ? compiler.type_struct_member_matrix_stride(t, i) : 0;
                uint32_t as = places.innermostArrayStride(compiler, t.member_types[i]);
                uint32_t start = 0;
                const CopyConversion outer = conversion;
                conversion = memberConversion(t, i, mt);
                spread = memberSpread(t, i, mt);
                uint32_t size = value(mt, rowMajor, ms, as, cursor, start, d3dBase, glBase + glOff, record);
                conversion = outer;
                spread = 0;
                end = start + size;
                // A structure starts a new register (`value`) and ends with
                // its last member, as an array ends with its last element:
                // the value after one packs into its last register where it
                // fits, as after any other value.
                cursor = end;
            }
            if (objects.passedBefore({}))
                end = roundUp16(end);
            // No padding after the last member: the size ends with its last byte.
            return end;
        }
        uint32_t cb = d3dComponentBytes(t, conversion);
        if (t.columns > 1) {
            // SPIR-V RowMajor: storage vectors are the SPIR-V rows (vecsize of
            // them, each `columns` wide); otherwise the columns.
            uint32_t vectors = rowMajorSpirv ? t.vecsize : t.columns;
            uint32_t width = rowMajorSpirv ? t.columns : t.vecsize;
            uint32_t vectorStride = matrixVectorStride(width, cb);
            for (uint32_t v = 0; v < vectors && record; ++v)
                addRun(d3dBase + v * vectorStride, glBase + v * matrixStride, width * cb);
            return (vectors - 1) * vectorStride + width * cb;
        }
        if (spread > 1) {
            // One element at the start of each register.
            for (uint32_t k = 0; k < spread && record; ++k)
                addRun(d3dBase + k * 16, glBase + k * cb, cb);
            return (spread - 1) * 16 + cb;
        }
        if (record)
            addRun(d3dBase, glBase, t.vecsize * cb);
        return t.vecsize * cb;
    }

    // Places a value (maybe an array) at the Direct3D cursor; returns its size
    // and its start in `start`.
    uint32_t value(const SPIRType& t, bool rowMajor, uint32_t matrixStride, uint32_t arrayStride, uint32_t cursor,
        uint32_t& start, uint32_t d3dBase, uint32_t glBase, bool record)
    {
        uint32_t count = 1;
        for (uint32_t dim : t.array)
            count *= std::max(dim, 1u);
        bool aggregate = !t.array.empty() || t.columns > 1 || t.basetype == SPIRType::Struct || spread > 0;
        uint32_t elemSize = element(t, rowMajor, matrixStride, 0, 0, false);
        if (aggregate || (cursor % 16) + elemSize > 16)
            cursor = roundUp16(cursor);
        start = cursor;
        uint32_t stride = elementStride(t, rowMajor, elemSize, d3dComponentBytes(t, conversion));
        for (uint32_t i = 0; i < count && record; ++i)
            element(t, rowMajor, matrixStride, d3dBase + start + i * stride, glBase + i * arrayStride, true);
        return (count - 1) * stride + elemSize;
    }
};

uint32_t typeCount(const SPIRType& t)
{
    uint32_t count = 1;
    for (uint32_t dim : t.array)
        count *= std::max(dim, 1u);
    return count;
}

// "float4x1" -> 4 rows, 1 column; false for a name that is no matrix type.
bool declaredMatrixShape(const std::string& declared, uint32_t& rows, uint32_t& columns)
{
    size_t n = declared.size();
    if (n < 4 || declared[n - 2] != 'x')
        return false;
    char r = declared[n - 3], c = declared[n - 1];
    if (r < '1' || r > '4' || c < '1' || c > '4')
        return false;
    rows = uint32_t(r - '0');
    columns = uint32_t(c - '0');
    return true;
}

// "float1", "uint1", "min16float1": a vector of one component, which is
// compiled as its scalar.
bool declaredOneComponentVector(const std::string& declared)
{
    static const std::set<std::string> scalars = {"float", "half", "double", "int", "uint", "bool",
        "min16float", "min10float", "min16int", "min12int", "min16uint"};
    return declared.size() > 1 && declared.back() == '1'
        && scalars.count(declared.substr(0, declared.size() - 1)) != 0;
}

// Default bytes in Direct3D layout from the flattened initializer values
// (arrays element by element, matrices row by row as HLSL writes them); a
// vector standing for a matrix that takes `spread` registers
// (spreadRegisters) has an element at the start of each.
std::vector<uint8_t> defaultBytes(const SPIRType& t, bool rowMajorSpirv, D3D_SHADER_VARIABLE_TYPE svType,
    const std::vector<double>& values, uint32_t size, uint32_t spread)
{
    std::vector<uint8_t> out(size, 0);
    uint32_t rows = t.columns > 1 ? t.columns : 1;   // HLSL rows
    uint32_t cols = t.vecsize;                       // HLSL columns (or vector width)
    uint32_t perElement = rows * cols;
    uint32_t count = typeCount(t);
    uint32_t cb = d3dComponentBytes(t, standInConversion(t, svType));
    bool hlslColumnMajor = t.columns > 1 && rowMajorSpirv;
    uint32_t vectorWidth = t.columns > 1 ? (hlslColumnMajor ? rows : cols) : cols;
    uint32_t vectorStride = t.columns > 1 ? matrixVectorStride(vectorWidth, cb) : roundUp16(vectorWidth * cb);
    uint32_t vectors = t.columns > 1 ? (hlslColumnMajor ? cols : rows) : 1;
    const bool spreadOut = t.columns <= 1 && spread > 1;
    if (spreadOut) {
        vectorWidth = 1;
        vectorStride = 16;
        vectors = spread;
    }
    uint32_t elemSize = (vectors - 1) * vectorStride + vectorWidth * cb;
    uint32_t stride = t.columns > 1 || spreadOut ? vectors * vectorStride : roundUp16(elemSize);
    for (uint32_t e = 0; e < count; ++e) {
        for (uint32_t r = 0; r < rows; ++r) {
            for (uint32_t c = 0; c < cols; ++c) {
                size_t flat = size_t(e) * perElement + r * cols + c;
                double v = values.size() == 1 ? values[0] : (flat < values.size() ? values[flat] : 0.0);
                uint32_t vec = t.columns > 1 ? (hlslColumnMajor ? c : r) : (spreadOut ? c : 0);
                uint32_t comp = t.columns > 1 ? (hlslColumnMajor ? r : c) : (spreadOut ? 0 : c);
                size_t at = size_t(e) * stride + vec * vectorStride + comp * cb;
                if (at + cb > out.size())
                    continue;
                if (svType == D3D_SVT_BOOL) {
                    uint32_t b = v != 0.0 ? 1u : 0u;
                    std::memcpy(&out[at], &b, 4);
                } else if (cb == 8) {
                    std::memcpy(&out[at], &v, 8);
                } else if (svType == D3D_SVT_INT) {
                    int32_t i = int32_t(v);
                    std::memcpy(&out[at], &i, 4);
                } else if (svType == D3D_SVT_UINT) {
                    uint32_t u = uint32_t(v);
                    std::memcpy(&out[at], &u, 4);
                } else {
                    float f = float(v);
                    std::memcpy(&out[at], &f, 4);
                }
            }
        }
    }
    return out;
}

// The line of the GLSL that declares a variable: where `declared` (" name;",
// " name[") first stands in it, where that line begins, and where it ends
// (at its newline).
struct DeclarationLine {
    size_t at = 0;
    size_t begin = 0;
    size_t end = 0;
};

// The line that declares `declared`; none when it is not in the GLSL or the
// line before it holds no `qualifier` ("in ", " out ").
std::optional<DeclarationLine> declarationLine(const std::string& glsl, const std::string& declared,
    const char* qualifier)
{
    const size_t at = glsl.find(declared);
    const size_t begin = at == std::string::npos ? at : glsl.rfind('\n', at) + 1;
    const size_t end = at == std::string::npos ? at : glsl.find('\n', at);
    if (end == std::string::npos || glsl.substr(begin, at - begin).find(qualifier) == std::string::npos)
        return std::nullopt;
    return DeclarationLine{at, begin, end};
}

// The type a declaration line gives: its last word before the name.
std::string declaredType(const std::string& glsl, const DeclarationLine& d)
{
    const std::string before = glsl.substr(d.begin, d.at - d.begin);
    return before.substr(before.rfind(' ') + 1);
}

// How the GLSL's main begins; SPIRV-Cross writes it so.
constexpr std::string_view mainStart = "void main()\n{\n";

// Where the GLSL's main begins; throws an internal error naming what main
// was looked for to do ("read the vertex inputs in") when it has none.
size_t mainFunction(const std::string& glsl, const char* task)
{
    const size_t at = glsl.find(mainStart);
    if (at == std::string::npos)
        throw std::runtime_error(std::string("internal error: no main function to ") + task);
    return at;
}

class Translator {
public:
    Translator(std::vector<uint32_t> spirv, std::vector<uint32_t> declared, Stage stage, const SourceFacts& facts)
        : glsl_(spirv), spirv_(std::move(spirv)), declared_(std::move(declared)), stage_(stage), facts_(facts)
    {
    }

    BackEndResult run()
    {
        BackEndResult result;
        code_.stage = stage_;
        prefix_ = "S" + std::to_string(uint32_t(stage_)) + "_";
        spirv_cross::ShaderResources res = glsl_.get_shader_resources();
        memberSemantics_ = structureMemberSemantics(declared_, facts_);
        signatures(res);
        constantBuffers(res);
        resources(res);
        combinedSamplers();
        spirv_cross::CompilerGLSL::Options options;
        options.version = 450;
        options.es = false;
        options.separate_shader_objects = false;
        options.enable_420pack_extension = false;
        // SV_InstanceID counts from 0 whatever the start instance, as gl_InstanceID does.
        options.vertex.support_nonzero_base_instance = false;
        glsl_.set_common_options(options);
        layerExtensions(res);
        clipDistances(res);
        inputPrimitive();
        outputControlPoints();
        std::vector<std::pair<std::string, uint32_t>> samplerArrays;
        for (const SamplerPair& pair : code_.samplerPairs)
            samplerArrays.emplace_back(pair.glName, pair.count);
        code_.glsl = withRowMajorInputsNamed(withSwitchesSplit(withoutUnreadResourceUndefs(withConstantSamplerIndices(
            withInputAliases(withCoverageMask(withTargetOutputs(
                withRegisterInputs(withDistanceOutputsWritten(withDistanceInputsFromGlIn(glsl_.compile())))))),
            samplerArrays))));
        // Reflection names what the program wrote, not the stand-ins of
        // names glslang takes for keywords.
        for (ConstantBufferInfo& cb : code_.constantBuffers) {
            cb.name = programSpelling(cb.name);
            for (VariableInfo& v : cb.variables)
                v.name = programSpelling(v.name);
        }
        for (ResourceInfo& r : code_.resources)
            r.name = programSpelling(r.name);
        result.ok = true;
        result.code = std::move(code_);
        return result;
    }

private:
    // An input or output of clip or cull distances under the semantic the
    // source rewrite gave it (see ClipDistanceInputs.h): an output of a
    // vertex, geometry or domain stage, an input of a geometry or pixel stage.
    struct DistanceInput {
        std::string name;     // of the variable in the GLSL
        bool cull = false;
        // Of each element (one where the variable is no array), its first
        // element of gl_ClipDistance (gl_CullDistance).
        std::vector<uint32_t> offsets;
        bool array = false;   // the variable is an array of offsets.size() (within its vertices)
        uint32_t components = 1;
        uint32_t vertices = 0; // of a geometry stage's input; 0 for any other
    };

    // 1 for clip distances, 2 for cull distances, 0 for other semantics:
    // `up` is the upper-cased semantic with its index.
    static int distanceKind(const std::string& up)
    {
        auto starts = [&](const char* prefix) {
            size_t n = std::strlen(prefix);
            return up.size() > n && up.compare(0, n, prefix) == 0
                && up.find_first_not_of("0123456789", n) == std::string::npos;
        };
        return starts(clipDistanceInputSemantic) ? 1 : starts(cullDistanceInputSemantic) ? 2 : 0;
    }

    static uint32_t semanticIndex(const std::string& up)
    {
        size_t digits = up.find_last_not_of("0123456789") + 1;
        return digits < up.size() ? uint32_t(std::strtoul(up.c_str() + digits, nullptr, 10)) : 0;
    }

    // How many elements an input or output of distances has: those of its
    // array, within a geometry stage's vertices; 0 for an array of more
    // than one dimension.
    uint32_t distanceElements(const spirv_cross::Compiler& c, uint32_t id, bool isInput) const
    {
        const SPIRType& t = c.get_type_from_variable(id);
        size_t dims = t.array.size();
        if (dims > 0 && perVertexArray(c, id, isInput))
            --dims;
        return dims == 0 ? 1 : dims == 1 ? std::max(t.array[0], 1u) : 0;
    }

    // Where Direct3D puts the distances of the stage's inputs (outputs): the
    // components each semantic index of a kind declares (the elements of an
    // array at consecutive indices), one after the other in the order of
    // the indices, of both kinds together at most 8. The stage that writes
    // them lays them out alike from the same semantics.
    struct DistanceLayout {
        std::map<std::pair<int, uint32_t>, uint32_t> offsets; // (kind, semantic index) -> first component
        uint32_t count[3] = {0, 0, 0};                         // components of each kind
    };
    DistanceLayout distanceLayout(bool isInput) const
    {
        std::map<std::pair<int, uint32_t>, uint32_t> widths;
        const spirv_cross::ShaderResources res = declared_.get_shader_resources();
        for (const auto& r : isInput ? res.stage_inputs : res.stage_outputs) {
            const std::string up = upperSemantic(declared_, r.id);
            const int kind = distanceKind(up);
            if (kind == 0)
                continue;
            const uint32_t first = semanticIndex(up) + memberElementOffset(declared_, r.id, isInput);
            const uint32_t width = declared_.get_type(declared_.get_type_from_variable(r.id).self).vecsize;
            for (uint32_t e = 0; e < distanceElements(declared_, r.id, isInput); ++e) {
                uint32_t& known = widths[{kind, first + e}];
                known = std::max(known, width);
            }
        }
        DistanceLayout layout;
        for (const auto& [key, width] : widths) {
            layout.offsets[key] = layout.count[key.first];
            layout.count[key.first] += width;
        }
        return layout;
    }

    // The input or output `id` of distances of semantic `up` made a
    // variable of the stage that the GLSL fills from, or copies into,
    // gl_ClipDistance (gl_CullDistance) at the places distanceLayout gives.
    void linkDistances(uint32_t id, bool isInput, const std::string& up, int kind)
    {
        const DistanceLayout layout = distanceLayout(isInput);
        const uint32_t total = layout.count[1] + layout.count[2];
        if (total > maxClipDistances)
            throw std::runtime_error(std::string("the ") + (isInput ? "inputs" : "outputs")
                + " SV_ClipDistance and SV_CullDistance of the stage take " + std::to_string(total)
                + " components; they may take at most " + std::to_string(maxClipDistances)
                + " together (two registers)");
        const SPIRType& t = glsl_.get_type_from_variable(id);
        const uint32_t elements = distanceElements(glsl_, id, isInput);
        const bool perVertex = isInput && (stage_ == Stage::Geometry || stage_ == Stage::Hull);
        if (elements == 0 || t.vecsize > 4 || t.columns > 1 || (perVertex && t.array.empty()))
            throw std::runtime_error(std::string("the ") + (isInput ? "input" : "output") + " of distances '" + up
                + "' is an array of more than one dimension or a matrix, which is not supported");
        DistanceInput d;
        const uint32_t first = semanticIndex(up) + memberElementOffset(glsl_, id, isInput);
        d.name = std::string(kind == 1 ? "d3dClipDistance" : "d3dCullDistance") + (isInput ? "In" : "Out")
            + std::to_string(first);
        d.cull = kind == 2;
        d.components = t.vecsize;
        d.vertices = perVertex ? t.array.back() : 0;
        d.array = t.array.size() > (perVertex ? 1u : 0u);
        for (uint32_t e = 0; e < elements; ++e) {
            auto offset = layout.offsets.find({kind, first + e});
            if (offset == layout.offsets.end())
                throw std::runtime_error("internal error: no place for the distances '" + up + "'");
            d.offsets.push_back(offset->second);
        }
        glsl_.set_name(id, d.name);
        glsl_.unset_decoration(id, spv::DecorationLocation);
        glsl_.unset_decoration(id, spv::DecorationComponent);
        (isInput ? distanceInputs_ : distanceOutputs_).push_back(std::move(d));
    }

    // The type and array dimensions the GLSL declares a variable of
    // distances with ("vec2", "[3][2]").
    static std::string distanceType(const DistanceInput& d)
    {
        return d.components == 1 ? "float" : "vec" + std::to_string(d.components);
    }
    static std::string distanceDimensions(const DistanceInput& d)
    {
        return (d.vertices ? "[" + std::to_string(d.vertices) + "]" : std::string())
            + (d.array ? "[" + std::to_string(d.offsets.size()) + "]" : std::string());
    }

    // The components of element `element` of `d` as held in `array`
    // ("gl_ClipDistance", "gl_in[i].gl_CullDistance"): "vec2(a[2], a[3])".
    static std::string distanceValue(const DistanceInput& d, size_t element, const std::string& array)
    {
        std::string value = d.components == 1 ? "" : distanceType(d) + "(";
        for (uint32_t c = 0; c < d.components; ++c)
            value += (c ? ", " : "") + array + "[" + std::to_string(d.offsets[element] + c) + "]";
        return d.components == 1 ? value : value + ")";
    }

    // The GLSL with each input of distances a global, filled from
    // gl_ClipDistance (gl_CullDistance; a geometry stage's from those of
    // gl_in[]) when main begins.
    std::string withDistanceInputsFromGlIn(std::string glsl) const
    {
        std::string fill;
        for (const DistanceInput& in : distanceInputs_) {
            // Its declaration ("in float d3dClipDistanceIn0[3];", with any
            // interpolation qualifier) declares a global of the same type.
            const std::string dims = distanceDimensions(in);
            const std::optional<DeclarationLine> d =
                declarationLine(glsl, " " + in.name + (dims.empty() ? ";" : "["), "in ");
            if (!d)
                throw std::runtime_error("internal error: the input of distances '" + in.name + "' is not declared");
            glsl.replace(d->begin, d->end - d->begin, distanceType(in) + " " + in.name + dims + ";");
            const std::string source = std::string(in.vertices ? "gl_in[i]." : "")
                + (in.cull ? "gl_CullDistance" : "gl_ClipDistance");
            std::string each;
            for (size_t e = 0; e < in.offsets.size(); ++e)
                each += std::string(in.vertices ? "        " : "    ") + in.name + (in.vertices ? "[i]" : "")
                    + (in.array ? "[" + std::to_string(e) + "]" : "") + " = " + distanceValue(in, e, source) + ";\n";
            fill += in.vertices
                ? "    for (int i = 0; i < " + std::to_string(in.vertices) + "; ++i)\n    {\n" + each + "    }\n"
                : each;
        }
        if (fill.empty())
            return glsl;
        glsl.insert(mainFunction(glsl, "read the input distances in") + mainStart.size(), fill);
        return glsl;
    }

    // The GLSL with each output of distances a global that is copied into
    // gl_ClipDistance (gl_CullDistance): by a new main after the stage's
    // own, which may return early, has run; a geometry stage's before each
    // vertex it emits.
    std::string withDistanceOutputsWritten(std::string glsl)
    {
        if (distanceOutputs_.empty())
            return glsl;
        uint32_t clips = 0, culls = 0;
        std::string copy;
        for (const DistanceInput& out : distanceOutputs_) {
            const std::string dims = distanceDimensions(out);
            const std::optional<DeclarationLine> d =
                declarationLine(glsl, " " + out.name + (dims.empty() ? ";" : dims + ";"), "out ");
            if (!d)
                throw std::runtime_error("internal error: the output of distances '" + out.name + "' is not declared");
            glsl.replace(d->begin, d->end - d->begin, distanceType(out) + " " + out.name + dims + ";");
            for (size_t e = 0; e < out.offsets.size(); ++e) {
                const std::string element = out.name + (out.array ? "[" + std::to_string(e) + "]" : "");
                for (uint32_t c = 0; c < out.components; ++c)
                    copy += std::string("    ") + (out.cull ? "gl_CullDistance[" : "gl_ClipDistance[")
                        + std::to_string(out.offsets[e] + c) + "] = " + element
                        + (out.components == 1 ? std::string() : std::string(".") + "xyzw"[c]) + ";\n";
                uint32_t& count = out.cull ? culls : clips;
                count = std::max(count, out.offsets[e] + out.components);
            }
        }
        std::string sizes;
        if (clips > 0)
            sizes += "out float gl_ClipDistance[" + std::to_string(clips) + "];\n";
        if (culls > 0)
            sizes += "out float gl_CullDistance[" + std::to_string(culls) + "];\n";
        code_.clipDistances = std::min(clips, maxClipDistances);
        if (stage_ == Stage::Geometry) {
            // Every vertex is emitted from main, into which legalization
            // inlines the stage's functions.
            const size_t main = mainFunction(glsl, "write the output distances in");
            if (glsl.rfind("EmitVertex()", main) != std::string::npos
                || glsl.rfind("EmitStreamVertex(", main) != std::string::npos)
                throw std::runtime_error("internal error: a vertex with distances is emitted outside main");
            const std::string write = "d3dWriteDistances(); ";
            for (const std::string emit : {"EmitVertex()", "EmitStreamVertex("})
                for (size_t at = glsl.find(emit, main); at != std::string::npos;
                     at = glsl.find(emit, at + write.size() + emit.size()))
                    glsl.insert(at, write);
            glsl.insert(main, sizes + "\nvoid d3dWriteDistances()\n{\n" + copy + "}\n\n");
            return glsl;
        }
        glsl.replace(mainFunction(glsl, "write the output distances in"), 11, "void d3dStageMain()");
        glsl += sizes + "\nvoid main()\n{\n    d3dStageMain();\n" + copy + "}\n";
        return glsl;
    }

    // A hull stage of no output control points ([outputcontrolpoints(0)]):
    // OpenGL takes no control point stage of none, so it runs for one, whose
    // output no domain stage reads (a patch of none is refused).
    void outputControlPoints()
    {
        if (stage_ == Stage::Hull && glsl_.get_execution_mode_bitset().get(spv::ExecutionModeOutputVertices)
            && glsl_.get_execution_mode_argument(spv::ExecutionModeOutputVertices) == 0)
            glsl_.set_execution_mode(spv::ExecutionModeOutputVertices, 1);
    }

    // A geometry stage's input primitive, as its execution mode gives it.
    void inputPrimitive()
    {
        if (stage_ != Stage::Geometry)
            return;
        const spirv_cross::Bitset& modes = glsl_.get_execution_mode_bitset();
        code_.inputPrimitive = modes.get(spv::ExecutionModeInputPoints) ? 1
            : modes.get(spv::ExecutionModeInputLines)                    ? 2
            : modes.get(spv::ExecutionModeTriangles)                     ? 3
            : modes.get(spv::ExecutionModeInputLinesAdjacency)           ? 6
            : modes.get(spv::ExecutionModeInputTrianglesAdjacency)       ? 7
                                                                         : 0;
    }

    // How many elements of gl_ClipDistance the stage writes where glslang
    // made the built-in itself; the source rewrite respells every distance
    // semantic it finds (ClipDistanceInputs.h), whose planes
    // withDistanceOutputsWritten counts.
    void clipDistances(const spirv_cross::ShaderResources& res)
    {
        if (stage_ == Stage::Pixel || stage_ == Stage::Hull)
            return;
        for (const auto& b : res.builtin_outputs) {
            if (b.builtin != spv::BuiltInClipDistance)
                continue;
            const SPIRType& t = glsl_.get_type(b.resource.type_id);
            code_.clipDistances = std::min(t.array.empty() ? 1u : std::max(t.array[0], 1u), maxClipDistances);
        }
    }

    // OpenGL takes gl_Layer and gl_ViewportIndex from a vertex or tessellation
    // evaluation stage only through an extension. The GLSL enables whichever
    // the driver that compiles it offers, and fails with a message naming
    // them where it offers none.
    void layerExtensions(const spirv_cross::ShaderResources& res)
    {
        if (stage_ != Stage::Vertex && stage_ != Stage::Domain)
            return;
        bool layer = false, viewport = false;
        for (const auto& b : res.builtin_outputs) {
            layer = layer || b.builtin == spv::BuiltInLayer;
            viewport = viewport || b.builtin == spv::BuiltInViewportIndex;
        }
        if (!layer && !viewport)
            return;
        std::vector<std::string> vendor; // vertex stages only
        if (stage_ == Stage::Vertex && layer)
            vendor.push_back("GL_AMD_vertex_shader_layer");
        if (stage_ == Stage::Vertex && viewport)
            vendor.push_back("GL_AMD_vertex_shader_viewport_index");
        std::string values = layer && viewport ? "SV_RenderTargetArrayIndex and SV_ViewportArrayIndex"
            : layer                              ? "SV_RenderTargetArrayIndex"
                                                 : "SV_ViewportArrayIndex";
        std::string needs = "GL_ARB_shader_viewport_layer_array";
        glsl_.add_header_line("#if defined(GL_ARB_shader_viewport_layer_array)");
        glsl_.add_header_line("#extension GL_ARB_shader_viewport_layer_array : require");
        if (!vendor.empty()) {
            std::string all;
            for (const std::string& e : vendor)
                all += (all.empty() ? "defined(" : " && defined(") + e + ")";
            glsl_.add_header_line("#elif " + all);
            for (const std::string& e : vendor)
                glsl_.add_header_line("#extension " + e + " : require");
            needs += " or " + (vendor.size() == 1 ? vendor[0] : vendor[0] + " with " + vendor[1]);
        }
        glsl_.add_header_line("#else");
        glsl_.add_header_line("#error " + values + " written by a " + (stage_ == Stage::Vertex ? "vertex" : "domain")
            + " stage needs " + needs + ", which this OpenGL driver does not offer");
        glsl_.add_header_line("#endif");
    }

    std::string spelling(const std::string& semanticUpper) const
    {
        auto it = facts_.semanticSpelling.find(semanticUpper);
        return it == facts_.semanticSpelling.end() ? semanticUpper : it->second;
    }

    static D3D_NAME systemValueFor(spv::BuiltIn b)
    {
        switch (b) {
        case spv::BuiltInPosition:
        case spv::BuiltInFragCoord:
            return D3D_NAME_POSITION;
        case spv::BuiltInClipDistance:
            return D3D_NAME_CLIP_DISTANCE;
        case spv::BuiltInCullDistance:
            return D3D_NAME_CULL_DISTANCE;
        case spv::BuiltInLayer:
            return D3D_NAME_RENDER_TARGET_ARRAY_INDEX;
        case spv::BuiltInViewportIndex:
            return D3D_NAME_VIEWPORT_ARRAY_INDEX;
        case spv::BuiltInVertexIndex:
        case spv::BuiltInVertexId:
            return D3D_NAME_VERTEX_ID;
        case spv::BuiltInPrimitiveId:
            return D3D_NAME_PRIMITIVE_ID;
        case spv::BuiltInInstanceIndex:
        case spv::BuiltInInstanceId:
            return D3D_NAME_INSTANCE_ID;
        case spv::BuiltInFrontFacing:
            return D3D_NAME_IS_FRONT_FACE;
        case spv::BuiltInSampleId:
            return D3D_NAME_SAMPLE_INDEX;
        case spv::BuiltInTessLevelOuter:
            return D3D_NAME_FINAL_TRI_EDGE_TESSFACTOR;
        case spv::BuiltInTessLevelInner:
            return D3D_NAME_FINAL_TRI_INSIDE_TESSFACTOR;
        case spv::BuiltInFragDepth:
            return D3D_NAME_DEPTH;
        case spv::BuiltInSampleMask:
            return D3D_NAME_COVERAGE;
        default:
            return D3D_NAME_UNDEFINED;
        }
    }

    // The upper-cased semantic of an interface variable as glslang keeps it
    // (HLSL functionality 1), that of a member of a structure given one
    // semantic as a whole (StructSemantics.h), or the variable's name.
    std::string upperSemantic(const spirv_cross::Compiler& c, uint32_t id) const
    {
        if (auto member = memberSemantics_.find(c.get_name(id)); member != memberSemantics_.end())
            return member->second;
        std::string semantic = c.get_decoration_string(id, spv::DecorationUserSemantic);
        return upper(semantic.empty() ? c.get_name(id) : semantic);
    }

    SignatureElement describe(const spirv_cross::Compiler& c, uint32_t id, bool isInput, D3D_NAME systemValue) const
    {
        SignatureElement e;
        std::string up = upperSemantic(c, id);
        size_t digits = up.size();
        while (digits > 0 && std::isdigit(static_cast<unsigned char>(up[digits - 1])))
            --digits;
        std::string base = up.substr(0, digits);
        e.semanticName = spelling(base);
        // A geometry stage's input or a domain stage's output of distances,
        // under the semantic the source rewrite gave it, reflects as the
        // system value it was.
        if (int kind = distanceKind(up)) {
            e.semanticName = kind == 1 ? "SV_ClipDistance" : "SV_CullDistance";
            systemValue = kind == 1 ? D3D_NAME_CLIP_DISTANCE : D3D_NAME_CULL_DISTANCE;
        }
        e.semanticIndex = digits < up.size() ? uint32_t(std::stoul(up.substr(digits))) : 0;
        if (systemValue == D3D_NAME_UNDEFINED)
            e.semanticIndex += memberElementOffset(c, id, isInput);
        if (systemValue == D3D_NAME_UNDEFINED && base.rfind("SV_", 0) == 0)
            systemValue = base == "SV_TARGET" ? D3D_NAME_TARGET : base == "SV_DEPTH" ? D3D_NAME_DEPTH : D3D_NAME_POSITION;
        // The input assembler generates only the vertex and instance ids; any
        // other vertex input, SV_Position included, is an element that the
        // input layout supplies by that name.
        if (isInput && stage_ == Stage::Vertex && systemValue != D3D_NAME_VERTEX_ID && systemValue != D3D_NAME_INSTANCE_ID)
            systemValue = D3D_NAME_UNDEFINED;
        e.systemValue = systemValue;
        const SPIRType& t = c.get_type(c.get_type_from_variable(id).self);
        // A bool (the front-face built-in) is a register of uint.
        e.componentType = t.basetype == SPIRType::Int                                   ? D3D_REGISTER_COMPONENT_SINT32
            : t.basetype == SPIRType::UInt || t.basetype == SPIRType::Boolean ? D3D_REGISTER_COMPONENT_UINT32
                                                                               : D3D_REGISTER_COMPONENT_FLOAT32;
        e.mask = (1u << std::min(t.vecsize, 4u)) - 1;
        if (c.has_decoration(id, spv::DecorationLocation))
            e.reg = c.get_decoration(id, spv::DecorationLocation);
        if (!isInput && stage_ == Stage::Pixel && base == "SV_TARGET")
            e.reg = e.semanticIndex; // the render target written
        if (isInput && stage_ == Stage::Vertex)
            e.location = int32_t(e.reg);
        return e;
    }

    // Stages link by name: every varying is named after its semantic and
    // loses its location, so that stages compiled apart still agree. An
    // output is "s<stage>_<SEMANTIC>"; an input keeps the placeholder
    // "d3dIn_<SEMANTIC>", which becomes the actual previous stage's prefix
    // when a program is linked (a stage may take an input and give an output
    // of the same semantic).
    void link(uint32_t id, bool isInput)
    {
        if ((isInput && stage_ == Stage::Vertex) || (!isInput && stage_ == Stage::Pixel))
            return;
        std::string up = upperSemantic(glsl_, id);
        if (up.rfind("SV_", 0) == 0)
            return;
        if (int kind = distanceKind(up); kind != 0) {
            const bool written =
                !isInput && (stage_ == Stage::Vertex || stage_ == Stage::Geometry || stage_ == Stage::Domain);
            // A hull stage hands its control points' distances on to the
            // domain stage as any other output (which the domain stage reads
            // as such); it reads those of its input patch from gl_in[].
            const bool read = isInput && (stage_ == Stage::Geometry || stage_ == Stage::Hull || stage_ == Stage::Pixel);
            if (written || read) {
                linkDistances(id, isInput, up, kind);
                return;
            }
        }
        // A semantic without an index is index 0: TEXCOORD is TEXCOORD0.
        if (up.empty() || !std::isdigit(static_cast<unsigned char>(up.back())))
            up += '0';
        if (const uint32_t offset = memberElementOffset(glsl_, id, isInput)) {
            size_t digits = up.size();
            while (digits > 0 && std::isdigit(static_cast<unsigned char>(up[digits - 1])))
                --digits;
            if (up.size() - digits < 9)
                up = up.substr(0, digits) + std::to_string(std::stoul(up.substr(digits)) + offset);
        }
        std::string name = (isInput ? std::string(inputPrefix) : prefix_) + up;
        // The linked stages read a matrix input register by register where
        // the previous stage writes vectors; they need its majority.
        if (isInput && glsl_.get_type(glsl_.get_type_from_variable(id).self).columns > 1
            && registerShape(glsl_, id, true).rowMajor)
            rowMajorInputs_ += " " + name;
        // A second input of the same register (refuseOverlappingSemantics
        // lets only those of its layout through) is a copy of the first.
        if (isInput && !inputNames_.insert(name).second) {
            inputAliases_.emplace_back("d3dInputAlias" + std::to_string(inputAliases_.size()), name);
            name = inputAliases_.back().first;
        }
        glsl_.set_name(id, name);
        glsl_.unset_decoration(id, spv::DecorationLocation);
        glsl_.unset_decoration(id, spv::DecorationComponent);
        // Rendering is one sample per pixel, whose sample lies at its centre:
        // an input interpolated at its sample is one interpolated at the
        // centre. OpenGL (Mesa 22) would not link it to an output the stage
        // before declares without `sample`, as Direct3D's stages never do.
        if (isInput && stage_ == Stage::Pixel)
            glsl_.unset_decoration(id, spv::DecorationSample);
    }

    bool isPatch(const spirv_cross::Compiler& c, uint32_t id) const { return c.has_decoration(id, spv::DecorationPatch); }

    // glslang makes each element of an array member of a structure
    // ("apl.tex[1]") a variable of the array's semantic: the element takes
    // the registers after the previous elements' (one each, or one per
    // column of a matrix). The semantic index it adds; 0 for any other
    // variable.
    uint32_t memberElementOffset(const spirv_cross::Compiler& c, uint32_t id, bool isInput) const
    {
        const std::string original = c.get_name(id);
        const size_t open = original.rfind('[');
        if (open == std::string::npos || original.back() != ']' || original.find('.') == std::string::npos
            || open + 2 >= original.size() || original.size() - open > 10
            || original.find_first_not_of("0123456789", open + 1) != original.size() - 1)
            return 0;
        const uint32_t element = uint32_t(std::stoul(original.substr(open + 1)));
        return element * registerShape(c, id, isInput).registers;
    }

    // How Direct3D lays a stage input or output over registers: a vector
    // takes one; a matrix one per column, or one per row when it is
    // row_major, each as wide as the matrix is tall (wide); an array that
    // many per element. `hlslRows`/`hlslColumns` are 0 for no matrix.
    struct RegisterShape {
        uint32_t registers = 1;
        uint32_t width = 4;
        uint32_t elements = 1;
        uint32_t hlslRows = 0;
        uint32_t hlslColumns = 0;
        bool rowMajor = false;
    };

    // The type name and packing the program declares the entry point's
    // input or output `name` with (glslang's name: "m", "i.world",
    // "@entryPointOutput.colour"; members of structures in any depth); false
    // when the declaration is not found.
    bool declarationOf(std::string name, std::string& typeName, bool& rowMajor) const
    {
        auto entries = declared_.get_entry_points_and_stages();
        if (entries.empty())
            return false;
        auto declarations = facts_.semantics.find(entries.front().name);
        if (declarations == facts_.semantics.end())
            return false;
        for (size_t open; (open = name.find('[')) != std::string::npos;) {
            size_t close = name.find(']', open);
            name.erase(open, close == std::string::npos ? std::string::npos : close - open + 1);
        }
        size_t dot = name.find('.');
        std::string root = name.substr(0, dot);
        bool found = false;
        for (const std::vector<DeclaredSemantic>& declaration : declarations->second) {
            for (size_t k = 0; k < declaration.size() && !found; ++k) {
                if (k == 0 ? root != "@entryPointOutput" : declaration[k].name != root)
                    continue;
                typeName = declaration[k].typeName;
                rowMajor = declaration[k].rowMajor;
                // A patch's or stream's values are of its points' type.
                if (typeName == "InputPatch<>" || typeName == "OutputPatch<>" || typeName == "PointStream<>"
                    || typeName == "LineStream<>" || typeName == "TriangleStream<>")
                    typeName = declaration[k].element;
                found = true;
            }
            if (found)
                break;
        }
        while (found && dot != std::string::npos) {
            size_t end = name.find('.', dot + 1);
            std::string member = name.substr(dot + 1, end == std::string::npos ? std::string::npos : end - dot - 1);
            auto members = facts_.structMembers.find(typeName);
            if (members == facts_.structMembers.end() || !members->second.count(member))
                return false;
            auto rows = facts_.rowMajorMembers.find(typeName);
            rowMajor = rows != facts_.rowMajorMembers.end() && rows->second.count(member);
            typeName = members->second.at(member);
            dot = end;
        }
        return found;
    }

    // Whether the outermost array dimension of an input or output of this
    // stage runs over vertices or control points rather than registers.
    bool perVertexArray(const spirv_cross::Compiler& c, uint32_t id, bool isInput) const
    {
        if (isPatch(c, id))
            return false;
        if (isInput)
            return stage_ == Stage::Geometry || stage_ == Stage::Hull || stage_ == Stage::Domain;
        return stage_ == Stage::Hull;
    }

    RegisterShape registerShape(const spirv_cross::Compiler& c, uint32_t id, bool isInput) const
    {
        RegisterShape shape;
        const SPIRType& full = c.get_type_from_variable(id);
        const SPIRType& t = c.get_type(full.self);
        for (size_t i = 0; i < full.array.size(); ++i)
            if (i + 1 < full.array.size() || !perVertexArray(c, id, isInput))
                shape.elements *= std::max(full.array[i], 1u);
        std::string typeName;
        bool rowMajor = false;
        bool declared =
            !c.has_decoration(id, spv::DecorationBuiltIn) && declarationOf(c.get_name(id), typeName, rowMajor);
        uint32_t rows = 0, columns = 0;
        if (t.columns > 1) {
            rows = t.columns; // glslang makes an HLSL row a SPIR-V column
            columns = t.vecsize;
        } else if (!(declared && declaredMatrixShape(typeName, rows, columns))) {
            shape.width = t.vecsize;
            return shape;
        }
        shape.hlslRows = rows;
        shape.hlslColumns = columns;
        shape.rowMajor = rowMajor;
        shape.registers = rowMajor ? rows : columns;
        shape.width = rowMajor ? columns : rows;
        return shape;
    }

    // Direct3D's signatures list every parameter the entry point declares,
    // read or not, so they come from the module before legalization; the
    // legalized module, which the GLSL is made from, keeps only those used.
    using Declared = std::vector<std::pair<uint32_t, SignatureElement>>; // variable, element

    // Direct3D lists every stage's inputs, outputs and patch constants in the
    // order the entry point declares them (glslang makes their variables in
    // that order), system values among them, each at the registers after
    // the previous one's: a matrix takes one per column, an array one per
    // element. Elements that Direct3D would pack into one register (two
    // float2 a pixel stage takes) take one each here.
    void inDeclarationOrder(Declared& list, bool isInput) const
    {
        std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        uint32_t next = 0;
        for (auto& [id, e] : list) {
            e.reg = next;
            next += registersTaken(id, e, isInput);
        }
    }

    // Whether a system value is a tessellation factor as systemValueFor
    // names it (of a triangle, whatever the domain, until perRegister).
    static bool isTessellationFactor(uint32_t name)
    {
        return name == D3D_NAME_FINAL_TRI_EDGE_TESSFACTOR || name == D3D_NAME_FINAL_TRI_INSIDE_TESSFACTOR;
    }

    // The system value of edge (or inside) factor `index` of the patch's
    // domain: an isoline's first factor is its detail, its second its
    // density.
    D3D_NAME tessellationFactorName(bool edges, uint32_t index) const
    {
        const spirv_cross::Bitset& modes = declared_.get_execution_mode_bitset();
        if (modes.get(spv::ExecutionModeQuads))
            return edges ? D3D_NAME_FINAL_QUAD_EDGE_TESSFACTOR : D3D_NAME_FINAL_QUAD_INSIDE_TESSFACTOR;
        if (modes.get(spv::ExecutionModeIsolines))
            return index == 0 ? D3D_NAME_FINAL_LINE_DETAIL_TESSFACTOR : D3D_NAME_FINAL_LINE_DENSITY_TESSFACTOR;
        return edges ? D3D_NAME_FINAL_TRI_EDGE_TESSFACTOR : D3D_NAME_FINAL_TRI_INSIDE_TESSFACTOR;
    }

    // The registers one element of a signature takes. A geometry, hull or
    // domain stage reads its primitive id apart from its input registers;
    // the tessellation factors take one register per factor the patch's
    // domain has (glslang's built-ins always hold four and two).
    uint32_t registersTaken(uint32_t id, const SignatureElement& e, bool isInput) const
    {
        if (isInput && e.systemValue == D3D_NAME_PRIMITIVE_ID && stage_ != Stage::Pixel)
            return 0;
        const bool outer = e.systemValue == D3D_NAME_FINAL_TRI_EDGE_TESSFACTOR;
        if (outer || e.systemValue == D3D_NAME_FINAL_TRI_INSIDE_TESSFACTOR) {
            const spirv_cross::Bitset& modes = declared_.get_execution_mode_bitset();
            if (modes.get(spv::ExecutionModeQuads))
                return outer ? 4 : 2;
            if (modes.get(spv::ExecutionModeIsolines))
                return outer ? 2 : 0;
            return outer ? 3 : 1;
        }
        const RegisterShape shape = registerShape(declared_, id, isInput);
        return shape.registers * shape.elements;
    }

    // The locations glslang gives a value: one per SPIR-V column of a
    // matrix, one per element of an array.
    uint32_t glslangLocations(uint32_t id, bool isInput) const
    {
        const SPIRType& full = declared_.get_type_from_variable(id);
        uint32_t count = std::max(declared_.get_type(full.self).columns, 1u);
        for (size_t i = 0; i < full.array.size(); ++i)
            if (i + 1 < full.array.size() || !perVertexArray(declared_, id, isInput))
                count *= std::max(full.array[i], 1u);
        return count;
    }

    // Registers where glslang's locations count otherwise than Direct3D's
    // registers (a column_major matrix of more columns than rows takes more
    // registers than locations): each value moves by what those before it
    // take more or fewer.
    void registersFromLocations(Declared& list, bool isInput) const
    {
        std::vector<std::pair<uint32_t, int32_t>> shifts; // location, registers less locations
        for (const auto& [id, e] : list) {
            if (e.systemValue != D3D_NAME_UNDEFINED || !declared_.has_decoration(id, spv::DecorationLocation))
                continue;
            RegisterShape shape = registerShape(declared_, id, isInput);
            shifts.emplace_back(declared_.get_decoration(id, spv::DecorationLocation),
                int32_t(shape.registers * shape.elements) - int32_t(glslangLocations(id, isInput)));
        }
        for (auto& [id, e] : list) {
            if (e.systemValue != D3D_NAME_UNDEFINED || !declared_.has_decoration(id, spv::DecorationLocation))
                continue;
            uint32_t location = declared_.get_decoration(id, spv::DecorationLocation);
            int32_t reg = int32_t(location);
            for (const auto& [other, shift] : shifts)
                if (other < location)
                    reg += shift;
            e.reg = uint32_t(std::max(reg, 0));
        }
    }

    // The members of a structure given one semantic count their indices on
    // by the registers of those before them (StructSemantics.h counts by
    // glslang's locations); the stages link by those semantics.
    void structureMemberIndices(Declared& list, bool isInput)
    {
        std::map<std::string, std::vector<std::pair<uint32_t, size_t>>> roots; // root -> location, position in list
        for (size_t i = 0; i < list.size(); ++i) {
            uint32_t id = list[i].first;
            std::string name = declared_.get_name(id);
            if (memberSemantics_.count(name) && declared_.has_decoration(id, spv::DecorationLocation))
                roots[name.substr(0, name.find('.'))].emplace_back(
                    declared_.get_decoration(id, spv::DecorationLocation), i);
        }
        for (auto& [root, members] : roots) {
            std::sort(members.begin(), members.end());
            uint32_t index = list[members.front().second].second.semanticIndex;
            for (const auto& [location, at] : members) {
                list[at].second.semanticIndex = index;
                std::string& semantic = memberSemantics_[declared_.get_name(list[at].first)];
                semantic = semantic.substr(0, semantic.find_last_not_of("0123456789") + 1) + std::to_string(index);
                RegisterShape shape = registerShape(declared_, list[at].first, isInput);
                index += shape.registers * shape.elements;
            }
        }
    }

    // Each input or output as the elements Direct3D lists for it: a matrix
    // or an array gives one per register, at consecutive semantic indices;
    // of system values, so do render targets (one per target).
    void perRegister(Declared& list, bool isInput) const
    {
        Declared out;
        for (auto& [id, e] : list) {
            if (isTessellationFactor(e.systemValue)) {
                // One element per factor of the patch's domain, each a
                // float of its own register.
                const bool edges = e.systemValue == D3D_NAME_FINAL_TRI_EDGE_TESSFACTOR;
                const uint32_t factors = registersTaken(id, e, isInput);
                for (uint32_t k = 0; k < factors; ++k) {
                    SignatureElement element = e;
                    element.semanticIndex = e.semanticIndex + k;
                    element.reg = e.reg + k;
                    element.mask = 0x1;
                    element.systemValue = tessellationFactorName(edges, e.semanticIndex + k);
                    out.emplace_back(id, std::move(element));
                }
                continue;
            }
            RegisterShape shape = registerShape(declared_, id, isInput);
            uint32_t count = shape.registers * shape.elements;
            if ((e.systemValue != D3D_NAME_UNDEFINED && e.systemValue != D3D_NAME_TARGET) || count == 1) {
                if (shape.hlslRows > 0)
                    e.mask = (1u << std::min(shape.width, 4u)) - 1;
                out.emplace_back(id, e);
                continue;
            }
            for (uint32_t k = 0; k < count; ++k) {
                SignatureElement element = e;
                element.semanticIndex = e.semanticIndex + k;
                element.reg = e.reg + k;
                element.mask = (1u << std::min(shape.width, 4u)) - 1;
                if (e.location >= 0)
                    element.location = e.location + int32_t(k);
                out.emplace_back(id, std::move(element));
            }
        }
        list = std::move(out);
    }

    // A vertex input that the GLSL reads register by register: OpenGL gives
    // a matrix input one location per SPIR-V column, which glslang makes an
    // HLSL row, while Direct3D gives one register per column of a
    // column_major matrix (per row of a row_major one).
    struct RegisterInput {
        std::string name;   // of the variable in the GLSL
        uint32_t location = 0;
        RegisterShape shape;
    };

    // Vertex inputs read at the locations of their Direct3D registers, so
    // that each register of a matrix has its own; a matrix whose registers
    // are not glslang's locations is read register by register.
    void vertexInputLocations(const Declared& inputs, const spirv_cross::ShaderResources& active)
    {
        std::map<std::string, std::pair<uint32_t, uint32_t>> registers; // name -> first register, declared variable
        for (const auto& [id, e] : inputs)
            if (e.systemValue == D3D_NAME_UNDEFINED)
                registers.emplace(declared_.get_name(id), std::make_pair(e.reg, id));
        for (const auto& r : active.stage_inputs) {
            auto found = registers.find(glsl_.get_name(r.id));
            if (found == registers.end() || glsl_.has_decoration(r.id, spv::DecorationBuiltIn))
                continue;
            const auto [reg, declaredId] = found->second;
            glsl_.set_decoration(r.id, spv::DecorationLocation, reg);
            RegisterShape shape = registerShape(declared_, declaredId, true);
            const SPIRType& t = glsl_.get_type(glsl_.get_type_from_variable(r.id).self);
            // glslang's locations are Direct3D's registers for a row_major
            // matrix, and for a vector standing for a matrix of one register.
            if (shape.hlslRows == 0 || (t.columns > 1 ? shape.rowMajor : shape.registers == 1))
                continue;
            if (glsl_.get_type_from_variable(r.id).array.size() > 1)
                throw std::runtime_error("the vertex input '" + found->first + "' is an array of more than one "
                    "dimension of " + (shape.rowMajor ? "row_major" : "column_major") + " matrices of "
                    + std::to_string(shape.hlslRows) + " rows and " + std::to_string(shape.hlslColumns)
                    + " columns, which is not supported");
            RegisterInput in{"d3dRegisterInput" + std::to_string(reg), reg, shape};
            glsl_.set_name(r.id, in.name);
            registerInputs_.push_back(std::move(in));
        }
    }

    // The GLSL with each input of registerInputs_ declared as one vector per
    // register and the value the program reads put together from them when
    // main begins.
    std::string withRegisterInputs(std::string glsl) const
    {
        std::string fill;
        for (const RegisterInput& in : registerInputs_) {
            const RegisterShape& s = in.shape;
            // "in mat4 name;", or "in mat4 name[2];" for an array.
            const std::string array = s.elements > 1 ? "[" + std::to_string(s.elements) + "]" : std::string();
            const std::optional<DeclarationLine> d =
                declarationLine(glsl, " " + in.name + array + ";", " in ");
            if (!d)
                throw std::runtime_error("internal error: the vertex input '" + in.name + "' is not declared");
            const std::string type = declaredType(glsl, *d);
            auto vector = [](uint32_t n) { return n == 1 ? std::string("float") : "vec" + std::to_string(n); };
            std::string registers;
            for (uint32_t element = 0; element < s.elements; ++element) {
                std::string parts;
                for (uint32_t k = 0; k < s.registers; ++k) {
                    const uint32_t reg = element * s.registers + k;
                    const std::string name = in.name + "_" + std::to_string(reg);
                    registers += "layout(location = " + std::to_string(in.location + reg) + ") in " + vector(s.width)
                        + " " + name + ";\n";
                    parts += (k ? ", " : "") + name;
                }
                std::string value;
                if (s.hlslRows == 1 || s.hlslColumns == 1 || s.rowMajor)
                    // A vector standing for the matrix takes its components in
                    // order; the registers of a row_major matrix are the SPIR-V columns.
                    value = type + "(" + parts + ")";
                else // the registers are the columns of the HLSL matrix, the SPIR-V rows
                    value = "transpose(mat" + std::to_string(s.registers) + "x" + std::to_string(s.width) + "(" + parts
                        + "))";
                fill += "    " + in.name + (array.empty() ? "" : "[" + std::to_string(element) + "]") + " = " + value
                    + ";\n";
            }
            glsl.replace(d->begin, d->end - d->begin + 1, registers + type + " " + in.name + array + ";\n");
        }
        if (fill.empty())
            return glsl;
        glsl.insert(mainFunction(glsl, "read the vertex inputs in") + mainStart.size(), fill);
        return glsl;
    }

    // A pixel stage's matrix outputs: Direct3D writes one render target per
    // register, per column of a column_major matrix (per row of a row_major
    // one), where OpenGL takes no matrix as a fragment output. Each becomes a
    // variable of the stage that a new main copies, register by register,
    // into outputs at the locations of its targets once the stage's own main,
    // which may return early, has run.
    void pixelMatrixOutputs(const spirv_cross::ShaderResources& active)
    {
        for (const auto& r : active.stage_outputs) {
            const SPIRType& t = glsl_.get_type(glsl_.get_type_from_variable(r.id).self);
            if (glsl_.has_decoration(r.id, spv::DecorationBuiltIn))
                continue;
            // A matrix of one row or column stands as a vector; one register
            // needs nothing more.
            const RegisterShape shape = registerShape(glsl_, r.id, false);
            if (shape.hlslRows == 0 || shape.registers == 1)
                continue;
            if (t.basetype != SPIRType::Float || glsl_.get_type_from_variable(r.id).array.size() > 1)
                throw std::runtime_error("the output '" + glsl_.get_name(r.id) + "' of the pixel stage is a matrix "
                    "of other than floats, or an array of more than one dimension of them, which is not supported");
            const uint32_t location = glsl_.get_decoration(r.id, spv::DecorationLocation);
            RegisterInput out{"d3dTargetOutput" + std::to_string(location), location, shape};
            glsl_.set_name(r.id, out.name);
            targetOutputs_.push_back(std::move(out));
        }
    }

    // The GLSL with each input alias a variable of the stage that holds the
    // input it stands for, from when main begins.
    // The GLSL with a line after its version that names the row_major
    // matrix inputs (rowMajorInputsLine), which linking reads.
    std::string withRowMajorInputsNamed(std::string glsl) const
    {
        if (rowMajorInputs_.empty())
            return glsl;
        const size_t firstLine = glsl.find('\n');
        glsl.insert(firstLine == std::string::npos ? 0 : firstLine + 1,
            std::string(rowMajorInputsLine) + rowMajorInputs_ + "\n");
        return glsl;
    }

    std::string withInputAliases(std::string glsl) const
    {
        std::string fill;
        for (const auto& [alias, input] : inputAliases_) {
            // An array of a primitive's or patch's vertices stays an input
            // of its own, which the previous stage does not write.
            const std::optional<DeclarationLine> d = declarationLine(glsl, " " + alias + ";", "in ");
            if (!d)
                continue;
            const std::string type = declaredType(glsl, *d);
            glsl.replace(d->begin, d->end - d->begin, type + " " + alias + ";");
            fill += "    " + alias + " = " + type + "(" + input + ");\n";
        }
        if (fill.empty())
            return glsl;
        glsl.insert(mainFunction(glsl, "read the input aliases in") + mainStart.size(), fill);
        return glsl;
    }

    // Direct3D applies the coverage a pixel stage writes whether or not its
    // targets are multisampled: with one sample per pixel, bit 0 keeps the
    // pixel or drops it. OpenGL ignores gl_SampleMask without a multisample
    // buffer, so the stage drops the pixel itself once it has run.
    std::string withCoverageMask(std::string glsl) const
    {
        if (stage_ != Stage::Pixel || glsl.find("gl_SampleMask[") == std::string::npos)
            return glsl;
        glsl.replace(mainFunction(glsl, "apply the coverage written"), 11, "void d3dCoverageMain()");
        glsl += "\nvoid main()\n{\n    d3dCoverageMain();\n    if ((gl_SampleMask[0] & 1) == 0)\n        discard;\n}\n";
        return glsl;
    }

    std::string withTargetOutputs(std::string glsl) const
    {
        if (targetOutputs_.empty())
            return glsl;
        std::string copy;
        for (const RegisterInput& out : targetOutputs_) {
            const RegisterShape& s = out.shape;
            const std::string array = s.elements > 1 ? "[" + std::to_string(s.elements) + "]" : std::string();
            const std::optional<DeclarationLine> d =
                declarationLine(glsl, " " + out.name + array + ";", " out ");
            if (!d)
                throw std::runtime_error("internal error: the pixel output '" + out.name + "' is not declared");
            const std::string type = declaredType(glsl, *d);
            const std::string registerType = s.width == 1 ? std::string("float") : "vec" + std::to_string(s.width);
            std::string registers;
            for (uint32_t element = 0; element < s.elements; ++element) {
                const std::string value = out.name + (array.empty() ? "" : "[" + std::to_string(element) + "]");
                for (uint32_t k = 0; k < s.registers; ++k) {
                    const uint32_t reg = element * s.registers + k;
                    const std::string name = out.name + "_" + std::to_string(reg);
                    registers += "layout(location = " + std::to_string(out.location + reg) + ") out " + registerType
                        + " " + name + ";\n";
                    // A vector standing for a matrix gives a component per
                    // register; a row_major matrix's registers are the
                    // SPIR-V columns, a column_major one's the SPIR-V rows.
                    const bool vector = type.rfind("vec", 0) == 0 || type == "float";
                    copy += "    " + name + " = " + (s.rowMajor || vector ? value : "transpose(" + value + ")") + "["
                        + std::to_string(k) + "];\n";
                }
            }
            glsl.replace(d->begin, d->end - d->begin + 1, registers + type + " " + out.name + array + ";\n");
        }
        glsl.replace(mainFunction(glsl, "write the matrix targets in"), 11, "void d3dPixelMain()");
        glsl += "\nvoid main()\n{\n    d3dPixelMain();\n" + copy + "}\n";
        return glsl;
    }

    // Direct3D gives each output register one value: two outputs of the same
    // semantic and index (an index an array or a matrix reaches too) are
    // refused. Two inputs may read the same register, but only with its
    // layout: as many components, of floats or of integers alike.
    void refuseOverlappingSemantics(const Declared& list, bool isInput) const
    {
        // By register: the variable that takes it, and its element.
        std::map<std::pair<std::string, uint32_t>, std::pair<uint32_t, const SignatureElement*>> seen;
        for (const auto& [id, e] : list) {
            if (isInput && e.systemValue != D3D_NAME_UNDEFINED)
                continue;
            // Of inputs, only parameters that are no structure: glslang may
            // give the members of a structure (of an array of them) more
            // than one variable of a register. A geometry stage's outputs are
            // its streams', which may share registers.
            if (stage_ == Stage::Geometry || stage_ == Stage::Hull
                || (isInput && declared_.get_name(id).find('.') != std::string::npos))
                continue;
            // The targets a matrix writes stand as one element.
            uint32_t registers = 1;
            if (e.systemValue == D3D_NAME_TARGET) {
                const RegisterShape shape = registerShape(declared_, id, isInput);
                registers = shape.registers * shape.elements;
            }
            bool inserted = true;
            auto first = seen.end();
            for (uint32_t k = 0; k < registers && inserted; ++k)
                std::tie(first, inserted)
                    = seen.emplace(std::make_pair(upper(e.semanticName), e.semanticIndex + k), std::make_pair(id, &e));
            // One variable's registers are its own (an array of a
            // structure's members may list one twice, under one name).
            if (inserted || first->second.first == id
                || declared_.get_name(first->second.first) == declared_.get_name(id))
                continue;
            const SignatureElement& other = *first->second.second;
            const bool floats = e.componentType == D3D_REGISTER_COMPONENT_FLOAT32;
            const bool otherFloats = other.componentType == D3D_REGISTER_COMPONENT_FLOAT32;
            // The rows of a row_major matrix are not laid out as vectors
            // are, even of as many components.
            const RegisterShape shape = registerShape(declared_, id, isInput);
            const RegisterShape otherShape = registerShape(declared_, first->second.first, isInput);
            const bool rows = shape.hlslRows > 0 && shape.rowMajor;
            const bool otherRows = otherShape.hlslRows > 0 && otherShape.rowMajor;
            if (isInput && other.mask == e.mask && floats == otherFloats && rows == otherRows)
                continue;
            const std::string semantic = e.semanticName + std::to_string(first->first.second);
            throw DeclarationError(DeclarationError::Kind::Signature, declared_.get_name(id), isInput
                    ? "the input semantic '" + semantic + "' is given to inputs of different layouts"
                    : "the output semantic '" + semantic + "' is given to more than one output");
        }
    }

    void signatures(const spirv_cross::ShaderResources& active)
    {
        const spirv_cross::Compiler& c = declared_;
        spirv_cross::ShaderResources res = declared_.get_shader_resources();
        // Every per-control-point input is an array over the input patch,
        // system values (SV_Position as gl_in[].gl_Position) as well as user
        // semantics; the tessellation factors are per patch.
        auto countControlPoints = [&](uint32_t id, uint32_t typeId) {
            const SPIRType& t = c.get_type(typeId);
            if ((stage_ == Stage::Hull || stage_ == Stage::Domain) && !isPatch(c, id) && !t.array.empty())
                code_.controlPoints = std::max(code_.controlPoints, t.array.back());
        };
        Declared inputs, outputs, patch; // of code_.inputs, code_.outputs and code_.patchConstants
        for (const auto& r : res.stage_inputs) {
            SignatureElement e = describe(c, r.id, true, D3D_NAME_UNDEFINED);
            if (isPatch(c, r.id) && stage_ == Stage::Domain)
                patch.emplace_back(r.id, e);
            else
                inputs.emplace_back(r.id, e);
            countControlPoints(r.id, r.type_id);
        }
        for (const auto& r : res.stage_outputs) {
            SignatureElement e = describe(c, r.id, false, D3D_NAME_UNDEFINED);
            if (isPatch(c, r.id) && stage_ == Stage::Hull)
                patch.emplace_back(r.id, e);
            else
                outputs.emplace_back(r.id, e);
        }
        for (const auto& b : res.builtin_inputs) {
            D3D_NAME sv = systemValueFor(b.builtin);
            if (sv == D3D_NAME_UNDEFINED)
                continue;
            SignatureElement e = describe(c, b.resource.id, true, sv);
            if (isPatch(c, b.resource.id) && stage_ == Stage::Domain)
                patch.emplace_back(b.resource.id, e);
            else
                inputs.emplace_back(b.resource.id, e);
            if (b.builtin != spv::BuiltInTessLevelOuter && b.builtin != spv::BuiltInTessLevelInner)
                countControlPoints(b.resource.id, b.resource.type_id);
        }
        for (const auto& b : res.builtin_outputs) {
            D3D_NAME sv = systemValueFor(b.builtin);
            if (sv == D3D_NAME_UNDEFINED)
                continue;
            SignatureElement e = describe(c, b.resource.id, false, sv);
            bool factor = b.builtin == spv::BuiltInTessLevelInner || b.builtin == spv::BuiltInTessLevelOuter;
            if (factor && stage_ == Stage::Hull)
                patch.emplace_back(b.resource.id, e);
            else
                outputs.emplace_back(b.resource.id, e);
        }
        structureMemberIndices(inputs, true);
        structureMemberIndices(outputs, false);
        inDeclarationOrder(inputs, true);
        // A pixel stage's outputs are its render targets, at their indices.
        if (stage_ == Stage::Pixel)
            registersFromLocations(outputs, false);
        else
            inDeclarationOrder(outputs, false);
        if (stage_ == Stage::Vertex) {
            for (auto& [id, e] : inputs)
                if (e.location >= 0)
                    e.location = int32_t(e.reg);
            vertexInputLocations(inputs, active);
        }
        inDeclarationOrder(patch, stage_ == Stage::Domain);
        perRegister(inputs, true);
        perRegister(outputs, false);
        perRegister(patch, stage_ == Stage::Domain);
        refuseOverlappingSemantics(inputs, true);
        refuseOverlappingSemantics(outputs, false);
        for (auto& [id, e] : patch)
            code_.patchConstants.push_back(std::move(e));
        // Inputs that read one register (two parameters of one semantic,
        // the elements of an input array of structures, which share their
        // members' semantics) are one element of the signature. A vertex
        // stage keeps each: the input layout feeds every one of them.
        std::set<std::pair<std::string, uint32_t>> listed;
        for (auto& [id, e] : inputs)
            if (stage_ == Stage::Vertex || e.systemValue != D3D_NAME_UNDEFINED
                || listed.emplace(upper(e.semanticName), e.semanticIndex).second)
                code_.inputs.push_back(std::move(e));
        for (auto& [id, e] : outputs)
            code_.outputs.push_back(std::move(e));
        // glslang pairs HLSL semantics with its own location order; tessellation
        // inputs carry control-point arrays and are taken in that order too.
        for (const auto& r : active.stage_inputs)
            if (!glsl_.has_decoration(r.id, spv::DecorationBuiltIn))
                link(r.id, true);
        for (const auto& r : active.stage_outputs)
            if (!glsl_.has_decoration(r.id, spv::DecorationBuiltIn))
                link(r.id, false);
        // A pixel stage's output location is the render target it writes;
        // glslang counts the members of a structure result from 0.
        if (stage_ == Stage::Pixel)
            for (const auto& r : active.stage_outputs)
                if (auto member = memberSemantics_.find(glsl_.get_name(r.id)); member != memberSemantics_.end())
                    glsl_.set_decoration(r.id, spv::DecorationLocation, semanticIndex(member->second));
        if (stage_ == Stage::Pixel)
            pixelMatrixOutputs(active);
    }

    // Direct3D gives a stage 14 constant buffers, b0 to b13. A cbuffer's own
    // register reserves its slot whether the stage reads the buffer or not
    // (one with letters after its number, `b0abc`, a slot past them all);
    // then each buffer the stage reads without one takes a free slot: a
    // cbuffer declared without a register, $Globals when the stage reads a
    // global, $Params when it reads a uniform parameter of the entry point.
    void constantBufferSlotsChecked(const spirv_cross::ShaderResources& res) const
    {
        constexpr uint32_t slots = 14;
        std::set<uint32_t> reserved;
        for (const auto& [name, buffer] : facts_.buffers) {
            if (buffer.keyword != "cbuffer")
                continue;
            uint32_t at = 0;
            if (buffer.unreadRegister)
                at = UINT32_MAX;
            else if (buffer.registerName.size() > 1 && buffer.registerName[0] == 'b')
                at = uint32_t(std::min(std::strtoul(buffer.registerName.c_str() + 1, nullptr, 10), 0xFFFFFFFFul));
            else
                continue;
            if (at >= slots)
                throw std::runtime_error("X4567: maximum cbuffer exceeded. target has 14 slots, manual bind to slot "
                    + std::to_string(at) + " of cbuffer '" + name + "' failed");
            reserved.insert(at);
        }
        std::vector<std::string> automatic;
        for (const auto& r : res.uniform_buffers) {
            std::string name = glsl_.get_name(r.base_type_id);
            if (name.empty())
                name = r.name;
            if (name == "$Global") {
                automatic.push_back("$Globals");
                continue;
            }
            auto declared = facts_.buffers.find(name);
            if (declared == facts_.buffers.end()
                || (declared->second.keyword == "cbuffer" && declared->second.registerName.empty()
                    && !declared->second.unreadRegister))
                automatic.push_back(name);
        }
        if (reserved.size() + automatic.size() > slots)
            throw std::runtime_error("X4567: maximum cbuffer exceeded. target has 14 slots, " + std::to_string(reserved.size())
                + " reserved by registers, and no free slot is left for '" + automatic[slots - reserved.size()] + "'");
    }

    void constantBuffers(const spirv_cross::ShaderResources& res)
    {
        constantBufferSlotsChecked(res);
        for (const auto& r : res.uniform_buffers) {
            const SPIRType& type = glsl_.get_type(r.base_type_id);
            ConstantBufferInfo cb;
            cb.name = glsl_.get_name(r.base_type_id);
            if (cb.name.empty())
                cb.name = r.name;
            if (cb.name == "$Global")
                cb.name = "$Globals";
            cb.type = D3D_CT_CBUFFER;
            uint32_t binding = glsl_.get_decoration(r.id, spv::DecorationBinding);
            cb.bindPoint = binding >= cbufferBindingBase ? binding - cbufferBindingBase : binding;
            declaredPacking(type, declaredMembers(cb.name), {});
            GlPlaces places;
            Std140Layout(glsl_, places).block(type);
            Packer packer{glsl_, facts_.structMembers, facts_.rowMajorMembers, facts_.structMemberOrder,
                facts_.structArrayMembers, places, {}};
            uint32_t end = 0;
            uint32_t cursor = firstUnplacedOffset(cb.name, type, packer);
            for (uint32_t i = 0; i < type.member_types.size(); ++i) {
                int32_t placed = packOffsetOf(cb.name, glsl_.get_member_name(type.self, i));
                uint32_t memberEnd = variable(cb, packer, type, i, placed >= 0 ? uint32_t(placed) : cursor);
                end = std::max(end, memberEnd);
                if (placed < 0)
                    cursor = memberEnd;
            }
            placementsChecked(cb, r.id, type);
            // A member the stage reads is marked used (the ranges are those
            // the entry point's code reaches).
            for (const spirv_cross::BufferRange& range : glsl_.get_active_buffer_ranges(r.id))
                if (range.index < cb.variables.size())
                    cb.variables[range.index].flags |= D3D_SVF_USED;
            cb.size = roundUp16(end);
            cb.glSize = uint32_t(glsl_.get_declared_struct_size(type));
            cb.runs = std::move(packer.runs);
            cb.glBlockName = prefix_ + "b" + std::to_string(cb.bindPoint);
            glsl_.set_name(r.base_type_id, cb.glBlockName);
            glsl_.set_name(r.id, cb.glBlockName + "_");
            glsl_.unset_decoration(r.id, spv::DecorationBinding);
            glsl_.unset_decoration(r.id, spv::DecorationDescriptorSet);
            code_.constantBuffers.push_back(std::move(cb));
        }
    }

    // Each matrix of the block (and of its structures) packed as its
    // declaration says, with its typedef and the packing pragmas and flags
    // (the source scan): glslang 12 drops the packing a typedef gives
    // (`typedef row_major float2x2 T; T m;` came out by columns). A row_major
    // HLSL matrix is a column-major SPIR-V one, HLSL's rows being SPIR-V's
    // columns.
    template <class Declared>
    void declaredPacking(const SPIRType& type, const std::map<std::string, Declared>& declared,
        const std::set<std::string>& rowMajorMembers, std::set<uint32_t> seen = {})
    {
        if (!seen.insert(type.self).second)
            return;
        for (uint32_t i = 0; i < type.member_types.size(); ++i) {
            const SPIRType& mt = glsl_.get_type(type.member_types[i]);
            const std::string name = glsl_.get_member_name(type.self, i);
            if (mt.basetype == SPIRType::Struct) {
                // Its members keep the majority of the structure's definition.
                const std::string structure = glsl_.get_name(mt.self);
                auto rows = facts_.rowMajorMembers.find(structure);
                auto members = facts_.structMembers.find(structure);
                static const std::set<std::string> none;
                if (members != facts_.structMembers.end())
                    declaredPacking(mt, members->second, rows == facts_.rowMajorMembers.end() ? none : rows->second,
                        seen);
                continue;
            }
            if (mt.columns < 2 || !declared.count(name))
                continue;
            bool rowMajor = rowMajorMembers.count(name) > 0;
            if constexpr (std::is_same_v<Declared, DeclaredVariable>)
                rowMajor = declared.at(name).rowMajor;
            glsl_.unset_member_decoration(type.self, i, rowMajor ? spv::DecorationRowMajor : spv::DecorationColMajor);
            glsl_.set_member_decoration(type.self, i, rowMajor ? spv::DecorationColMajor : spv::DecorationRowMajor);
        }
    }

    // Direct3D's compiler refuses a placement that the packing rules would
    // move (`float4 v : packoffset(c0.y)` crosses a register), and two
    // placed members that share bytes when the program reads either of them
    // (unread ones take no register).
    void placementsChecked(const ConstantBufferInfo& cb, uint32_t blockId, const SPIRType& block) const
    {
        std::set<uint32_t> read;
        for (const spirv_cross::BufferRange& range : glsl_.get_active_buffer_ranges(blockId))
            read.insert(range.index);
        struct Placed {
            const VariableInfo* variable;
            bool read;
        };
        std::vector<Placed> placed;
        for (uint32_t i = 0; i < block.member_types.size() && i < cb.variables.size(); ++i) {
            const VariableInfo& v = cb.variables[i];
            int32_t given = packOffsetOf(cb.name, v.name);
            if (given < 0)
                continue;
            if (v.startOffset != uint32_t(given))
                throw std::runtime_error("packoffset of '" + v.name + "' (c" + std::to_string(given / 16) + "."
                    + "xyzw"[(given % 16) / 4] + ") is not aligned: its value would cross a register boundary");
            placed.push_back({&v, read.count(i) > 0});
        }
        for (size_t a = 0; a < placed.size(); ++a) {
            for (size_t b = a + 1; b < placed.size(); ++b) {
                const VariableInfo& x = *placed[a].variable;
                const VariableInfo& y = *placed[b].variable;
                bool overlap = x.startOffset < y.startOffset + y.size && y.startOffset < x.startOffset + x.size;
                if (!overlap || (!placed[a].read && !placed[b].read))
                    continue;
                const uint32_t at = std::max(x.startOffset, y.startOffset) / 16;
                if (cb.name == "$Globals")
                    throw DeclarationError(DeclarationError::Kind::Placement, y.name,
                        "X4500: overlapping register semantics not yet implemented 'c" + std::to_string(at) + "'");
                throw DeclarationError(DeclarationError::Kind::Placement, y.name, "X3530: packoffset of '" + y.name
                        + "' overlaps '" + x.name + "' at c" + std::to_string(at) + " in cbuffer '" + cb.name + "'");
            }
        }
    }

    // The byte offset packoffset(c<n>) or register(c<n>) gives a member of
    // the block, or -1.
    int32_t packOffsetOf(const std::string& blockName, const std::string& name) const
    {
        const std::map<std::string, DeclaredVariable>& declared = declaredMembers(blockName);
        auto found = declared.find(name);
        return found == declared.end() ? -1 : found->second.packOffset;
    }

    // Where the first member without a placement of its own goes: after
    // every placed member (in its last register when it fits there), so
    // that the two never share bytes. Global
    // constants may mix both (register(c<n>)); a cbuffer takes packoffset
    // on all of its members or on none, as Direct3D's compiler requires.
    uint32_t firstUnplacedOffset(const std::string& blockName, const SPIRType& block, Packer& packer)
    {
        const std::map<std::string, DeclaredVariable>& members = declaredMembers(blockName);
        uint32_t placedEnd = 0;
        std::string placedName, unplacedName;
        for (uint32_t i = 0; i < block.member_types.size(); ++i) {
            std::string name = glsl_.get_member_name(block.self, i);
            int32_t placed = packOffsetOf(blockName, name);
            if (placed < 0) {
                // A register of another kind reserves no place and still
                // counts as a reservation: the member follows the placed ones.
                auto found = members.find(name);
                const bool reserved = found != members.end() && !found->second.registerName.empty()
                    && found->second.registerName[0] != 'c';
                if (unplacedName.empty() && !reserved)
                    unplacedName = name;
                continue;
            }
            if (placedName.empty())
                placedName = name;
            const SPIRType& mt = glsl_.get_type(block.member_types[i]);
            uint32_t start = 0;
            bool rowMajor = glsl_.has_member_decoration(block.self, i, spv::DecorationRowMajor);
            auto found = members.find(name);
            if (found != members.end())
                packer.spread = spreadRegisters(mt, found->second.typeName, found->second.rowMajor);
            uint32_t size = packer.value(mt, rowMajor, 0, 0, uint32_t(placed), start, 0, 0, false);
            packer.spread = 0;
            // The next member starts right after the last placed one, in
            // the same register where it fits (`float a : register(c2);
            // float b;` puts b at c2.y), after a structure as well.
            placedEnd = std::max(placedEnd, start + size);
        }
        if (blockName != "$Globals" && !placedName.empty() && !unplacedName.empty())
            throw std::runtime_error("cbuffer '" + blockName + "': cannot mix packoffset elements with nonpackoffset "
                "elements ('" + placedName + "' has a packoffset, '" + unplacedName + "' has none)");
        return placedEnd;
    }

    // Places member i of the block at `cursor` (or the next register, as the
    // packing rules require); returns the end of its last byte.
    uint32_t variable(ConstantBufferInfo& cb, Packer& packer, const SPIRType& block, uint32_t i, uint32_t cursor)
    {
        const std::map<std::string, DeclaredVariable>& members = declaredMembers(cb.name);
        const SPIRType& mt = glsl_.get_type(block.member_types[i]);
        VariableInfo v;
        v.name = glsl_.get_member_name(block.self, i);
        bool rowMajor = glsl_.has_member_decoration(block.self, i, spv::DecorationRowMajor);
        uint32_t ms = mt.columns > 1 ? glsl_.type_struct_member_matrix_stride(block, i) : 0;
        uint32_t as = packer.places.innermostArrayStride(glsl_, block.member_types[i]);
        uint32_t glOff = glsl_.type_struct_member_offset(block, i);
        auto found = members.find(v.name);
        uint32_t start = 0;
        std::string declared = found == members.end() ? std::string() : found->second.typeName;
        v.svType = svTypeFor(mt, declared);
        // An integer matrix was compiled as a double matrix, a boolean one as
        // a float matrix: the copy into the block turns each element into
        // the stand-in's number of its value.
        packer.conversion = standInConversion(mt, D3D_SHADER_VARIABLE_TYPE(v.svType));
        const bool declaredRowMajor = found != members.end() && found->second.rowMajor;
        const uint32_t spread = spreadRegisters(mt, declared, declaredRowMajor);
        packer.spread = spread;
        v.size = packer.value(mt, rowMajor, ms, as, cursor, start, 0, glOff, true);
        packer.conversion = CopyConversion::None;
        packer.spread = 0;
        v.startOffset = start;
        v.elements = mt.array.empty() ? 0 : typeCount(mt);
        if (mt.basetype == SPIRType::Struct) {
            v.svClass = D3D_SVC_STRUCT;
            v.rows = 1;
            v.columns = 0;
            v.members = uint32_t(mt.member_types.size());
        } else if (mt.columns > 1) {
            v.svClass = rowMajor ? D3D_SVC_MATRIX_COLUMNS : D3D_SVC_MATRIX_ROWS;
            v.rows = mt.columns;
            v.columns = mt.vecsize;
        } else {
            v.svClass = mt.vecsize > 1 ? D3D_SVC_VECTOR : D3D_SVC_SCALAR;
            v.rows = 1;
            v.columns = mt.vecsize;
        }
        // A vector of one component was compiled as its scalar; it reflects
        // as the vector it was declared as.
        if (mt.basetype != SPIRType::Struct && mt.columns == 1 && mt.vecsize == 1
            && declaredOneComponentVector(declared))
            v.svClass = D3D_SVC_VECTOR;
        // A matrix of one row or one column was compiled as a vector; it
        // reflects as the matrix it was declared as.
        if (uint32_t rows = 0, columns = 0; mt.columns == 1 && declaredMatrixShape(declared, rows, columns)) {
            v.svClass = declaredRowMajor ? D3D_SVC_MATRIX_ROWS : D3D_SVC_MATRIX_COLUMNS;
            v.rows = rows;
            v.columns = columns;
        }
        if (found != members.end() && found->second.hasInitializer && mt.basetype != SPIRType::Struct) {
            v.hasDefault = true;
            v.defaultValue = defaultBytes(
                mt, rowMajor, D3D_SHADER_VARIABLE_TYPE(v.svType), found->second.values, v.size, spread);
        }
        cb.variables.push_back(std::move(v));
        return start + cb.variables.back().size;
    }

    static D3D_SRV_DIMENSION dimensionOf(const SPIRType& t)
    {
        switch (t.image.dim) {
        case spv::Dim1D:
            return t.image.arrayed ? D3D_SRV_DIMENSION_TEXTURE1DARRAY : D3D_SRV_DIMENSION_TEXTURE1D;
        case spv::Dim2D:
            if (t.image.ms)
                return t.image.arrayed ? D3D_SRV_DIMENSION_TEXTURE2DMSARRAY : D3D_SRV_DIMENSION_TEXTURE2DMS;
            return t.image.arrayed ? D3D_SRV_DIMENSION_TEXTURE2DARRAY : D3D_SRV_DIMENSION_TEXTURE2D;
        case spv::Dim3D:
            return D3D_SRV_DIMENSION_TEXTURE3D;
        case spv::DimCube:
            return t.image.arrayed ? D3D_SRV_DIMENSION_TEXTURECUBEARRAY : D3D_SRV_DIMENSION_TEXTURECUBE;
        case spv::DimBuffer:
            return D3D_SRV_DIMENSION_BUFFER;
        default:
            return D3D_SRV_DIMENSION_UNKNOWN;
        }
    }

    // The registers reflection lists for the texture or view `id`: an
    // array's elements, up to the last one read where the entry point
    // takes it.
    uint32_t reflectedCount(uint32_t id) const
    {
        const uint32_t elements = typeCount(glsl_.get_type_from_variable(id));
        auto reserved = reflectedCount_.find(id);
        return reserved == reflectedCount_.end() ? elements : std::min(elements, reserved->second);
    }

    uint32_t registerOf(uint32_t id, uint32_t base)
    {
        auto assigned = assigned_.find(id);
        if (assigned != assigned_.end())
            return assigned->second;
        uint32_t binding = glsl_.get_decoration(id, spv::DecorationBinding);
        return binding >= base ? binding - base : binding;
    }

    // One resource's registers: `count` from `first`.
    struct RegisterRange {
        std::string name;
        uint32_t first = 0;
        uint32_t count = 1;
    };

    // Registers of one class (t or s) as Direct3D assigns them: a resource
    // with register(<class><n>) keeps it; an array takes one register per
    // element; every other resource, in declaration order, takes the first
    // free range of registers it fits into. glslang gives an unplaced array
    // a single register, so that the resource after it would share the
    // array's second one. An array of samplers arrives as one sampler per
    // element (see the source rewrite) and is one range again here.
    // Registers below `reserved` are taken by something else (a pixel
    // stage's render targets, for its unordered access views): a resource
    // placed there is refused.
    std::vector<RegisterRange> assignRegisters(
        const std::vector<const spirv_cross::Resource*>& list, char registerClass, uint32_t base, uint32_t reserved = 0)
    {
        struct Group {
            RegisterRange range;
            std::vector<std::pair<uint32_t, uint32_t>> ids; // variable, element; a texture read with two kinds of sampler has two
            uint32_t order = 0;
            bool placed = false;
            // Of a structure: each member read, its place, its registers up
            // to the last element read and all its registers.
            std::vector<std::tuple<std::string, uint32_t, uint32_t, uint32_t>> members;
            uint32_t read = 0; // the registers from the group's first up to the last one the program reads
        };
        std::vector<Group> groups;
        for (const spirv_cross::Resource* r : list) {
            std::string name = declaredName(*r);
            uint32_t element = 0;
            uint32_t count = std::max(typeCount(glsl_.get_type(r->type_id)), 1u);
            std::string member;
            // A structure given registers of some object classes is given
            // one of each class whose members the program reads ("g.t",
            // "g[1].t").
            if (const size_t dot = name.find('.'); dot != std::string::npos) {
                auto structure = facts_.variables.find(name.substr(0, name.find_first_of(".[")));
                const std::string given = structure == facts_.variables.end() ? "" : structure->second.objectRegisters;
                if (!given.empty() && given.find(registerClass) == std::string::npos)
                    throw ResourceError(name, "'" + structure->first + "': a structure given a register of class "
                        + std::string(1, given[0]) + " needs one of class " + std::string(1, registerClass)
                        + " too, for the members of that class that the program reads");
            }
            uint32_t splitElement = 0; // of an array of samplers split after legalization (ObjectArrays.h)
            bool split = false;
            // The registers of this variable up to the last element read: an
            // array read only at constant indices ends at the highest.
            uint32_t width = readElements(r->id, count);
            uint32_t memberPlace = 0; // of a member, its first register among the structure's
            uint32_t memberRegisters = 1; // of a member, all its registers
            if (std::string array; samplerArrayElementName(name, array, element)) {
                name = array;
                count = facts_.variables.at(array).elements;
            } else if (std::string stem; registerClass == 's' && splitArrayElementName(name, stem, splitElement)) {
                split = true;
                name = stem;
                if (std::string variable;
                    structMemberPlace(stem, registerClass, variable, element, count, &memberRegisters)) {
                    member = stem;
                    name = variable;
                    memberPlace = element;
                } else if (const DeclaredVariable* v = declaredObjectHolder(stem); v && v->elements > 0) {
                    // A declared array (an entry point's parameter) is
                    // listed with all its elements, as a global is.
                    count = std::max(count, v->elements);
                }
                element += splitElement;
                count = std::max(count, element + 1);
                width = 1;
            } else if (std::string variable;
                       structMemberPlace(name, registerClass, variable, element, count, &memberRegisters)) {
                member = name;
                name = variable;
                memberPlace = element;
            }
            auto same = std::find_if(groups.begin(), groups.end(), [&](const Group& g) { return g.range.name == name; });
            if (same != groups.end()) {
                if (split && member.empty() && !declarationOf(name, registerClass)) {
                    // not seen by the scan: glslang's register of the array stands, its count the elements read
                    same->range.count = std::max(same->range.count, element + 1);
                }
                same->ids.emplace_back(r->id, element);
                same->read = std::max(same->read, element + width);
                if (!member.empty())
                    same->members.emplace_back(
                        member, memberPlace, element + width - memberPlace, memberRegisters);
                continue;
            }
            Group g{{name, 0, count}, {{r->id, element}}, 0, true, {}, element + width};
            if (!member.empty())
                g.members.emplace_back(member, memberPlace, element + width - memberPlace, memberRegisters);
            const std::optional<Declaration> declared = declarationOf(name, registerClass);
            if (!declared) {
                g.range.first = registerOf(r->id, base) - (split ? element : 0); // not seen by the scan: glslang's register stands
            } else if (!declared->registerName.empty() && declared->registerName[0] == registerClass) {
                g.range.first = uint32_t(std::strtoul(declared->registerName.c_str() + 1, nullptr, 10));
            } else {
                g.placed = false;
                g.order = declared->order;
            }
            groups.push_back(std::move(g));
        }
        std::vector<std::pair<uint32_t, uint32_t>> taken; // first register, count
        if (reserved > 0)
            taken.emplace_back(0, reserved);
        for (const Group& g : groups) {
            if (!g.placed)
                continue;
            if (g.range.first < reserved)
                throw std::runtime_error("X4509: UAV registers live in the same name space as outputs, so they must be "
                    "bound to at least u" + std::to_string(reserved) + ", manual bind to slot u"
                    + std::to_string(g.range.first) + " failed");
            taken.emplace_back(g.range.first, g.range.count);
        }
        // A register the program gives a resource it never reads is still
        // that resource's: the others do not take it. Only a resource of
        // the register's kind reserves it (a `sampler2D` at t0 does not); a
        // structure reserves one for each member of the kind.
        for (const auto& [name, declared] : facts_.variables) {
            auto given = declared.classRegisters.find(registerClass);
            if (given == declared.classRegisters.end() || given->second.size() < 2
                || !std::isdigit(static_cast<unsigned char>(given->second[1])))
                continue;
            const uint32_t at = uint32_t(std::strtoul(given->second.c_str() + 1, nullptr, 10));
            if (ofRegisterClass(declared.typeName, registerClass))
                taken.emplace_back(at, std::max(declared.registers, 1u));
            else if (uint32_t members = classMembers(declared.typeName, registerClass); members > 0)
                taken.emplace_back(at, members * std::max(declared.registers, 1u));
        }
        for (const auto& [name, buffer] : facts_.buffers)
            if (registerClass == 't' && buffer.keyword == "tbuffer" && buffer.registerName.size() > 1
                && buffer.registerName[0] == 't' && std::isdigit(static_cast<unsigned char>(buffer.registerName[1])))
                taken.emplace_back(uint32_t(std::strtoul(buffer.registerName.c_str() + 1, nullptr, 10)), 1);
        // The entry point's objects follow every global object of the class
        // that the stage uses, also one whose reads the optimizer removed
        // (`Texture2D l = g; l = t;`): such a global keeps a register before
        // the parameters' and none of its own.
        const bool parameters = std::any_of(
            groups.begin(), groups.end(), [](const Group& g) { return !g.placed && g.order >= kParameterOrder; });
        if (parameters) {
            const spirv_cross::ShaderResources used = declared_.get_shader_resources();
            for (const auto* kind : {&used.separate_images, &used.separate_samplers, &used.storage_images}) {
                for (const spirv_cross::Resource& r : *kind) {
                    auto global = facts_.variables.find(r.name);
                    if (global == facts_.variables.end() || !global->second.registerName.empty()
                        || !ofRegisterClass(global->second.typeName, registerClass)
                        || std::any_of(groups.begin(), groups.end(),
                            [&](const Group& g) { return g.range.name == r.name; }))
                        continue;
                    groups.push_back({{r.name, 0, std::max(global->second.registers, 1u)}, {},
                        kParameterOrder / 2 + global->second.order, false, {}, 0});
                }
            }
        }
        // An object the entry point takes (a structure's objects of the
        // class, an array's elements) reserves its registers up to the last
        // one the program reads: those after it go to what follows.
        for (Group& g : groups)
            if (!g.placed && g.order >= kParameterOrder)
                g.range.count = std::clamp(g.read, 1u, g.range.count);
        std::stable_sort(groups.begin(), groups.end(), [](const Group& a, const Group& b) {
            return a.placed != b.placed ? a.placed : a.order < b.order;
        });
        std::vector<RegisterRange> ranges;
        for (Group& g : groups) {
            if (!g.placed) {
                uint32_t first = 0;
                for (bool moved = true; moved;) {
                    moved = false;
                    for (const auto& [at, count] : taken) {
                        if (first < at + count && at < first + g.range.count) {
                            first = at + count;
                            moved = true;
                        }
                    }
                }
                g.range.first = first;
                taken.emplace_back(first, g.range.count);
            }
            if (g.ids.empty())
                continue; // a global the optimizer removed
            for (const auto& [id, element] : g.ids) {
                assigned_[id] = g.range.first + element;
                if (!g.placed && g.order >= kParameterOrder)
                    reflectedCount_[id] = g.range.count - element;
            }
            if (g.members.empty())
                ranges.push_back(g.range);
            // A member is listed from its first register: an entry point
            // parameter's up to the last element read, a global's whole.
            const bool parameter = !g.placed && g.order >= kParameterOrder;
            for (const auto& [member, place, read, all] : g.members) {
                const uint32_t registers = parameter ? read : all;
                auto same = std::find_if(
                    ranges.begin(), ranges.end(), [&](const RegisterRange& r) { return r.name == member; });
                if (same == ranges.end())
                    ranges.push_back({member, g.range.first + place, registers});
                else
                    same->count = std::max(same->count, registers);
            }
        }
        return ranges;
    }

    // What the scan knows of a declared resource: the register of
    // `registerClass` given to it (empty when none; a declaration takes one
    // register per class) and its place among the declarations.
    struct Declaration {
        std::string registerName;
        uint32_t order = 0;
    };
    std::optional<Declaration> declarationOf(const std::string& name, char registerClass) const
    {
        if (const DeclaredVariable* v = declaredObjectHolder(name)) {
            auto given = v->classRegisters.find(registerClass);
            return Declaration{given == v->classRegisters.end() ? "" : given->second, v->order};
        }
        if (auto b = facts_.buffers.find(name); b != facts_.buffers.end())
            return Declaration{b->second.registerName, b->second.order};
        return std::nullopt;
    }

    // A tbuffer is glslang's read-only storage block of no variable name:
    // it goes by its block's name, the tbuffer's.
    bool isTBuffer(const spirv_cross::Resource& r) const
    {
        auto b = facts_.buffers.find(glsl_.get_name(r.base_type_id));
        return b != facts_.buffers.end() && b->second.keyword == "tbuffer";
    }
    std::string declaredName(const spirv_cross::Resource& r) const
    {
        if (auto view = counterViews_.find(r.id); view != counterViews_.end())
            return view->second;
        return isTBuffer(r) ? glsl_.get_name(r.base_type_id) : r.name;
    }

    // Every storage buffer of the declared module, also those no function reads.
    spirv_cross::SmallVector<spirv_cross::Resource> declaredBuffers() const
    {
        std::unordered_set<spirv_cross::VariableID> all;
        for (uint32_t id = 1; id < declared_.get_current_id_bound(); ++id)
            all.insert(id);
        return declared_.get_shader_resources(all).storage_buffers;
    }

    // D3D_SIF_USERPACKED where the program gives the resource a register of its class.
    uint32_t userPacked(const std::string& name, char registerClass) const
    {
        std::optional<Declaration> declared = declarationOf(name, registerClass);
        if (!declared && name.find('.') != std::string::npos)
            declared = declarationOf(name.substr(0, name.find('.')), registerClass);
        return declared && !declared->registerName.empty() && declared->registerName[0] == registerClass
            ? D3D_SIF_USERPACKED
            : 0;
    }

    std::string resourceType(const std::string& name) const
    {
        const DeclaredVariable* v = declaredObjectHolder(name);
        return v ? v->typeName : std::string();
    }

    // The return type and component flags of a texture or typed view.
    ResourceElement elementOf(const std::string& name, const SPIRType& image) const
    {
        const SPIRType& sampled = glsl_.get_type(image.image.type);
        const uint32_t fallback = sampled.basetype == SPIRType::Int ? D3D_RETURN_TYPE_SINT
            : sampled.basetype == SPIRType::UInt                    ? D3D_RETURN_TYPE_UINT
                                                                    : D3D_RETURN_TYPE_FLOAT;
        const DeclaredVariable* declared = declaredObjectHolder(name);
        if (!declared)
            return ResourceElement{fallback, 4};
        const std::string& type = declared->typeName;
        const std::string kind = type.substr(0, type.find('<'));
        return typedElement(declared->element.empty() ? kind : kind + "<" + declared->element + ">", fallback);
    }

    // Whether a resource of type `type` takes registers of `registerClass`.
    static bool ofRegisterClass(const std::string& type, char registerClass)
    {
        const std::string plain = type.substr(0, type.find('<'));
        if (registerClass == 's')
            return rewriting::isSamplerTypeName(plain);
        if (registerClass == 'u')
            return plain.rfind("RW", 0) == 0 || plain.rfind("Append", 0) == 0 || plain.rfind("Consume", 0) == 0;
        return plain.rfind("Texture", 0) == 0 || plain == "Buffer" || plain == "StructuredBuffer"
            || plain == "ByteAddressBuffer";
    }

    // The members of structure type `type` that take registers of
    // `registerClass`; 0 for a type that is no structure.
    uint32_t classMembers(const std::string& type, char registerClass) const
    {
        std::vector<std::pair<std::string, uint32_t>> leaves;
        classLeaves(type, {}, registerClass, leaves);
        uint32_t count = 0;
        for (const auto& [leaf, registers] : leaves)
            count += registers;
        return count;
    }

    // The objects of a class in a structure of type `type` named `prefix`,
    // as glslang names them when it flattens the structure ("g.o.t",
    // "g.a[1].t"), in member order through member structures and their
    // arrays' elements, each with its registers (an array of objects one per
    // element).
    void classLeaves(const std::string& type, const std::string& prefix, char registerClass,
        std::vector<std::pair<std::string, uint32_t>>& leaves) const
    {
        auto order = facts_.structMemberOrder.find(type);
        if (order == facts_.structMemberOrder.end())
            return;
        auto arrays = facts_.structArrayMembers.find(type);
        for (const std::string& member : order->second) {
            const std::string& declared = facts_.structMembers.at(type).at(member);
            uint32_t elements = 0;
            if (arrays != facts_.structArrayMembers.end() && arrays->second.count(member))
                elements = std::max(arrays->second.at(member), 1u);
            const std::string name = prefix + "." + member;
            if (facts_.structMemberOrder.count(declared)) {
                for (uint32_t k = 0; k < std::max(elements, 1u); ++k)
                    classLeaves(declared, elements > 0 ? name + "[" + std::to_string(k) + "]" : name, registerClass,
                        leaves);
            } else if (ofRegisterClass(declared, registerClass)) {
                leaves.emplace_back(name, std::max(elements, 1u));
            }
        }
    }

    // A resource member of a global structure ("g.t"): Direct3D gives the
    // structure's members of a class consecutive registers in member order,
    // from the register given to the structure or from the first free range
    // of their count. `variable`, `offset`, `count`, `own`: the structure
    // variable, the member's place among them, their count, the member's.
    bool structMemberPlace(const std::string& name, char registerClass, std::string& variable, uint32_t& offset,
        uint32_t& count, uint32_t* own = nullptr) const
    {
        const size_t end = name.find_first_of(".[");
        if (end == std::string::npos)
            return false;
        const std::string root = name.substr(0, end);
        const DeclaredVariable* declared = declaredObjectHolder(root);
        if (declared == nullptr || !facts_.structMemberOrder.count(declared->typeName))
            return false;
        std::vector<std::pair<std::string, uint32_t>> leaves;
        const uint32_t elements = declared->isArray ? declared->registers : 0;
        if (declared->isArray && declared->elements == 0 && elements <= 1)
            return false; // of more dimensions than one, or of no literal size
        for (uint32_t k = 0; k < std::max(elements, 1u); ++k)
            classLeaves(declared->typeName, elements > 0 ? root + "[" + std::to_string(k) + "]" : root, registerClass,
                leaves);
        bool found = false;
        count = 0;
        for (const auto& [leaf, leafRegisters] : leaves) {
            if (leaf == name) {
                found = true;
                offset = count;
                if (own)
                    *own = leafRegisters;
            }
            count += leafRegisters;
        }
        variable = root;
        return found;
    }

    // The elements of the array variable `id` (of `elements`) up to the
    // highest one the program reads where it reads it only at constant
    // indices of its first dimension; else `elements`.
    uint32_t readElements(uint32_t id, uint32_t elements) const
    {
        const SPIRType& type = glsl_.get_type_from_variable(id);
        if (elements <= 1 || type.array.size() != 1 || spirv_.size() < 5)
            return elements;
        std::unordered_map<uint32_t, uint32_t> constants;
        uint32_t read = 0;
        for (size_t at = 5; at < spirv_.size();) {
            const uint32_t op = spirv_[at] & 0xFFFFu, words = spirv_[at] >> 16;
            if (words == 0 || at + words > spirv_.size())
                return elements;
            if (op == spv::OpConstant && words == 4)
                constants[spirv_[at + 2]] = spirv_[at + 3];
            const bool chain = (op == spv::OpAccessChain || op == spv::OpInBoundsAccessChain) && words >= 5
                && spirv_[at + 3] == id;
            if (chain) {
                auto index = constants.find(spirv_[at + 4]);
                if (index == constants.end() || index->second >= elements)
                    return elements;
                read = std::max(read, index->second + 1);
            } else if (op != spv::OpName && op != spv::OpDecorate && op != spv::OpEntryPoint
                && !(op == spv::OpVariable && spirv_[at + 2] == id)) {
                for (size_t k = at + 1; k < at + words; ++k)
                    if (spirv_[k] == id)
                        return elements; // read whole, passed on, or of an index known only at run time
            }
            at += words;
        }
        return read == 0 ? elements : read;
    }

    // A global named `name`, or else a parameter of the entry point (an
    // object, or a structure or array holding objects beside values or
    // not): Direct3D binds the objects the entry point takes at registers of
    // their class after the global ones the stage uses, in the order of the
    // parameters, a structure's as a global structure's (its members
    // consecutive, an array's elements one register each).
    const DeclaredVariable* declaredObjectHolder(const std::string& name) const
    {
        if (auto v = facts_.variables.find(name); v != facts_.variables.end())
            return &v->second;
        auto p = entryParameters().find(name);
        return p == entryParameters().end() ? nullptr : &p->second;
    }

    // The entry point's parameters as declarations (of its last declaration,
    // the definition), read on first need.
    const std::map<std::string, DeclaredVariable>& entryParameters() const
    {
        if (entryParametersRead_)
            return entryParameters_;
        entryParametersRead_ = true;
        auto entries = declared_.get_entry_points_and_stages();
        auto declarations = entries.empty() ? facts_.semantics.end() : facts_.semantics.find(entries.front().name);
        if (declarations == facts_.semantics.end() || declarations->second.empty())
            return entryParameters_;
        const std::vector<DeclaredSemantic>& declaration = declarations->second.back();
        for (size_t k = 1; k < declaration.size(); ++k) {
            const DeclaredSemantic& p = declaration[k];
            DeclaredVariable v;
            v.typeName = p.typeName;
            v.rowMajor = p.rowMajor;
            v.order = kParameterOrder + uint32_t(k); // after every global declaration
            v.isArray = p.dimensions > 0;
            v.registers = std::max(p.registers, 1u);
            v.elements = p.dimensions == 1 ? p.registers : 0;
            v.classRegisters = p.classRegisters;
            v.element = p.element;
            v.sampleCount = p.sampleCount;
            entryParameters_.emplace(p.name, std::move(v));
        }
        return entryParameters_;
    }

    // The declarations of the members of a constant buffer made of
    // variables: the globals of $Globals, the entry point's uniform
    // parameters of $Params (whose registers place nothing).
    const std::map<std::string, DeclaredVariable>& declaredMembers(const std::string& blockName) const
    {
        return blockName == "$Params" ? entryParameters() : facts_.variables;
    }

    // "shadow_element1" -> "shadow", 1 when `shadow` is an array of samplers.
    bool samplerArrayElementName(const std::string& name, std::string& array, uint32_t& element) const
    {
        size_t at = name.rfind(samplerElementInfix);
        if (at == std::string::npos || at == 0)
            return false;
        std::string digits = name.substr(at + std::strlen(samplerElementInfix));
        if (digits.empty() || digits.size() > 4 || digits.find_first_not_of("0123456789") != std::string::npos)
            return false;
        auto declared = facts_.variables.find(name.substr(0, at));
        if (declared == facts_.variables.end() || declared->second.elements == 0)
            return false;
        element = uint32_t(std::stoul(digits));
        if (element >= declared->second.elements)
            return false;
        array = declared->first;
        return true;
    }

    // "input.sam_element1" -> "input.sam", 1: an element of an array of
    // samplers that was split after legalization (no global array the
    // source rewrite split, which samplerArrayElementName reads).
    static bool splitArrayElementName(const std::string& name, std::string& stem, uint32_t& element)
    {
        const size_t at = name.rfind(samplerElementInfix);
        if (at == std::string::npos || at == 0)
            return false;
        const std::string digits = name.substr(at + std::strlen(samplerElementInfix));
        if (digits.empty() || digits.size() > 4 || digits.find_first_not_of("0123456789") != std::string::npos)
            return false;
        stem = name.substr(0, at);
        element = uint32_t(std::stoul(digits));
        return true;
    }

    void resources(const spirv_cross::ShaderResources& res)
    {
        std::vector<const spirv_cross::Resource*> textures, samplers;
        for (const auto& r : res.separate_images)
            textures.push_back(&r);
        for (const auto& r : res.storage_buffers)
            if (glsl_.get_buffer_block_flags(r.id).get(spv::DecorationNonWritable))
                textures.push_back(&r);
        for (const auto& r : res.separate_samplers)
            samplers.push_back(&r);
        assignRegisters(textures, 't', textureBindingBase);
        std::vector<RegisterRange> samplerRanges = assignRegisters(samplers, 's', samplerBindingBase);
        // A pixel stage's unordered access views share their numbers with
        // its render targets: those below the highest target it writes are
        // the targets', and the views take the registers after them.
        std::vector<const spirv_cross::Resource*> views;
        for (const auto& r : res.storage_images)
            views.push_back(&r);
        // The hidden counter of a structured view (IncrementCounter,
        // Append, Consume) is part of the view: it takes no register of its
        // own, and OpenGL binds it at counterBindingBase + the view's.
        std::unordered_map<uint32_t, uint32_t> counted; // counter -> the buffer it counts
        for (const auto& r : res.storage_buffers) {
            uint32_t counter = 0;
            if (glsl_.buffer_get_hlsl_counter_buffer(r.id, counter))
                counted[counter] = r.id;
        }
        // A counter whose buffer the optimizer removed (the program only
        // moves the counter) stands for its view: it takes the view's
        // register and is listed under the view's name.
        for (const auto& r : res.storage_buffers) {
            const std::string name = glsl_.get_name(r.id);
            const size_t suffix = name.rfind("@count");
            if (counted.count(r.id) || suffix == std::string::npos || suffix + 6 != name.size())
                continue;
            for (const auto& b : res.storage_buffers)
                if (glsl_.get_name(b.id) == name.substr(0, suffix))
                    counted[r.id] = b.id;
            if (!counted.count(r.id))
                counterViews_[r.id] = name.substr(0, suffix);
        }
        std::unordered_set<uint32_t> withCounter;
        for (const auto& [counter, buffer] : counted)
            withCounter.insert(buffer);
        for (const auto& r : res.storage_buffers)
            if (!glsl_.get_buffer_block_flags(r.id).get(spv::DecorationNonWritable) && !counted.count(r.id))
                views.push_back(&r);
        uint32_t targets = 0;
        if (stage_ == Stage::Pixel)
            for (const SignatureElement& out : code_.outputs)
                if (out.systemValue == D3D_NAME_TARGET)
                    targets = std::max(targets, out.reg + 1);
        assignRegisters(views, 'u', uavBindingBase, targets);

        for (const ConstantBufferInfo& cb : code_.constantBuffers)
            code_.resources.push_back({cb.name, D3D_SIT_CBUFFER, cb.bindPoint, 1, D3D_SRV_DIMENSION_UNKNOWN, 0, 0,
                userPacked(cb.name, 'b')});
        for (const RegisterRange& range : samplerRanges)
            code_.resources.push_back({range.name, D3D_SIT_SAMPLER, range.first, range.count, 0, 0, 0,
                userPacked(range.name, 's')
                    | (resourceType(range.name) == "SamplerComparisonState" ? uint32_t(D3D_SIF_COMPARISON_SAMPLER) : 0u)});
        for (const auto& r : res.separate_images) {
            // glslang gives a texture that is also sampled with a comparison
            // sampler a second image variable of the same name and register;
            // Direct3D lists the texture once.
            // The texture of a Direct3D 9 style sampler (CombinedSamplers.h)
            // is listed under the sampler's name, as Direct3D lists it.
            static const std::string combined = "d3d11gl_texture_of_";
            std::string name = r.name.rfind(combined, 0) == 0 ? r.name.substr(combined.size()) : r.name;
            if (name != r.name && name.find(combinedMemberSeparator) != std::string::npos) // `v.s`
                name.replace(name.find(combinedMemberSeparator), std::strlen(combinedMemberSeparator), ".");
            uint32_t slot = registerOf(r.id, textureBindingBase);
            bool listed = std::any_of(code_.resources.begin(), code_.resources.end(), [&](const ResourceInfo& known) {
                return known.type == D3D_SIT_TEXTURE && known.bindPoint == slot && known.name == name;
            });
            if (listed)
                continue;
            // An array of textures takes one register per element.
            // Its sample count: a multisample texture's as declared (0 when
            // none is), every other texture's -1, as Direct3D reflects them.
            const SPIRType& t = glsl_.get_type(r.base_type_id);
            uint32_t samples = 0xFFFFFFFFu;
            if (t.image.ms) {
                const DeclaredVariable* declared = declaredObjectHolder(name);
                samples = declared ? declared->sampleCount : 0;
            }
            const ResourceElement element = elementOf(name, t);
            code_.resources.push_back({name, D3D_SIT_TEXTURE, slot, reflectedCount(r.id),
                uint32_t(dimensionOf(t)), element.returnType, samples,
                userPacked(name, 't') | componentFlags(element.components)});
        }
        for (const auto& r : res.storage_images) {
            const SPIRType& t = glsl_.get_type(r.type_id);
            const ResourceElement element = elementOf(r.name, t);
            code_.resources.push_back({r.name, D3D_SIT_UAV_RWTYPED, registerOf(r.id, uavBindingBase),
                std::max(reflectedCount(r.id), 1u), uint32_t(dimensionOf(t)), element.returnType, 0xFFFFFFFFu,
                userPacked(r.name, 'u') | componentFlags(element.components)});
        }
        for (const auto& r : res.storage_buffers) {
            if (counted.count(r.id))
                continue;
            bool readOnly = glsl_.get_buffer_block_flags(r.id).get(spv::DecorationNonWritable);
            if (readOnly && isTBuffer(r)) {
                const std::string name = declaredName(r);
                code_.resources.push_back({name, D3D_SIT_TBUFFER, registerOf(r.id, textureBindingBase), 1,
                    D3D_SRV_DIMENSION_UNKNOWN, 0, 0, userPacked(name, 't')});
                continue;
            }
            const auto view = counterViews_.find(r.id);
            const std::string name = view == counterViews_.end() ? r.name : view->second;
            D3D_SHADER_INPUT_TYPE type = readOnly ? D3D_SIT_STRUCTURED : D3D_SIT_UAV_RWSTRUCTURED;
            // A global's declared kind, or an entry point parameter's.
            const DeclaredVariable* declared = declaredObjectHolder(name);
            const std::string kind
                = declared == nullptr ? std::string() : declared->typeName.substr(0, declared->typeName.find('<'));
            if (readOnly)
                type = kind == "ByteAddressBuffer" ? D3D_SIT_BYTEADDRESS : type;
            else if (kind == "RWByteAddressBuffer" || kind == "RasterizerOrderedByteAddressBuffer")
                type = D3D_SIT_UAV_RWBYTEADDRESS;
            else if (kind == "AppendStructuredBuffer")
                type = D3D_SIT_UAV_APPEND_STRUCTURED;
            else if (kind == "ConsumeStructuredBuffer")
                type = D3D_SIT_UAV_CONSUME_STRUCTURED;
            else if (withCounter.count(r.id) || view != counterViews_.end())
                type = D3D_SIT_UAV_RWSTRUCTURED_WITH_COUNTER;
            // A structured buffer's NumSamples is its element's stride; a
            // raw buffer's is 0. A view that stands as its counter has its
            // element in the declared module.
            const bool raw = type == D3D_SIT_BYTEADDRESS || type == D3D_SIT_UAV_RWBYTEADDRESS;
            const spirv_cross::Compiler& module = view == counterViews_.end() ? glsl_ : declared_;
            const SPIRType* block = &glsl_.get_type(r.base_type_id);
            if (view != counterViews_.end()) {
                block = nullptr;
                for (const auto& b : declaredBuffers())
                    if (declared_.get_name(b.id) == name)
                        block = &declared_.get_type(b.base_type_id);
                if (block == nullptr)
                    throw ResourceError(name, "'" + name + "': a structured view used only through its counter "
                        + "needs its element's stride, which is not known here");
            }
            uint32_t stride = raw || block->member_types.empty()
                ? 0
                : structuredStride(module.get_type(block->member_types[0]),
                      [&module](uint32_t id) -> const SPIRType& { return module.get_type(id); });
            // A buffer of a structure that the front end made of words
            // (PackedStructuredBuffers.h) has its structure's stride.
            if (!raw && declared != nullptr && !block->member_types.empty()
                && module.get_type(block->member_types[0]).basetype != SPIRType::Struct) {
                std::string element = declared->element;
                if (element.rfind("struct ", 0) == 0)
                    element = element.substr(7);
                if (auto packed = facts_.packedElementStrides.find(element);
                    packed != facts_.packedElementStrides.end())
                    stride = packed->second;
            }
            code_.resources.push_back({name, type, registerOf(r.id, readOnly ? textureBindingBase : uavBindingBase), 1,
                D3D_SRV_DIMENSION_BUFFER, D3D_RETURN_TYPE_MIXED, stride, userPacked(name, readOnly ? 't' : 'u')});
        }
        sortListing(code_.resources);
        for (const auto& list : {res.separate_samplers, res.separate_images, res.storage_images, res.storage_buffers}) {
            for (const auto& r : list) {
                textureRegisters_[r.id] = registerOf(r.id, textureBindingBase);
                samplerRegisters_[r.id] = registerOf(r.id, samplerBindingBase);
                glsl_.unset_decoration(r.id, spv::DecorationBinding);
                glsl_.unset_decoration(r.id, spv::DecorationDescriptorSet);
            }
        }
        // An unordered access view is OpenGL's image unit or storage buffer
        // binding of its register's number.
        for (const spirv_cross::Resource* r : views)
            glsl_.set_decoration(r->id, spv::DecorationBinding,
                (counterViews_.count(r->id) ? counterBindingBase : 0) + assigned_.at(r->id));
        for (const auto& [counter, buffer] : counted)
            glsl_.set_decoration(counter, spv::DecorationBinding, counterBindingBase + assigned_.at(buffer));
    }

    void combinedSamplers()
    {
        uint32_t dummy = glsl_.build_dummy_sampler_for_combined_images();
        glsl_.build_combined_image_samplers();
        for (const auto& remap : glsl_.get_combined_image_samplers()) {
            SamplerPair pair;
            pair.textureSlot = textureRegisters_[remap.image_id];
            pair.samplerSlot = remap.sampler_id == dummy ? -1 : int32_t(samplerRegisters_[remap.sampler_id]);
            pair.glName = prefix_ + "t" + std::to_string(pair.textureSlot)
                + (pair.samplerSlot < 0 ? std::string("_load") : "_s" + std::to_string(pair.samplerSlot));
            // An array of textures becomes an array of combined samplers,
            // element i reading register textureSlot + i.
            const SPIRType& combined = glsl_.get_type_from_variable(remap.combined_id);
            pair.count = typeCount(combined);
            if (combined.array.size() > 1)
                for (size_t d = combined.array.size(); d-- > 0;) // SPIRV-Cross lists the innermost first
                    pair.dimensions.push_back(std::max(combined.array[d], 1u));
            glsl_.set_name(remap.combined_id, pair.glName);
            code_.samplerPairs.push_back(pair);
        }
    }

    spirv_cross::CompilerGLSL glsl_;
    std::vector<uint32_t> spirv_; // the words glsl_ translates, for readElements
    spirv_cross::Compiler declared_;
    Stage stage_;
    const SourceFacts& facts_;
    // Where the entry point's parameters stand among the declarations.
    static constexpr uint32_t kParameterOrder = 1u << 30;
    // The entry point's parameters as declarations (entryParameters).
    mutable std::map<std::string, DeclaredVariable> entryParameters_;
    mutable bool entryParametersRead_ = false;
    ShaderCode code_;
    std::string prefix_;
    std::unordered_map<uint32_t, uint32_t> assigned_; // variable -> register, where Direct3D's differs from glslang's
    std::unordered_map<uint32_t, std::string> counterViews_; // counter -> its view's name, the view's buffer removed
    // variable -> the registers reflection lists from its own up to the
    // last its entry point parameter reserves, where that ends inside it
    std::unordered_map<uint32_t, uint32_t> reflectedCount_;
    std::unordered_map<uint32_t, uint32_t> textureRegisters_;
    std::unordered_map<uint32_t, uint32_t> samplerRegisters_;
    std::vector<DistanceInput> distanceInputs_;
    std::vector<DistanceInput> distanceOutputs_;
    std::vector<RegisterInput> registerInputs_;  // of a vertex stage
    std::vector<RegisterInput> targetOutputs_;   // matrices a pixel stage writes
    std::map<std::string, std::string> memberSemantics_; // variable name -> semantic (StructSemantics.h)
    std::set<std::string> inputNames_;                    // of the linked inputs
    std::string rowMajorInputs_; // " <name>" of each row_major matrix input
    std::vector<std::pair<std::string, std::string>> inputAliases_; // a second input of a register -> the first
};

} // namespace

BackEndResult translateToGlsl(std::vector<uint32_t> spirv, std::vector<uint32_t> declared, Stage stage,
    const SourceFacts& facts)
{
    try {
        orderPhisForCopies(spirv);
        return Translator(std::move(spirv), std::move(declared), stage, facts).run();
    } catch (const ResourceError& e) {
        BackEndResult result;
        result.error = e.what();
        result.errorResource = e.resource;
        return result;
    } catch (const DeclarationError& e) {
        BackEndResult result;
        result.error = e.what();
        (e.kind == DeclarationError::Kind::Placement ? result.errorPlacement : result.errorSignature) = e.declaration;
        return result;
    } catch (const std::exception& e) {
        BackEndResult result;
        result.error = e.what();
        return result;
    }
}

} // namespace d3d11gl
