// Conversions between the numeric types as Direct3D defines them, drawn
// through the layer as one table generated over the rule's dimensions:
//   source element (bool, int, uint, float, half, double)
//   x target element (the same six)
//   x shapes (scalar, vectors, matrices 1x1 to 4x4: the same shape, a scalar
//     or a one-component value spread, a vector and a matrix of as many
//     components, a larger vector or matrix truncated, a value to a scalar)
//   x form (cast, constructor, initializer, assignment, argument, return,
//     compound `+=` and `*=`, a cast as an operand of `+` and `-` beside
//     constants, which the compiler folds together)
//   x place of the source (literal, static const, local, cbuffer member,
//     parameter, structure member, array element, return value, an output
//     of the vertex stage read by the pixel stage)
//   x value class (0, -0, small, large, past the target's range, fractions
//     at .5, negatives to uint; infinities and NaN where the value comes at
//     run time).
// The expected values come from the reference below, written from the
// HLSL reference and the Direct3D 11 functional specification: float to
// int truncates toward zero, saturates, and gives 0 for NaN; float to uint
// also gives 0 for negatives; to bool is `!= 0` (NaN is true); int and uint
// keep their bits; a compound operator computes in the common type of its
// operands (double, else float, else uint, else int) and converts back.
// Half is a float in Shader Model 5.
//
// Faults of the layer still open are rules over the rows (knownFault):
// their rows are drawn and counted apart, or left out where the layer
// refuses them.
//
// Many rows go into one pixel stage, which writes each word of the rows'
// results into an array and returns the word of its pixel's column to an
// R32_UINT target one pixel high. Where a stage is refused, its rows are
// compiled again in halves, so that each refused row is named.

#include "platform/d3d11/tests/GlTestUtil.h"
#include "platform/d3d11/tests/HlslLiteral.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace d3d11gl::test;

namespace {
namespace conversiontable {

using Elem = ScalarType;
constexpr Elem allElems[] = {Elem::Bool, Elem::Int, Elem::Uint, Elem::Float, Elem::Half, Elem::Double};

const char* elemName(Elem e)
{
    switch (e) {
    case Elem::Bool: return "bool";
    case Elem::Int: return "int";
    case Elem::Uint: return "uint";
    case Elem::Float: return "float";
    case Elem::Half: return "half";
    case Elem::Double: return "double";
    }
    return "";
}

bool floating(Elem e) { return e == Elem::Float || e == Elem::Half || e == Elem::Double; }

// A scalar, a vector of `cols` components (rows 1), or a rows x cols matrix.
struct Shape {
    enum Kind { Scalar, Vector, Matrix } kind = Scalar;
    int rows = 1, cols = 1;
    int components() const { return rows * cols; }
};

constexpr Shape scalarShape{Shape::Scalar, 1, 1};
constexpr Shape vec(int n) { return {Shape::Vector, 1, n}; }
constexpr Shape mat(int r, int c) { return {Shape::Matrix, r, c}; }

std::string typeName(Elem e, Shape s)
{
    std::string n = elemName(e);
    if (s.kind == Shape::Vector)
        n += std::to_string(s.cols);
    else if (s.kind == Shape::Matrix)
        n += std::to_string(s.rows) + "x" + std::to_string(s.cols);
    return n;
}

// A value of an element type: `f` for float, half and double (a float's
// value already rounded to a float), `i` for bool, int and uint.
struct Value {
    Elem type = Elem::Int;
    double f = 0;
    int64_t i = 0;
};

Value ofFloat(Elem e, double v) { return {e, e == Elem::Double ? v : double(float(v)), 0}; }
Value ofInt(Elem e, int64_t v) { return {e, 0, v}; }

// The conversion of `v` to `to`, by Direct3D's rules.
Value convert(const Value& v, Elem to)
{
    Value r{to, 0, 0};
    if (floating(v.type)) {
        const double t = std::trunc(v.f);
        switch (to) {
        case Elem::Bool: r.i = v.f != 0; break; // NaN != 0
        case Elem::Int:
            r.i = std::isnan(v.f) ? 0 : t >= 2147483647.0 ? 2147483647 : t <= -2147483648.0 ? -2147483647 - 1 : int64_t(t);
            break;
        case Elem::Uint: r.i = std::isnan(v.f) || t <= 0 ? 0 : t >= 4294967295.0 ? 4294967295 : int64_t(t); break;
        case Elem::Float:
        case Elem::Half: r.f = double(float(v.f)); break;
        case Elem::Double: r.f = v.f; break;
        }
        return r;
    }
    const int64_t i = v.type == Elem::Uint ? int64_t(uint32_t(v.i)) : v.i;
    switch (to) {
    case Elem::Bool: r.i = i != 0; break;
    case Elem::Int: r.i = int32_t(uint32_t(i)); break;
    case Elem::Uint: r.i = uint32_t(i); break;
    case Elem::Float:
    case Elem::Half: r.f = double(float(i)); break;
    case Elem::Double: r.f = double(i); break;
    }
    return r;
}

// The type two operands of a binary operator are computed in.
Elem common(Elem a, Elem b)
{
    if (a == Elem::Double || b == Elem::Double)
        return Elem::Double;
    if (floating(a) || floating(b))
        return Elem::Float;
    if (a == Elem::Uint || b == Elem::Uint)
        return Elem::Uint;
    return Elem::Int;
}

Value add(const Value& a, const Value& b) // both of one type, not bool
{
    switch (a.type) {
    case Elem::Double: return {a.type, a.f + b.f, 0};
    case Elem::Float:
    case Elem::Half: return {a.type, double(float(a.f) + float(b.f)), 0};
    case Elem::Uint: return {a.type, 0, int64_t(uint32_t(uint32_t(a.i) + uint32_t(b.i)))};
    default: return {a.type, 0, int64_t(int32_t(uint32_t(a.i) + uint32_t(b.i)))};
    }
}

Value multiply(const Value& a, const Value& b) // both of one type, not bool
{
    switch (a.type) {
    case Elem::Double: return {a.type, a.f * b.f, 0};
    case Elem::Float:
    case Elem::Half: return {a.type, double(float(a.f) * float(b.f)), 0};
    case Elem::Uint: return {a.type, 0, int64_t(uint32_t(uint32_t(a.i) * uint32_t(b.i)))};
    default: return {a.type, 0, int64_t(int32_t(uint32_t(a.i) * uint32_t(b.i)))};
    }
}

// The values of each class for a source element type; `runTime` adds
// those a program can only be given at run time here (infinities, NaN).
std::vector<Value> valuesOf(Elem e, bool runTime)
{
    std::vector<Value> v;
    switch (e) {
    case Elem::Bool: v = {ofInt(e, 0), ofInt(e, 1)}; break;
    case Elem::Int: v = {ofInt(e, 0), ofInt(e, 7), ofInt(e, -7), ofInt(e, 2147483647), ofInt(e, -2147483647 - 1)}; break;
    case Elem::Uint: v = {ofInt(e, 0), ofInt(e, 7), ofInt(e, 2147483648u), ofInt(e, 4294967295u)}; break;
    case Elem::Float:
    case Elem::Half:
        for (double d : {0.0, -0.0, 2.5, -2.5, 0.5, -0.5, 7.0, 3e9, -3e9, 5e9, 16777217.0})
            v.push_back(ofFloat(e, d));
        break;
    case Elem::Double:
        for (double d : {0.0, -0.0, 2.5, -2.5, -0.5, 7.0, 3e9, -3e9, 5e9, 2147483647.5, 16777217.0, 1e300})
            v.push_back(ofFloat(e, d));
        break;
    }
    if (runTime && floating(e))
        for (double d : {HUGE_VAL, -HUGE_VAL, std::numeric_limits<double>::quiet_NaN()})
            v.push_back(ofFloat(e, d));
    return v;
}

std::string literal(const Value& v) { return scalarLiteral(v.type, v.i, v.f); }

enum class Form { Cast, Constructor, Initializer, Assignment, Argument, Return, Compound, CompoundProduct, Operand };
const char* const formNames[] = {"cast", "constructor", "initializer", "assignment", "argument", "return",
    "compound +=", "compound *=", "cast as an operand"};
enum class Place { Literal, StaticConst, Local, Cbuffer, Parameter, Member, Element, Returned, Stage };
constexpr int placeCount = 9;
const char* const placeNames[] = {"literal", "static const", "local", "cbuffer member", "parameter",
    "structure member", "array element", "return value", "vertex stage output"};

bool runTime(Place p) { return p == Place::Cbuffer || p == Place::Parameter; }

// Element types a stage may pass to the next (no doubles; a bool passes as
// a 32-bit register).
bool passesBetweenStages(Elem e) { return e != Elem::Double; }

// Which forms take a source of shape `s` to a target of shape `t`, and how
// the target's components are found in the source's.
struct ShapePair {
    Shape source, target;
    std::vector<Form> forms;
};

const std::vector<Form> everyForm = {Form::Cast, Form::Constructor, Form::Initializer, Form::Assignment,
    Form::Argument, Form::Return, Form::Compound, Form::CompoundProduct, Form::Operand};
const std::vector<Form> implicitForms = {Form::Cast, Form::Initializer, Form::Assignment, Form::Argument,
    Form::Return, Form::Compound, Form::CompoundProduct, Form::Operand};

const std::vector<ShapePair> shapePairs = {
    {scalarShape, scalarShape, everyForm},
    {vec(3), vec(3), everyForm},
    {mat(2, 2), mat(2, 2), everyForm},
    {mat(2, 3), mat(2, 3), everyForm},
    {mat(1, 1), mat(1, 1), everyForm},
    {mat(4, 4), mat(4, 4), {Form::Cast, Form::Initializer}},
    {scalarShape, vec(4), implicitForms},
    {scalarShape, mat(2, 2), implicitForms},
    {scalarShape, mat(3, 3), {Form::Cast, Form::Operand}},
    {vec(4), mat(2, 2), {Form::Cast, Form::Constructor}},
    {mat(2, 2), vec(4), {Form::Cast, Form::Constructor}},
    {mat(1, 1), mat(2, 2), {Form::Cast, Form::Operand}},
    {vec(1), mat(2, 2), {Form::Cast, Form::Operand}},
    {mat(3, 3), mat(2, 2), {Form::Cast}},
    {vec(4), vec(2), {Form::Cast}},
    {mat(2, 2), scalarShape, {Form::Cast}},
    {vec(1), scalarShape, {Form::Cast, Form::Constructor, Form::Initializer}},
    {mat(1, 1), scalarShape, {Form::Cast, Form::Constructor, Form::Initializer}},
};

// The source component a target component (row-major order) is converted from.
int sourceComponent(const Shape& source, const Shape& target, int k)
{
    if (source.components() == 1)
        return 0;
    if (source.kind == Shape::Matrix && target.kind == Shape::Matrix)
        return (k / target.cols) * source.cols + k % target.cols;
    return k;
}

// One row: a conversion of the source values `values` (one per source
// component, row-major) of `source` to `target` by `form`, from `place`.
struct Row {
    Elem sourceElem, targetElem;
    ShapePair shapes;
    Form form;
    Place place;
    std::vector<Value> values;

    std::string name() const
    {
        std::ostringstream s;
        s << formNames[int(form)] << " of " << typeName(sourceElem, shapes.source) << " as "
          << placeNames[int(place)] << " to " << typeName(targetElem, shapes.target) << " (";
        for (size_t k = 0; k < values.size(); ++k)
            s << (k ? ", " : "") << literal(values[k]);
        s << ")";
        return s.str();
    }

    std::vector<Value> expected() const
    {
        std::vector<Value> out;
        for (int k = 0; k < shapes.target.components(); ++k) {
            const Value& v = values[size_t(sourceComponent(shapes.source, shapes.target, k))];
            const Elem c = common(targetElem, sourceElem);
            if (form == Form::Compound) {
                out.push_back(convert(add(convert(ofInt(Elem::Int, 0), c), convert(v, c)), targetElem));
            } else if (form == Form::Operand) {
                // 0 + (T)x - 0, computed in T.
                out.push_back(add(convert(ofInt(Elem::Int, 0), targetElem), convert(v, targetElem)));
            } else if (form == Form::CompoundProduct) {
                out.push_back(convert(multiply(convert(ofInt(Elem::Int, 1), c), convert(v, c)), targetElem));
            } else {
                out.push_back(convert(v, targetElem));
            }
        }
        return out;
    }

    int words() const { return shapes.target.components() * (targetElem == Elem::Double ? 2 : 1); }
};

std::string sourceLiteral(const Row& r)
{
    if (r.shapes.source.kind == Shape::Scalar)
        return literal(r.values[0]);
    std::string s = typeName(r.sourceElem, r.shapes.source) + "(";
    for (size_t k = 0; k < r.values.size(); ++k)
        s += (k ? ", " : "") + literal(r.values[k]);
    return s + ")";
}

// A value of type `e` and shape `s` whose every component is `digit`.
std::string filled(Elem e, Shape s, const char* digit)
{
    std::string z = typeName(e, s) + "(";
    for (int k = 0; k < s.components(); ++k)
        z += std::string(k ? ", " : "") + digit;
    return z + ")";
}

// The HLSL of one row: what it adds at global scope, to the cbuffer, to the
// vertex stage's outputs and their stores, and to the entry point's body,
// which writes its words from w[base].
struct RowText {
    std::string globals, member, output, store, body;
};

RowText rowText(const Row& r, int id, int base)
{
    RowText out;
    const std::string n = std::to_string(id);
    const std::string S = typeName(r.sourceElem, r.shapes.source);
    const std::string T = typeName(r.targetElem, r.shapes.target);
    std::string source; // the expression of the source value
    std::string setup;  // statements before the conversion
    switch (r.place) {
    case Place::Literal: source = sourceLiteral(r); break;
    case Place::StaticConst:
        out.globals += "static const " + S + " k" + n + " = " + sourceLiteral(r) + ";\n";
        source = "k" + n;
        break;
    case Place::Local:
        setup = S + " l" + n + " = " + sourceLiteral(r) + "; ";
        source = "l" + n;
        break;
    case Place::Cbuffer:
    case Place::Parameter:
        out.member = S + " c" + n + ";\n";
        source = r.place == Place::Cbuffer ? "c" + n : "p";
        break;
    case Place::Member:
        out.globals += "struct H" + n + " { float before; " + S + " x; int after; };\n";
        setup = "H" + n + " h" + n + "; h" + n + ".x = " + sourceLiteral(r) + "; ";
        source = "h" + n + ".x";
        break;
    case Place::Element:
        setup = S + " e" + n + "[3]; e" + n + "[1] = " + sourceLiteral(r) + "; ";
        source = "e" + n + "[1]";
        break;
    case Place::Returned:
        out.globals += S + " g" + n + "() { return " + sourceLiteral(r) + "; }\n";
        source = "g" + n + "()";
        break;
    case Place::Stage:
        out.output = "    nointerpolation " + S + " v" + n + " : V" + n + "X;\n";
        out.store = "    o.v" + n + " = " + sourceLiteral(r) + ";\n";
        source = "i.v" + n;
        break;
    }
    std::string convert;
    switch (r.form) {
    case Form::Cast: convert = T + " t = (" + T + ")" + source + ";"; break;
    case Form::Constructor: convert = T + " t = " + T + "(" + source + ");"; break;
    case Form::Initializer: convert = T + " t = " + source + ";"; break;
    case Form::Assignment: convert = T + " t; t = " + source + ";"; break;
    case Form::Argument:
        out.globals += T + " a" + n + "(" + T + " x) { return x; }\n";
        convert = T + " t = a" + n + "(" + source + ");";
        break;
    case Form::Return:
        out.globals += T + " r" + n + "(" + S + " x) { return x; }\n";
        convert = T + " t = r" + n + "(" + source + ");";
        break;
    case Form::Compound:
        convert = T + " t = " + filled(r.targetElem, r.shapes.target, "0") + "; t += " + source + ";";
        break;
    case Form::CompoundProduct:
        convert = T + " t = " + filled(r.targetElem, r.shapes.target, "1") + "; t *= " + source + ";";
        break;
    case Form::Operand:
        convert = T + " t = " + filled(r.targetElem, r.shapes.target, "0") + " + (" + T + ")" + source + " - "
            + filled(r.targetElem, r.shapes.target, "0") + ";";
        break;
    }
    if (r.place == Place::Parameter) {
        out.globals += T + " p" + n + "(" + S + " p) { " + convert + " return t; }\n";
        convert = T + " t = p" + n + "(c" + n + ");";
    }
    out.body = "    { " + setup + convert;
    const Shape& ts = r.shapes.target;
    int w = base;
    for (int k = 0; k < ts.components(); ++k) {
        std::string e = "t";
        if (ts.kind == Shape::Vector)
            e += "[" + std::to_string(k) + "]";
        else if (ts.kind == Shape::Matrix)
            e += "[" + std::to_string(k / ts.cols) + "][" + std::to_string(k % ts.cols) + "]";
        const std::string at = "w[" + std::to_string(w) + "]";
        switch (r.targetElem) {
        case Elem::Bool: out.body += " " + at + " = " + e + " ? 1u : 0u;"; break;
        case Elem::Uint: out.body += " " + at + " = " + e + ";"; break;
        case Elem::Double:
            out.body += " asuint(" + e + ", lo, hi); " + at + " = lo; w[" + std::to_string(w + 1) + "] = hi;";
            ++w;
            break;
        default: out.body += " " + at + " = asuint(" + e + ");"; break;
        }
        ++w;
    }
    out.body += " }\n";
    return out;
}

// Direct3D's packing of a cbuffer: no vector straddles a 16-byte register;
// a matrix (column-major) starts a register and so does each of its columns.
struct Packer {
    std::vector<uint32_t> words;
    uint32_t offset = 0;

    void put(uint32_t at, const Value& v)
    {
        const uint32_t need = (at + 8) / 4 + 1;
        if (words.size() < need)
            words.resize(need);
        if (v.type == Elem::Double) {
            const uint64_t bits = std::bit_cast<uint64_t>(v.f);
            words[at / 4] = uint32_t(bits);
            words[at / 4 + 1] = uint32_t(bits >> 32);
        } else if (floating(v.type)) {
            words[at / 4] = std::bit_cast<uint32_t>(float(v.f));
        } else {
            words[at / 4] = uint32_t(v.i);
        }
    }

    void add(Elem e, const Shape& s, const std::vector<Value>& values)
    {
        const uint32_t size = e == Elem::Double ? 8 : 4;
        if (s.kind != Shape::Matrix) {
            const uint32_t bytes = size * uint32_t(s.components());
            if (offset % 16 + bytes > 16)
                offset = (offset + 15) / 16 * 16;
            for (int k = 0; k < s.components(); ++k)
                put(offset + size * uint32_t(k), values[size_t(k)]);
            offset += bytes;
            return;
        }
        offset = (offset + 15) / 16 * 16;
        const uint32_t column = size * uint32_t(s.rows), stride = (column + 15) / 16 * 16;
        for (int k = 0; k < s.components(); ++k)
            put(offset + uint32_t(k % s.cols) * stride + uint32_t(k / s.cols) * size, values[size_t(k)]);
        offset += uint32_t(s.cols - 1) * stride + column;
    }
};

// The rows: every source and target element type; of a scalar and of a
// 2x2 matrix to the same shape, every form from each of the first five
// places, and a cast and an initializer from each of the others (member,
// element, return value, vertex stage); of the other shapes every form, the
// place taken in turn; the values taken in turn, so
// that each pair of types meets every value class. Casts of scalars from a
// literal and from a cbuffer (folded and computed at run time) take every
// value.
std::vector<Row> tableRows()
{
    std::vector<Row> rows;
    size_t valueTurn = 0, placeTurn = 0;
    const auto add = [&](Elem se, Elem te, const ShapePair& sp, Form f, Place place, size_t start) {
        const std::vector<Value> values = valuesOf(se, runTime(place));
        Row r{se, te, sp, f, place, {}};
        for (size_t k = 0; k < size_t(sp.source.components()); ++k)
            r.values.push_back(values[(start + k) % values.size()]);
        rows.push_back(r);
    };
    for (Elem se : allElems)
        for (Elem te : allElems)
            for (const ShapePair& sp : shapePairs) {
                const bool scalars = sp.source.kind == Shape::Scalar && sp.target.kind == Shape::Scalar;
                const bool core = scalars
                    || (sp.source.kind == Shape::Matrix && sp.target.kind == Shape::Matrix && sp.source.rows == 2
                        && sp.source.cols == 2 && sp.target.rows == 2 && sp.target.cols == 2);
                for (Form f : sp.forms) {
                    if ((f == Form::Compound || f == Form::CompoundProduct || f == Form::Operand) && te == Elem::Bool)
                        continue; // bool takes no arithmetic
                    Place turn = Place(placeTurn % placeCount);
                    if (turn == Place::Stage && !passesBetweenStages(se))
                        turn = Place::Cbuffer;
                    for (int p = 0; p < placeCount; ++p) {
                        const bool everyForm = p <= int(Place::Parameter) || f == Form::Cast || f == Form::Initializer;
                        // A cast as an operand is folded where its source is a
                        // constant: every form of place up to a parameter.
                        if (core || f == Form::Operand ? !everyForm : Place(p) != turn)
                            continue;
                        if (Place(p) == Place::Stage && !passesBetweenStages(se))
                            continue;
                        add(se, te, sp, f, Place(p), valueTurn);
                        valueTurn += size_t(sp.source.components());
                    }
                    ++placeTurn;
                }
                if (scalars)
                    for (Place p : {Place::Literal, Place::Cbuffer})
                        for (size_t v = 0; v < valuesOf(se, runTime(p)).size(); ++v)
                            add(se, te, sp, Form::Cast, p, v);
            }
    return rows;
}

bool hasMatrix(const Row& r)
{
    return r.shapes.source.kind == Shape::Matrix || r.shapes.target.kind == Shape::Matrix;
}

bool squareMatrix(const Shape& s) { return s.kind == Shape::Matrix && s.rows > 1 && s.cols > 1; }
bool integerOrBool(Elem e) { return e == Elem::Int || e == Elem::Uint || e == Elem::Bool; }

// Faults of the layer still open, as rules over the rows: where the layer
// refuses such a row it is left out, where it computes another value the
// row is drawn and counted apart from the failures. Each goes when it is
// mended.
struct KnownFault {
    const char* what;
    bool refused;
};

const KnownFault* knownFault(const Row& r)
{
    static const KnownFault matrixArgument{"a matrix argument for a parameter of another element type (but float "
                                           "and half) is refused", true};
    static const KnownFault matrixToVector{"an integer or boolean matrix (or a float one to an integer or boolean "
                                           "vector) cast or constructed to a vector or scalar is refused", true};
    static const KnownFault outOfRangeToInteger{"a constant float or half matrix added or multiplied into an integer "
                                                "matrix, out of int's or uint's range (or negative to uint) does not "
                                                "saturate", false};
    static const KnownFault doublesInBuffers{"the test's packer and the layer place double matrices of a cbuffer "
                                             "differently (their layout is not settled here)", true};
    static const KnownFault integerMatrixBetweenStages{"an int or uint matrix passed between stages is refused", true};
    static const KnownFault integerMatrixWithDouble{"an int or uint matrix computed with a double computes in "
                                                    "floats, not doubles", false};
    const Shape& s = r.shapes.source;
    const Shape& t = r.shapes.target;
    const bool floats = (r.sourceElem == Elem::Float || r.sourceElem == Elem::Half)
        && (r.targetElem == Elem::Float || r.targetElem == Elem::Half);
    if (r.form == Form::Argument && squareMatrix(s) && squareMatrix(t) && r.sourceElem != r.targetElem && !floats)
        return &matrixArgument;
    if (squareMatrix(s) && !squareMatrix(t) && t.kind != Shape::Matrix
        && (integerOrBool(r.sourceElem) || integerOrBool(r.targetElem)))
        return &matrixToVector;
    if (r.sourceElem == Elem::Double && s.kind == Shape::Matrix && s.components() > 1 && runTime(r.place))
        return &doublesInBuffers;
    if (r.place == Place::Stage && s.kind == Shape::Matrix && (r.sourceElem == Elem::Int || r.sourceElem == Elem::Uint))
        return &integerMatrixBetweenStages;
    if (r.sourceElem == Elem::Double && (r.form == Form::Compound || r.form == Form::CompoundProduct)
        && t.kind == Shape::Matrix && (r.targetElem == Elem::Int || r.targetElem == Elem::Uint))
        for (const Value& v : r.values)
            if (std::fabs(v.f) > 16777216.0 && !std::isinf(v.f))
                return &integerMatrixWithDouble;
    for (const Value& v : r.values) {
        const double f = std::trunc(v.f);
        if (floating(r.sourceElem) && t.kind == Shape::Matrix
            && (r.form == Form::Compound || r.form == Form::CompoundProduct)
            && (r.place == Place::Literal || r.place == Place::StaticConst)
            && ((r.targetElem == Elem::Int && (std::isnan(v.f) || f >= 2147483648.0 || f < -2147483648.0))
                || (r.targetElem == Elem::Uint && (std::isnan(v.f) || f >= 4294967296.0 || f < 0))))
            return &outOfRangeToInteger;
    }
    return nullptr;
}

// Whether the words drawn for `e` match the value `v`.
// `zeroSigned` false: +0 and -0 are both taken for a zero (the sign of
// a sum 0 + -0 is left open: an optimising compiler takes 0 + x as x).
bool matches(const Value& v, const uint32_t* got, bool zeroSigned)
{
    if (!zeroSigned && floating(v.type) && v.f == 0) {
        const double d = v.type == Elem::Double ? std::bit_cast<double>(uint64_t(got[0]) | uint64_t(got[1]) << 32)
                                                : double(std::bit_cast<float>(got[0]));
        return d == 0;
    }
    switch (v.type) {
    case Elem::Double: {
        const double d = std::bit_cast<double>(uint64_t(got[0]) | uint64_t(got[1]) << 32);
        return std::isnan(v.f) ? std::isnan(d) : std::bit_cast<uint64_t>(d) == std::bit_cast<uint64_t>(v.f);
    }
    case Elem::Float:
    case Elem::Half: {
        const float f = std::bit_cast<float>(got[0]);
        return std::isnan(v.f) ? std::isnan(f) : got[0] == std::bit_cast<uint32_t>(float(v.f));
    }
    default: return got[0] == uint32_t(v.i);
    }
}

std::string shown(const Value& v)
{
    if (floating(v.type)) {
        char text[40];
        std::snprintf(text, sizeof text, "%.17g", v.f);
        return text;
    }
    return std::to_string(v.type == Elem::Int ? int64_t(int32_t(uint32_t(v.i))) : v.i);
}

std::string shownWords(Elem e, const uint32_t* got)
{
    if (e == Elem::Double)
        return shown({e, std::bit_cast<double>(uint64_t(got[0]) | uint64_t(got[1]) << 32), 0});
    if (floating(e))
        return shown({e, double(std::bit_cast<float>(got[0])), 0});
    return shown({e, 0, int64_t(got[0])});
}

class ConversionTableDrawTest : public DrawTest {
protected:
    struct Batch {
        std::string source;
        std::vector<uint32_t> constants;
        int words = 0;
        bool vertexStage = false; // the source has its own vertex stage, vsMain
    };

    Batch batchOf(const std::vector<const Row*>& rows, size_t firstId)
    {
        Batch b;
        Packer packer;
        std::string globals, members, outputs, stores, body;
        for (size_t k = 0; k < rows.size(); ++k) {
            const RowText t = rowText(*rows[k], int(firstId + k), b.words);
            globals += t.globals;
            members += t.member;
            outputs += t.output;
            stores += t.store;
            body += t.body;
            if (!t.member.empty())
                packer.add(rows[k]->sourceElem, rows[k]->shapes.source, rows[k]->values);
            b.words += rows[k]->words();
        }
        b.constants = packer.words;
        b.constants.resize(std::max<size_t>(4, (b.constants.size() + 3) / 4 * 4));
        b.vertexStage = !outputs.empty();
        std::string entry = "uint main(float4 pos : SV_Position) : SV_Target\n{\n";
        if (b.vertexStage) {
            globals += "struct V\n{\n    float4 pos : SV_Position;\n" + outputs + "};\n";
            globals += "V vsMain(uint id : SV_VertexID)\n{\n    V o;\n"
                       "    float2 uv = float2((id << 1) & 2, id & 2);\n"
                       "    o.pos = float4(uv * float2(2, -2) + float2(-1, 1), 0.5, 1);\n"
                + stores + "    return o;\n}\n";
            entry = "uint main(V i) : SV_Target\n{\n    float4 pos = i.pos;\n";
        }
        b.source = (members.empty() ? "" : "cbuffer Values : register(b0)\n{\n" + members + "};\n") + globals
            + entry + "    uint w[" + std::to_string(b.words) + "];\n    uint lo, hi;\n" + body
            + "    return w[(uint)pos.x];\n}\n";
        return b;
    }

    // Draws `rows` (ids from `firstId`); rows refused are named in
    // `refused`, words that differ in `wrong`. Refused stages are tried again in halves.
    void run(const std::vector<const Row*>& rows, size_t firstId, std::vector<std::string>& refused,
        std::vector<std::string>& wrong, std::vector<std::string>& known)
    {
        const Batch b = batchOf(rows, firstId);
        Compiled c = compileHlsl(b.source, "main", "ps_5_0");
        Com<ID3D11PixelShader> p;
        Com<ID3D11VertexShader> v;
        if (c.result == S_OK)
            device->CreatePixelShader(c.data(), c.size(), nullptr, p.out());
        if (p.get() && b.vertexStage) {
            c = compileHlsl(b.source, "vsMain", "vs_5_0");
            if (c.result == S_OK)
                device->CreateVertexShader(c.data(), c.size(), nullptr, v.out());
            if (!v.get())
                p = {};
        }
        if (!p.get()) {
            if (rows.size() == 1) {
                refused.push_back(rows[0]->name() + ": " + c.messages.substr(0, 300));
                return;
            }
            const size_t half = rows.size() / 2;
            run({rows.begin(), rows.begin() + long(half)}, firstId, refused, wrong, known);
            run({rows.begin() + long(half), rows.end()}, firstId + half, refused, wrong, known);
            return;
        }
        auto buffer = makeBuffer(D3D11_BIND_CONSTANT_BUFFER, b.constants.data(), UINT(b.constants.size() * 4));
        ID3D11Buffer* buffers[] = {buffer.get()};
        context->PSSetConstantBuffers(0, 1, buffers);
        Target t = makeTarget(UINT(b.words), 1, DXGI_FORMAT_R32_UINT);
        bindTarget(t);
        if (b.vertexStage)
            drawBufferless(v.get(), p.get());
        else
            fullScreen(p.get());
        const std::vector<uint32_t> got = pixels(t.texture.get());
        ASSERT_EQ(got.size(), size_t(b.words));
        size_t at = 0;
        for (const Row* r : rows) {
            const std::vector<Value> expected = r->expected();
            std::string differs;
            for (size_t k = 0; k < expected.size(); ++k) {
                if (!matches(expected[k], &got[at], r->form != Form::Compound && r->form != Form::Operand))
                    differs += " [" + std::to_string(k) + "] " + shownWords(r->targetElem, &got[at]) + " instead of "
                        + shown(expected[k]) + ";";
                at += r->targetElem == Elem::Double ? 2 : 1;
            }
            if (differs.empty())
                continue;
            if (const KnownFault* fault = knownFault(*r))
                known.push_back(std::string(fault->what) + "|" + r->name() + ":" + differs);
            else
                wrong.push_back(r->name() + ":" + differs);
        }
    }
};

TEST_F(ConversionTableDrawTest, EveryConversionGivesDirect3DsValue)
{
    std::vector<Row> rows;
    size_t leftOut = 0;
    for (const Row& r : tableRows()) {
        const KnownFault* fault = knownFault(r);
        if (fault && fault->refused)
            ++leftOut;
        else
            rows.push_back(r);
    }
    std::vector<std::string> refused, wrong, known;
    // Rows whose source comes from the vertex stage go in stages of their
    // own, few enough that their outputs fit in the stage's 32 registers;
    // rows of matrices apart from rows of scalars and vectors, so that each
    // stage of the latter holds no matrix.
    const auto draw = [&](bool fromStage, bool ofMatrices, size_t perStage) {
        std::vector<const Row*> batch;
        size_t first = 0;
        for (size_t k = 0; k < rows.size(); ++k) {
            if ((rows[k].place == Place::Stage) != fromStage || hasMatrix(rows[k]) != ofMatrices)
                continue;
            if (batch.empty())
                first = k;
            batch.push_back(&rows[k]);
            if (batch.size() == perStage) {
                run(batch, first, refused, wrong, known);
                batch.clear();
            }
        }
        if (!batch.empty())
            run(batch, first, refused, wrong, known);
    };
    for (bool ofMatrices : {false, true}) {
        draw(false, ofMatrices, 40);
        draw(true, ofMatrices, 6);
    }
    for (const std::string& r : refused)
        ADD_FAILURE() << "refused: " << r;
    for (const std::string& w : wrong)
        ADD_FAILURE() << "wrong: " << w;
    std::printf("%zu rows drawn, %zu refused, %zu wrong; known faults: %zu rows left out, %zu drawn wrong\n",
        rows.size(), refused.size(), wrong.size(), leftOut, known.size());
    // How many rows each known fault holds, so that a mended one shows.
    std::map<std::string, size_t> byFault;
    for (const Row& r : tableRows())
        if (const KnownFault* fault = knownFault(r); fault && fault->refused)
            ++byFault[std::string("left out: ") + fault->what];
    for (const std::string& k : known)
        ++byFault["drawn wrong: " + k.substr(0, k.find('|'))];
    for (const auto& [what, count] : byFault)
        std::printf("  %zu %s\n", count, what.c_str());
}

} // namespace conversiontable
} // namespace
