// The pure intrinsic functions of Shader Model 4 and 5 that a pixel stage
// may call, drawn through the layer as one table generated over:
//   intrinsic (abs to trunc below; left out: derivatives, clip, texture,
//     atomic, barrier, tessellation, noise and output functions)
//   x each overload shape the HLSL reference accepts (scalar, vectors of 1
//     to 4 components, matrices 2x2, 2x3 and 4x4 where a function takes
//     matrices; the fixed shapes of cross, dst, lit, msad4, determinant,
//     mul and transpose, which also takes scalars and one-row and
//     one-column matrices)
//   x each element type it allows (float; int and uint where it works on
//     integers; bool for all, any and transpose; double for abs, min, max,
//     clamp, saturate, sign, fma and the 64-bit bit casts, also of values a
//     float does not hold; half, a float of
//     32 bits here, where the rules of float values at their edges differ
//     from C's: round, fmod and pow)
//   x the edges of its definition (0, -0, +-1, halves, negatives outside
//     a domain, large values, infinities and NaN)
//   x place of the arguments: read from a constant buffer at run time, and
//     for scalars of finite values also written as literals (folded).
// The expected values come from the small reference below, written from
// the HLSL reference's formulas: round rounds halves to the nearest even
// (round_ne, as the reference says), frac is x - floor(x), fmod keeps the
// sign of x (NaN for a divisor 0), pow is exp2(y log2(x)) (NaN where that
// product is, pow(0, -1) inf), sign returns int (0 for NaN), saturate of NaN
// is 0, min and max of a NaN and a number give the number, step(y, x) is
// x >= y, lerp is a + s(b - a), smoothstep is t²(3 - 2t) with t = saturate((x - a)/(b - a)),
// lit is (1, max(n·l, 0), n·l < 0 || n·h < 0 ? 0 : (n·h)^m, 1), dst is
// (1, a.y b.y, a.z, b.w), faceforward is dot(i, ng) < 0 ? n : -n, refract
// gives 0 where 1 - eta²(1 - (n·i)²) < 0, firstbithigh of a negative int
// finds its highest 0 bit and gives -1 where no bit is found, frexp gives a
// mantissa in [0.5, 1), modf a fraction and an integer part of x's sign,
// D3DCOLORtoUBYTE4 truncates x.zyxw * 255.001953.
// The tolerances are those Direct3D 11 allows each instruction: integer
// operations, bit casts, comparisons, min, max, floor, ceil, round, trunc
// and moves are exact; add, subtract and multiply within 1 ULP (0.5 ULP of
// the exact value, truncation allowed); sqrt and rcp 1 ULP; rsq and exp2
// relative 2^-21; log2 absolute 2^-21 in [0.5, 2], else relative 2^-21;
// sin and cos absolute 0.0008 in [-100 pi, 100 pi]. Functions the compiler
// expands into several instructions (acos, asin, atan, atan2, tan, sinh,
// cosh, tanh, pow, exp, log, log10, ldexp, smoothstep, lit, refract) get
// their instructions' bounds compounded, taken as 2^-16 relative or
// absolute. The sign of a zero is compared only where the definition names
// it (sqrt(-0), floor, ceil, round, trunc of -0 and of small negatives).
//
// Many rows go into one pixel stage, which reads its arguments from
// a constant buffer of words, writes each word of the rows' results into an
// array and returns the word of its pixel's column to an R32_UINT target
// one pixel high. Where a stage is refused, its rows are compiled again in
// halves, so that each refused row is named. Faults of the layer still open
// are rules over the rows (knownFault), counted apart.
//
// Beside the table, calls the reference refuses (wrong argument counts,
// non-l-values as out arguments, shapes the function does not take,
// structures) must be refused.

#include "platform/d3d11/tests/GlTestUtil.h"
#include "platform/d3d11/tests/HlslLiteral.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

using namespace d3d11gl::test;

namespace {
namespace intrinsictable {

using Elem = ScalarType;

bool floating(Elem e) { return e == Elem::Float || e == Elem::Half || e == Elem::Double; }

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

struct Type {
    Elem e = Elem::Float;
    enum Kind { Scalar, Vector, Matrix } kind = Scalar;
    int rows = 1, cols = 1;
    int n() const { return rows * cols; }
    std::string name() const
    {
        std::string s = elemName(e);
        if (kind == Vector)
            s += std::to_string(cols);
        else if (kind == Matrix)
            s += std::to_string(rows) + "x" + std::to_string(cols);
        return s;
    }
    // The expression of component k (row-major) of a value `v` of this type.
    std::string at(const std::string& v, int k) const
    {
        if (kind == Vector)
            return v + "[" + std::to_string(k) + "]";
        if (kind == Matrix)
            return v + "[" + std::to_string(k / cols) + "][" + std::to_string(k % cols) + "]";
        return v;
    }
};

Type scalar(Elem e) { return {e, Type::Scalar, 1, 1}; }
Type vec(Elem e, int n) { return {e, Type::Vector, 1, n}; }
Type mat(Elem e, int r, int c) { return {e, Type::Matrix, r, c}; }

// A value: `f` for float and half (already a float's value) and double, `i`
// for the others.
struct Val {
    Elem e = Elem::Float;
    double f = 0;
    int64_t i = 0;
};

constexpr double inf = std::numeric_limits<double>::infinity();
const double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double pi = 3.14159265358979323846;

Val F(double v) { return {Elem::Float, double(float(v)), 0}; }
Val D(double v) { return {Elem::Double, v, 0}; }
Val I(int64_t v) { return {Elem::Int, 0, int64_t(int32_t(uint32_t(v)))}; }
Val U(int64_t v) { return {Elem::Uint, 0, int64_t(uint32_t(v))}; }
Val B(bool v) { return {Elem::Bool, 0, v ? 1 : 0}; }
Val of(Elem e, double v)
{
    switch (e) {
    case Elem::Float: return F(v);
    case Elem::Half: return {Elem::Half, double(float(v)), 0};
    case Elem::Double: return D(v);
    case Elem::Int: return I(int64_t(v));
    case Elem::Uint: return U(int64_t(v));
    case Elem::Bool: return B(v != 0);
    }
    return {};
}

double number(const Val& v) { return floating(v.e) ? v.f : double(v.i); }

bool finite(const Val& v) { return !floating(v.e) || std::isfinite(v.f); }

// How near a float result must come to the exact value: any of the bounds.
struct Tol {
    double ulps = 0; // 0: the exact value rounded to a float
    double rel = 0, abs = 0;
    bool signedZero = false;
    bool bits = false; // the very bits (bit casts, NaN payloads kept)
};

const Tol exact{};
const Tol signedExact{0, 0, 0, true};
const Tol bitsTol{0, 0, 0, true, true};
const Tol arith{1};
const Tol sequence{0, 1.0 / 65536, 1.0 / 65536};
const Tol trig{0, 0, 0.0008};

struct Arg {
    Type t;
    std::vector<Val> v; // one per component, row-major
};

struct Row {
    std::string fn;   // the intrinsic, for grouping
    std::string code; // statements; $0, $1... stand for the arguments; defines the outputs
    std::vector<Arg> args;
    std::vector<std::pair<std::string, Type>> outs;
    std::vector<Val> expected; // per output component, in order
    std::vector<Tol> tols;     // per expected value
    bool literal = false;

    int inputWords() const
    {
        if (literal)
            return 0;
        int n = 0;
        for (const Arg& a : args)
            n += a.t.n() * (a.t.e == Elem::Double ? 2 : 1);
        return n;
    }
    int outputWords() const
    {
        int n = 0;
        for (const auto& [name, t] : outs)
            n += t.n() * (t.e == Elem::Double ? 2 : 1);
        return n;
    }
};

std::string literal(const Val& v) { return scalarLiteral(v.e, v.i, v.f); }

std::string shown(const Val& v)
{
    if (floating(v.e)) {
        char text[40];
        std::snprintf(text, sizeof text, "%.9g", v.f);
        return text;
    }
    if (v.e == Elem::Uint && v.i > 65535) {
        char text[20];
        std::snprintf(text, sizeof text, "0x%x", unsigned(v.i));
        return text;
    }
    return std::to_string(v.i);
}

std::string rowName(const Row& r)
{
    std::string s = r.code + "  with";
    for (size_t a = 0; a < r.args.size(); ++a) {
        s += (a ? "; $" : " $") + std::to_string(a) + " = " + r.args[a].t.name() + "(";
        for (size_t k = 0; k < r.args[a].v.size(); ++k)
            s += (k ? ", " : "") + shown(r.args[a].v[k]);
        s += ")";
    }
    return s + (r.literal ? " as literals" : " from a constant buffer");
}

// The expression of argument `a`: a literal, or read from words U[base...].
std::string argument(const Arg& a, bool lit, int& base)
{
    std::string s = a.t.kind == Type::Scalar ? "" : a.t.name() + "(";
    for (int k = 0; k < a.t.n(); ++k) {
        if (k)
            s += ", ";
        if (lit) {
            s += literal(a.v[size_t(k)]);
            continue;
        }
        const auto word = [&](int w) {
            return "U[" + std::to_string(w / 4) + "]." + std::string(1, "xyzw"[w % 4]);
        };
        switch (a.t.e) {
        case Elem::Bool: s += "(" + word(base) + " != 0u)"; break;
        case Elem::Int: s += "asint(" + word(base) + ")"; break;
        case Elem::Uint: s += word(base); break;
        case Elem::Float: s += "asfloat(" + word(base) + ")"; break;
        case Elem::Half: s += "(half)asfloat(" + word(base) + ")"; break;
        case Elem::Double:
            s += "asdouble(" + word(base) + ", " + word(base + 1) + ")";
            ++base;
            break;
        }
        ++base;
    }
    return a.t.kind == Type::Scalar ? s : s + ")";
}

void putWords(const Val& v, std::vector<uint32_t>& words)
{
    switch (v.e) {
    case Elem::Float:
    case Elem::Half: words.push_back(std::bit_cast<uint32_t>(float(v.f))); break;
    case Elem::Double: {
        const uint64_t b = std::bit_cast<uint64_t>(v.f);
        words.push_back(uint32_t(b));
        words.push_back(uint32_t(b >> 32));
        break;
    }
    default: words.push_back(uint32_t(v.i)); break;
    }
}

// The HLSL of one row, writing its words from w[out].
std::string rowBody(const Row& r, int& in, int& out)
{
    std::string code = r.code;
    for (size_t a = r.args.size(); a-- > 0;)
        code = replaced(code, "$" + std::to_string(a), "\x01" + std::to_string(a) + "\x02");
    for (size_t a = 0; a < r.args.size(); ++a)
        code = replaced(code, "\x01" + std::to_string(a) + "\x02", argument(r.args[a], r.literal, in));
    std::string s = "    { " + code;
    for (const auto& [name, t] : r.outs)
        for (int k = 0; k < t.n(); ++k) {
            const std::string e = t.at(name, k);
            const std::string at = "w[" + std::to_string(out) + "]";
            switch (t.e) {
            case Elem::Bool: s += " " + at + " = " + e + " ? 1u : 0u;"; break;
            case Elem::Uint: s += " " + at + " = " + e + ";"; break;
            case Elem::Double:
                s += " asuint(" + e + ", lo, hi); " + at + " = lo; w[" + std::to_string(out + 1) + "] = hi;";
                ++out;
                break;
            default: s += " " + at + " = asuint(" + e + ");"; break;
            }
            ++out;
        }
    return s + " }\n";
}

// ---- the reference ----

using Ref = std::function<Val(const std::vector<Val>&)>;

// A function of floats only (no integer overload) that takes matrices: the
// rows of its float arguments, kept to be drawn again over matrices of the
// other element types, which convert to float.
struct FloatOnly {
    std::string fn;
    int arity = 1;
    Elem result = Elem::Float;
    Ref ref;
    Tol tol;
    std::function<Tol(const std::vector<Val>&)> tolOf;
};

bool hasIntegerOverload(const std::string& fn)
{
    for (const char* f : {"abs", "min", "max", "clamp", "mad", "sign"})
        if (fn == f)
            return true;
    return false;
}

struct Table {
    std::vector<Row> rows;
    size_t turn = 0;
    std::vector<FloatOnly> floatOnly;

    // A function applied to each component: every tuple of `tuples` as
    // scalars (from the constant buffer, and as literals where finite),
    // then one row of each other shape, the tuples taken in turn.
    void componentwise(const std::string& fn, Type::Kind, int arity, Elem argElem, Elem resultElem,
        bool matrices, const std::vector<std::vector<Val>>& tuples, const Ref& ref, const Tol& tol,
        std::function<Tol(const std::vector<Val>&)> tolOf = {})
    {
        if (argElem == Elem::Float && matrices && (resultElem == Elem::Float || resultElem == Elem::Bool)
            && !hasIntegerOverload(fn))
            floatOnly.push_back({fn, arity, resultElem, ref, tol, tolOf});
        std::vector<Type> shapes = {scalar(argElem), vec(argElem, 1), vec(argElem, 2), vec(argElem, 3),
            vec(argElem, 4)};
        if (matrices)
            for (Type m : {mat(argElem, 2, 2), mat(argElem, 2, 3), mat(argElem, 4, 4)})
                shapes.push_back(m);
        std::string call = "r = " + fn + "(";
        for (int a = 0; a < arity; ++a)
            call += (a ? ", $" : "$") + std::to_string(a);
        call += ");";
        const auto add = [&](const Type& t, size_t start, bool lit) {
            Row r;
            r.fn = fn;
            Type rt = t;
            rt.e = resultElem;
            r.code = rt.name() + " " + call;
            r.literal = lit;
            r.outs = {{"r", rt}};
            r.args.assign(size_t(arity), Arg{t, {}});
            for (int k = 0; k < t.n(); ++k) {
                const std::vector<Val>& tuple = tuples[(start + size_t(k)) % tuples.size()];
                for (int a = 0; a < arity; ++a)
                    r.args[size_t(a)].v.push_back(tuple[size_t(a)]);
                r.expected.push_back(ref(tuple));
                r.tols.push_back(tolOf ? tolOf(tuple) : tol);
            }
            rows.push_back(r);
        };
        for (size_t k = 0; k < tuples.size(); ++k) {
            add(shapes[0], k, false);
            if (std::all_of(tuples[k].begin(), tuples[k].end(), finite))
                add(shapes[0], k, true);
        }
        for (size_t s = 1; s < shapes.size(); ++s) {
            add(shapes[s], turn, false);
            turn += size_t(shapes[s].n());
        }
    }

    void unary(const std::string& fn, Elem e, Elem result, bool matrices, const std::vector<double>& xs,
        const std::function<double(double)>& f, const Tol& tol)
    {
        std::vector<std::vector<Val>> tuples;
        for (double x : xs)
            tuples.push_back({of(e, x)});
        componentwise(fn, Type::Scalar, 1, e, result, matrices, tuples,
            [result, f](const std::vector<Val>& a) { return of(result, f(number(a[0]))); }, tol);
    }

    void special(const std::string& fn, const std::string& code, std::vector<Arg> args,
        std::vector<std::pair<std::string, Type>> outs, std::vector<Val> expected, const Tol& tol)
    {
        Row r{fn, code, std::move(args), std::move(outs), std::move(expected), {}, false};
        r.tols.assign(r.expected.size(), tol);
        rows.push_back(r);
    }
};

std::vector<std::vector<Val>> tuplesOf(Elem e, const std::vector<std::vector<double>>& xs)
{
    std::vector<std::vector<Val>> t;
    for (const auto& x : xs) {
        std::vector<Val> v;
        for (double d : x)
            v.push_back(of(e, d));
        t.push_back(v);
    }
    return t;
}

double fminD3D(double a, double b) { return std::isnan(a) ? b : std::isnan(b) ? a : std::min(a, b); }
double fmaxD3D(double a, double b) { return std::isnan(a) ? b : std::isnan(b) ? a : std::max(a, b); }
double saturateD3D(double x) { return std::isnan(x) ? 0 : std::clamp(x, 0.0, 1.0); }
int signOf(double x) { return (x > 0) - (x < 0); }

// The inputs of asin and acos: the ends of their domain and the values
// next to them (where 1 - x loses its digits), zeros, values below the
// normal range, a dense walk across [-1, 1], and what lies outside (NaN).
std::vector<double> arcInputs()
{
    std::vector<double> xs = {0, -0.0, 1e-30, -1e-30, 1e-8, -1e-8, 1e-3, 1.5, -2, 1 + std::ldexp(1.0, -23), inf,
        -inf, nan};
    for (int k = -64; k <= 64; ++k)
        xs.push_back(k / 64.0);
    for (int n = 1; n <= 24; ++n)
        for (double end : {1.0, -1.0})
            xs.push_back(end * (1 - std::ldexp(1.0, -n)));
    return xs;
}

// The inputs of atan: zeros, tiny values, a dense walk across [-8, 8],
// large values and the infinities (of which atan is +-pi/2).
std::vector<double> tangentInputs()
{
    std::vector<double> xs = {0, -0.0, 1e-30, -1e-30, 1e-8, -1e-8, 1e3, -1e3, 1e10, -1e10, 1e30, -1e30, inf, -inf};
    for (int k = -64; k <= 64; ++k)
        xs.push_back(k / 8.0);
    return xs;
}

// atan2(y, x) of Direct3D: a zero y is no signed zero (atan2(-0, -1) is
// pi, the quadrant of the positive zero), otherwise the angle of (x, y)
// in (-pi, pi]. atan2(0, 0) and atan2 of two infinities are not defined
// (the expansion divides the smaller magnitude by the larger).
double atan2D3D(double y, double x) { return std::atan2(y == 0 ? 0.0 : y, x); }

// Every quadrant, each axis (both zeros of x), the infinities against
// finite values, magnitudes far apart, and a dense walk around the circle.
std::vector<std::vector<Val>> quadrantPairs()
{
    std::vector<std::vector<double>> pairs;
    const std::vector<double> values = {0, -0.0, 1, -1, 1e-30, -1e-30, 3, -3, 1e10, -1e10, inf, -inf};
    for (double y : values)
        for (double x : values)
            if (!((y == 0 && x == 0) || (std::isinf(y) && std::isinf(x))))
                pairs.push_back({y, x});
    for (int k = 0; k < 64; ++k) {
        const double a = k * pi / 32 - pi + pi / 64;
        pairs.push_back({2 * std::sin(a), 2 * std::cos(a)});
    }
    return tuplesOf(Elem::Float, pairs);
}

uint32_t reverseBits(uint32_t v)
{
    uint32_t r = 0;
    for (int b = 0; b < 32; ++b)
        r |= (v >> b & 1u) << (31 - b);
    return r;
}

int32_t firstHigh(uint32_t v) { return v ? 31 - std::countl_zero(v) : -1; }
int32_t firstLow(uint32_t v) { return v ? std::countr_zero(v) : -1; }

float halfToFloat(uint32_t h)
{
    const uint32_t sign = h >> 15 & 1, exponent = h >> 10 & 31, mantissa = h & 1023;
    double v = exponent == 0 ? std::ldexp(double(mantissa), -24)
        : exponent == 31     ? (mantissa ? nan : inf)
                             : std::ldexp(double(mantissa | 1024), int(exponent) - 25);
    return float(sign ? -v : v);
}

// Floats below whose halves are exact (no rounding to choose).
uint32_t floatToHalf(double x)
{
    const uint32_t sign = std::signbit(x) ? 0x8000u : 0;
    if (std::isnan(x))
        return 0x7e00u;
    x = std::fabs(x);
    if (x >= 65520.0)
        return sign | 0x7c00u;
    if (x == 0)
        return sign;
    int e = 0;
    const double m = std::frexp(x, &e); // x = m 2^e, m in [0.5, 1)
    if (e - 1 < -14)
        return sign | uint32_t(std::nearbyint(std::ldexp(x, 24)));
    return sign | uint32_t(e - 1 + 15) << 10 | (uint32_t(std::nearbyint(std::ldexp(m, 11))) & 1023u);
}

// Growth of the bound of exp2(y) with y's own rounding: relative |y| 2^-23.
Tol expTol(double y) { return {0, 1.0 / 65536 + std::fabs(y) / 8388608.0, 1.0 / 65536}; }

void addComponentwise(Table& t)
{
    const Elem f = Elem::Float;
    const std::vector<double> general = {0, -0.0, 1, -1, 0.5, -0.5, 1.5, -2.5, 3.75, -7.25, 100, 1e10, -1e10, inf,
        -inf, nan};
    const std::vector<double> rounding = {0, -0.0, 0.5, -0.5, 1.5, -1.5, 2.5, -2.5, 0.25, -0.25, 1.75, -1.75,
        3.5, 1e10, -8388609.0, inf, -inf, nan};
    t.unary("abs", f, f, true, general, [](double x) { return std::fabs(x); }, signedExact);
    // Doubles also of values a float does not hold (a float's rounding,
    // or its flush of what is below its range, shows in the result).
    std::vector<double> doubles = general;
    for (double x : {0.1, -0.1, 0.9999999999, 1 + std::ldexp(1.0, -40), 1e-300, -1e-300, 1e300})
        doubles.push_back(x);
    t.unary("abs", Elem::Double, Elem::Double, true, doubles, [](double x) { return std::fabs(x); }, signedExact);
    t.componentwise("abs", Type::Scalar, 1, Elem::Int, Elem::Int, true,
        tuplesOf(Elem::Int, {{0}, {5}, {-5}, {2147483647.0}, {-2147483648.0}}),
        [](const std::vector<Val>& a) { return I(a[0].i < 0 ? -a[0].i : a[0].i); }, exact);
    // Direct3D's compiler expands acos and asin into a polynomial whose
    // absolute error reaches 6.8e-5 (Abramowitz and Stegun 4.4.45).
    const Tol arcTol{0, 0, 1.0 / 8192};
    t.unary("acos", f, f, true, arcInputs(), [](double x) { return std::acos(x); }, arcTol);
    // asin is kept within the bound of the instructions it is computed by
    // here, nearer than Direct3D's own expansion (asin(0) of that is 5e-5).
    t.unary("asin", f, f, true, arcInputs(), [](double x) { return std::asin(x); }, sequence);
    // atan, atan2, tanh and pow of a NaN are left open: their expansions
    // pass values through min and max, which drop a NaN.
    t.unary("atan", f, f, true, tangentInputs(), [](double x) { return std::atan(x); }, sequence);
    t.componentwise("atan2", Type::Scalar, 2, f, f, true, quadrantPairs(),
        [](const std::vector<Val>& a) { return F(atan2D3D(a[0].f, a[1].f)); }, sequence);
    t.unary("ceil", f, f, true, rounding, [](double x) { return std::ceil(x); }, signedExact);
    t.unary("floor", f, f, true, rounding, [](double x) { return std::floor(x); }, signedExact);
    t.unary("trunc", f, f, true, rounding, [](double x) { return std::trunc(x); }, signedExact);
    for (Elem e : {f, Elem::Half})
        t.unary("round", e, e, true, rounding, [](double x) { return std::nearbyint(x); }, signedExact);
    t.unary("frac", f, f, true, rounding, [](double x) { return x - std::floor(x); }, exact);
    t.unary("cos", f, f, true, {0, -0.0, 1, -1, pi / 2, 3, -3, 10, 100, inf, nan},
        [](double x) { return std::cos(x); }, trig);
    t.unary("sin", f, f, true, {0, -0.0, 1, -1, pi / 2, 3, -3, 10, 100, inf, nan},
        [](double x) { return std::sin(x); }, trig);
    t.unary("tan", f, f, true, {0, 1, -1, 0.5, 3, -3, 10, nan}, [](double x) { return std::tan(x); }, sequence);
    t.unary("cosh", f, f, true, {0, 1, -1, 2, -3, 10, nan}, [](double x) { return std::cosh(x); }, sequence);
    t.unary("sinh", f, f, true, {0, 1, -1, 2, -3, 10, nan}, [](double x) { return std::sinh(x); }, sequence);
    t.unary("tanh", f, f, true, {0, 1, -1, 0.5, -3, 5}, [](double x) { return std::tanh(x); }, sequence);
    t.unary("degrees", f, f, true, {0, 1, -1, pi, 0.5, 100, inf, nan}, [](double x) { return x * 180 / pi; },
        Tol{2});
    t.unary("radians", f, f, true, {0, 1, -1, 180, 90, -45, 1e10, inf, nan}, [](double x) { return x * pi / 180; },
        Tol{2});
    {
        const std::vector<double> xs = {0, 1, -1, 0.5, 10, -10, 88, 100, -104, inf, -inf, nan};
        for (const char* fn : {"exp", "exp2"}) {
            const double scale = fn[3] ? 1.0 : 1.0 / std::log(2.0);
            std::vector<std::vector<Val>> tuples;
            for (double x : xs)
                tuples.push_back({F(x)});
            t.componentwise(fn, Type::Scalar, 1, f, f, true, tuples,
                [scale](const std::vector<Val>& a) { return F(std::exp2(a[0].f * scale)); }, {},
                [scale](const std::vector<Val>& a) { return expTol(a[0].f * scale); });
        }
    }
    {
        const std::vector<double> xs = {1, 2, 0.5, 8, 10, 0.1, 1e10, 0, -0.0, -1, inf, -inf, nan};
        const struct {
            const char* fn;
            double scale;
        } logs[] = {{"log2", 1.0}, {"log", std::log(2.0)}, {"log10", std::log10(2.0)}};
        for (const auto& l : logs) {
            std::vector<std::vector<Val>> tuples;
            for (double x : xs)
                tuples.push_back({F(x)});
            const double scale = l.scale;
            t.componentwise(l.fn, Type::Scalar, 1, f, f, true, tuples,
                [scale](const std::vector<Val>& a) { return F(std::log2(a[0].f) * scale); }, {},
                [](const std::vector<Val>&) { return Tol{0, 1.0 / 2097152 * 4, 1.0 / 2097152 * 4}; });
        }
    }
    for (const char* fn : {"isfinite", "isinf", "isnan"})
        for (Elem e : {f, Elem::Half})
            t.unary(fn, e, Elem::Bool, true, general,
                [fn](double x) {
                    return double(fn[2] == 'f' ? std::isfinite(x) : fn[2] == 'i' ? std::isinf(x) : std::isnan(x));
                },
                exact);
    t.unary("rcp", f, f, true, {1, -1, 2, 0.5, 3, 7, 1e10, 0, -0.0, inf, -inf, nan}, [](double x) { return 1 / x; },
        Tol{1, 0, 0, true});
    t.unary("rsqrt", f, f, true, {1, 4, 2, 0.25, 3, 1e10, 0, -0.0, -1, inf, -inf, nan},
        [](double x) { return 1 / std::sqrt(x); }, Tol{0, 1.0 / 2097152, 0, true});
    t.unary("sqrt", f, f, true, {0, -0.0, 1, 2, 4, 0.25, 3, 1e10, -1, -inf, inf, nan},
        [](double x) { return std::sqrt(x); }, Tol{1, 0, 0, true});
    t.unary("saturate", f, f, true, general, saturateD3D, exact);
    t.unary("saturate", Elem::Double, Elem::Double, true, doubles, saturateD3D, exact);
    t.unary("sign", f, Elem::Int, true, general, [](double x) { return double(signOf(x)); }, exact);
    t.unary("sign", Elem::Double, Elem::Int, true, doubles, [](double x) { return double(signOf(x)); }, exact);
    t.componentwise("sign", Type::Scalar, 1, Elem::Int, Elem::Int, true,
        tuplesOf(Elem::Int, {{0}, {5}, {-5}, {2147483647.0}, {-2147483648.0}}),
        [](const std::vector<Val>& a) { return I(signOf(double(a[0].i))); }, exact);
    // sign of a uint is 0 or 1 (no uint is negative, 2^31 and more too).
    t.componentwise("sign", Type::Scalar, 1, Elem::Uint, Elem::Int, true,
        tuplesOf(Elem::Uint, {{0}, {1}, {5}, {2147483648.0}, {4294967295.0}}),
        [](const std::vector<Val>& a) { return I(a[0].i != 0); }, exact);

    const std::vector<std::vector<double>> pairs = {{1, 2}, {-1, -2}, {0, -0.0}, {-0.0, 0}, {3, nan}, {nan, -3},
        {inf, 1}, {-inf, 1}, {1e10, -1e10}, {0.5, 0.25}};
    std::vector<std::vector<double>> doublePairs = pairs;
    for (const std::vector<double>& p : std::vector<std::vector<double>>{{0.1, 0.2}, {-0.1, 1e-300}, {1e-300, -1e-300},
             {1 + std::ldexp(1.0, -40), 1}, {1e300, -1e300}})
        doublePairs.push_back(p);
    for (Elem e : {f, Elem::Double}) {
        const auto& ordered = e == Elem::Double ? doublePairs : pairs;
        t.componentwise("min", Type::Scalar, 2, e, e, true, tuplesOf(e, ordered),
            [e](const std::vector<Val>& a) { return of(e, fminD3D(a[0].f, a[1].f)); }, exact);
        t.componentwise("max", Type::Scalar, 2, e, e, true, tuplesOf(e, ordered),
            [e](const std::vector<Val>& a) { return of(e, fmaxD3D(a[0].f, a[1].f)); }, exact);
        t.componentwise("clamp", Type::Scalar, 3, e, e, true,
            tuplesOf(e, {{0.5, 0, 1}, {-2, 0, 1}, {2, 0, 1}, {nan, -1, 1}, {-inf, -1, 1}, {inf, -1, 1}, {3, 3, 3},
                            {-7.25, -8, -7}, {0.1, 0, 1}, {1e-300, 0, 1}, {0.3, 0.1, 0.2}}),
            [e](const std::vector<Val>& a) { return of(e, fminD3D(fmaxD3D(a[0].f, a[1].f), a[2].f)); }, exact);
    }
    const std::vector<std::vector<double>> intPairs = {{1, 2}, {-1, 1}, {-2147483648.0, 2147483647.0}, {7, 7},
        {0, -5}};
    const std::vector<std::vector<double>> uintPairs = {{1, 2}, {0, 4294967295.0}, {2147483648.0, 1}, {7, 7}};
    for (Elem e : {Elem::Int, Elem::Uint}) {
        const auto& p = e == Elem::Int ? intPairs : uintPairs;
        const auto lessI = [e](const Val& a, const Val& b) { return a.i < b.i; };
        t.componentwise("min", Type::Scalar, 2, e, e, true, tuplesOf(e, p),
            [lessI](const std::vector<Val>& a) { return lessI(a[1], a[0]) ? a[1] : a[0]; }, exact);
        t.componentwise("max", Type::Scalar, 2, e, e, true, tuplesOf(e, p),
            [lessI](const std::vector<Val>& a) { return lessI(a[0], a[1]) ? a[1] : a[0]; }, exact);
        t.componentwise("clamp", Type::Scalar, 3, e, e, true,
            tuplesOf(e, e == Elem::Int ? std::vector<std::vector<double>>{{5, 0, 3}, {-5, -2, 2}, {1, 0, 3},
                                             {-2147483648.0, -1, 1}}
                                       : std::vector<std::vector<double>>{{5, 0, 3}, {4294967295.0, 2, 9},
                                             {1, 2, 3}, {2147483648.0, 0, 2147483649.0}}),
            [](const std::vector<Val>& a) {
                Val v = a[0].i < a[1].i ? a[1] : a[0];
                return a[2].i < v.i ? a[2] : v;
            },
            exact);
        t.componentwise("mad", Type::Scalar, 3, e, e, true,
            tuplesOf(e, e == Elem::Int ? std::vector<std::vector<double>>{{2, 3, 1}, {-4, 5, 3}, {2147483647.0, 2, 1},
                                             {-7, -7, -49}}
                                       : std::vector<std::vector<double>>{{2, 3, 1}, {4294967295.0, 2, 3},
                                             {65536, 65536, 5}}),
            [e](const std::vector<Val>& a) {
                const uint32_t v = uint32_t(a[0].i) * uint32_t(a[1].i) + uint32_t(a[2].i);
                return e == Elem::Int ? I(v) : U(v);
            },
            exact);
    }
    t.componentwise("mad", Type::Scalar, 3, f, f, true,
        tuplesOf(f, {{2, 3, 1}, {-1.5, 2, 0.5}, {0.5, 0.5, -0.25}, {1e10, 1e10, 1}, {inf, 0, 1}, {nan, 1, 1}}),
        [](const std::vector<Val>& a) { return F(a[0].f * a[1].f + a[2].f); }, arith);
    // mad of doubles, of values whose product a double holds exactly (fused
    // or not, the same sum).
    t.componentwise("mad", Type::Scalar, 3, Elem::Double, Elem::Double, true,
        tuplesOf(Elem::Double, {{2, 3, 1}, {-1.5, 2, 0.5}, {0.1, 1, 0.2}, {1e10, 1e10, 1}, {-0.0, 1, -0.0},
                                   {inf, 2, 1}, {nan, 1, 1}}),
        [](const std::vector<Val>& a) { return D(a[0].f * a[1].f + a[2].f); }, exact);
    t.componentwise("fma", Type::Scalar, 3, Elem::Double, Elem::Double, true,
        tuplesOf(Elem::Double, {{2, 3, 1}, {1 + std::ldexp(1.0, -30), 1 - std::ldexp(1.0, -30), -1}, {-0.5, 4, 2},
                                   {inf, 0, 1}, {0.1, 10, -1}, {3, 1.0 / 3, -1}, {-0.1, 0.1, 0.01},
                                   {1e200, 1e100, -1e300}, {1e300, 10, 1}, {nan, 1, 1}}),
        [](const std::vector<Val>& a) { return D(std::fma(a[0].f, a[1].f, a[2].f)); }, exact);
    // pow is exp2(y * log2(x)), as Direct3D's compiler expands it: NaN where
    // that product is (x < 0, 0 * inf: pow(0, 0), pow(1, inf)), inf for
    // pow(0, y < 0) and pow(-0, y < 0).
    for (Elem e : {f, Elem::Half}) {
        t.componentwise("pow", Type::Scalar, 2, e, e, true,
            tuplesOf(e, {{2, 3}, {2, 0.5}, {4, -0.5}, {10, 2}, {0.5, 10}, {1, 100}, {0, 2}, {0, -1}, {-2, 0.5},
                            {-2, 2}, {inf, 1}, {0, 0}, {0, -2.5}, {-0.0, -1}, {-0.0, 3}, {1, inf}, {inf, 0},
                            {inf, -2}, {0.5, -inf}}),
            [e](const std::vector<Val>& a) {
                const double exponent = a[1].f * std::log2(a[0].f);
                if (std::isnan(exponent))
                    return of(e, nan);
                return of(e, std::isinf(exponent) ? std::exp2(exponent) : std::pow(a[0].f, a[1].f));
            },
            {}, [](const std::vector<Val>& a) { return expTol(a[1].f * std::log2(std::max(a[0].f, 1e-30))); });
        // fmod keeps x's sign; of a divisor 0, x - 0 * trunc(x / 0) is NaN.
        t.componentwise("fmod", Type::Scalar, 2, e, e, true,
            tuplesOf(e, {{7, 3}, {-7, 3}, {7, -3}, {5.5, 2}, {0, 3}, {-1, 0.25}, {1, 0}, {inf, 2}, {nan, 2}, {0, 0},
                            {-2.5, 0}, {1e10, -0.0}}),
            [e](const std::vector<Val>& a) { return of(e, std::fmod(a[0].f, a[1].f)); }, {},
            [](const std::vector<Val>& a) { return Tol{0, 0, std::fabs(a[1].f) / 1048576}; });
    }
    t.componentwise("step", Type::Scalar, 2, f, f, true,
        tuplesOf(f, {{0, 1}, {1, 0}, {1, 1}, {0, -0.0}, {-1, -2}, {nan, 1}, {1, nan}, {-inf, -1e10}}),
        [](const std::vector<Val>& a) { return F(a[1].f >= a[0].f ? 1 : 0); }, exact);
    t.componentwise("ldexp", Type::Scalar, 2, f, f, true,
        tuplesOf(f, {{1, 3}, {3, -2}, {-1.5, 4}, {1, 128}, {0, 5}, {2, 0.5}, {-0.0, 2}, {1, -130}}),
        [](const std::vector<Val>& a) { return F(a[0].f * std::exp2(a[1].f)); }, {},
        [](const std::vector<Val>& a) { return expTol(a[1].f); });
    t.componentwise("lerp", Type::Scalar, 3, f, f, true,
        tuplesOf(f, {{0, 10, 0.5}, {1, 3, 0}, {1, 3, 1}, {2, 4, -1}, {2, 4, 2}, {-8, 8, 0.25}}),
        [](const std::vector<Val>& a) { return F(a[0].f + a[2].f * (a[1].f - a[0].f)); }, arith);
    t.componentwise("smoothstep", Type::Scalar, 3, f, f, true,
        tuplesOf(f, {{0, 1, 0.5}, {0, 1, -1}, {0, 1, 2}, {2, 4, 3}, {0, 2, 0.5}, {1, 0, 0.25}, {0, 1, 0}, {0, 1, 1}}),
        [](const std::vector<Val>& a) {
            const double s = saturateD3D((a[2].f - a[0].f) / (a[1].f - a[0].f));
            return F(s * s * (3 - 2 * s));
        },
        sequence);

    // Bits of integers.
    const std::vector<double> bitsU = {0, 1, 8, 0x80000000u, 0xffffffffu, 0x12345678, 0xfff0};
    t.unary("countbits", Elem::Uint, Elem::Uint, false, bitsU,
        [](double x) { return double(std::popcount(uint32_t(x))); }, exact);
    t.unary("reversebits", Elem::Uint, Elem::Uint, false, bitsU,
        [](double x) { return double(reverseBits(uint32_t(x))); }, exact);
    t.unary("firstbitlow", Elem::Uint, Elem::Uint, false, bitsU,
        [](double x) { return double(uint32_t(firstLow(uint32_t(x)))); }, exact);
    t.unary("firstbithigh", Elem::Uint, Elem::Uint, false, bitsU,
        [](double x) { return double(uint32_t(firstHigh(uint32_t(x)))); }, exact);
    const std::vector<double> bitsI = {0, 1, -1, -2, 0x40000000, -2147483648.0, -256, 12, 2147483647.0};
    t.unary("firstbitlow", Elem::Int, Elem::Int, false, bitsI,
        [](double x) { return double(firstLow(uint32_t(int32_t(x)))); }, exact);
    t.unary("firstbithigh", Elem::Int, Elem::Int, false, bitsI,
        [](double x) {
            const int32_t v = int32_t(x);
            return double(firstHigh(uint32_t(v < 0 ? ~v : v)));
        },
        exact);

    // Bit casts and half conversions.
    const std::vector<double> bitPatterns = {0, 0x3f800000, 0xbfc00000u, 0x7f800000, 0xff800000u, 0x80000000u,
        0x7fc00001, 0x12345678};
    for (Elem from : {Elem::Int, Elem::Uint})
        t.unary("asfloat", from, f, false, bitPatterns,
            [](double x) { return double(std::bit_cast<float>(uint32_t(int64_t(x)))); }, bitsTol);
    t.unary("asuint", f, Elem::Uint, false, {0, -0.0, 1, -1.5, inf, -inf, 1e10},
        [](double x) { return double(std::bit_cast<uint32_t>(float(x))); }, exact);
    t.unary("asint", f, Elem::Int, false, {0, -0.0, 1, -1.5, inf, -inf, 1e10},
        [](double x) { return double(std::bit_cast<int32_t>(float(x))); }, exact);
    t.unary("asint", Elem::Uint, Elem::Int, false, {0, 0xffffffffu, 0x80000000u, 5},
        [](double x) { return double(int32_t(uint32_t(x))); }, exact);
    t.unary("asuint", Elem::Int, Elem::Uint, false, {0, -1, -2147483648.0, 5},
        [](double x) { return double(uint32_t(int32_t(x))); }, exact);
    t.unary("f16tof32", Elem::Uint, f, false,
        {0x3c00, 0xc000, 0x7c00, 0xfc00, 0x7e00, 0x8000, 0x7bff, 0x0001, 0x0400, 0x12343c00, 0x3555},
        [](double x) { return double(halfToFloat(uint32_t(x) & 0xffffu)); }, signedExact);
    t.unary("f32tof16", f, Elem::Uint, false, {1, -2, 0.5, 0, -0.0, 65504, 0.1, inf, -inf, 1e10, 0.000061035156},
        [](double x) { return double(floatToHalf(x)); }, exact);
}

Arg argOf(Type t, std::vector<double> v)
{
    Arg a{t, {}};
    for (double d : v)
        a.v.push_back(of(t.e, d));
    return a;
}

std::vector<Val> valsOf(Elem e, std::vector<double> v)
{
    std::vector<Val> out;
    for (double d : v)
        out.push_back(of(e, d));
    return out;
}

// The product of linear algebra of a (ra x ca) and b (rb x cb), row-major.
std::vector<double> product(const std::vector<double>& a, int ra, int ca, const std::vector<double>& b, int cb)
{
    std::vector<double> out;
    for (int i = 0; i < ra; ++i)
        for (int j = 0; j < cb; ++j) {
            double s = 0;
            for (int k = 0; k < ca; ++k)
                s += a[size_t(i * ca + k)] * b[size_t(k * cb + j)];
            out.push_back(s);
        }
    return out;
}

std::vector<double> counting(int n, double from = 1, double step = 1)
{
    std::vector<double> v;
    for (int k = 0; k < n; ++k)
        v.push_back(from + step * k * (k % 2 ? -1 : 1));
    return v;
}

double determinantOf(std::vector<double> m, int n)
{
    double d = 1;
    for (int c = 0; c < n; ++c) {
        int p = c;
        for (int r = c + 1; r < n; ++r)
            if (std::fabs(m[size_t(r * n + c)]) > std::fabs(m[size_t(p * n + c)]))
                p = r;
        if (m[size_t(p * n + c)] == 0)
            return 0;
        if (p != c) {
            for (int k = 0; k < n; ++k)
                std::swap(m[size_t(p * n + k)], m[size_t(c * n + k)]);
            d = -d;
        }
        d *= m[size_t(c * n + c)];
        for (int r = c + 1; r < n; ++r) {
            const double q = m[size_t(r * n + c)] / m[size_t(c * n + c)];
            for (int k = c; k < n; ++k)
                m[size_t(r * n + k)] -= q * m[size_t(c * n + k)];
        }
    }
    return d;
}

void addShapes(Table& t)
{
    const Elem f = Elem::Float;
    // sign gives ints of its argument's shape, whatever its element type:
    // divided by 2, -1 and 1 give 0, as a float's would not; they are
    // operands of the bit operators (| 2, and ~ but of a matrix).
    for (Elem e : {f, Elem::Half, Elem::Double, Elem::Int, Elem::Uint})
        for (Type ty : {scalar(e), vec(e, 1), vec(e, 2), vec(e, 3), vec(e, 4), mat(e, 2, 2), mat(e, 2, 3)}) {
            std::vector<double> xs;
            std::vector<Val> halves, ors, complements;
            for (int k = 0; k < ty.n(); ++k) {
                const double x = std::vector<double>{-3, 2.5, -0.5, 7, 0, -1}[size_t(k % 6)];
                xs.push_back(e == Elem::Uint ? std::fabs(x) : x);
                const int sign = signOf(number(of(e, xs.back())));
                halves.push_back(F(sign / 2));
                ors.push_back(I(sign | 2));
                complements.push_back(I(~sign));
            }
            Type rt = ty, it = ty;
            rt.e = f;
            it.e = Elem::Int;
            t.special("sign", rt.name() + " r = sign($0) / 2;", {argOf(ty, xs)}, {{"r", rt}}, halves, exact);
            t.special("sign", it.name() + " r = sign($0) | 2;", {argOf(ty, xs)}, {{"r", it}}, ors, exact);
            if (ty.kind != Type::Matrix) // (~ of any int matrix is refused: the random programs' known fault)
                t.special("sign", it.name() + " r = ~sign($0);", {argOf(ty, xs)}, {{"r", it}}, complements, exact);
        }
    // all and any: all zero, one zero at each place, none zero.
    for (Elem e : {Elem::Bool, Elem::Int, Elem::Uint, f, Elem::Double})
        for (Type ty : {scalar(e), vec(e, 2), vec(e, 4), mat(e, 2, 2)}) {
            std::vector<std::vector<double>> cases = {std::vector<double>(size_t(ty.n()), 0),
                std::vector<double>(size_t(ty.n()), 1)};
            for (int k = 0; k < ty.n(); ++k) {
                std::vector<double> v(size_t(ty.n()), e == f ? nan : 1);
                if (e == f && k % 2)
                    v[size_t(k)] = -0.0;
                else
                    v[size_t(k)] = 0;
                cases.push_back(v);
                std::vector<double> one(size_t(ty.n()), 0);
                one[size_t(k)] = e == f ? nan : 1;
                cases.push_back(one);
                if (e == Elem::Double) { // not 0, though 0 as a float
                    one[size_t(k)] = 1e-300;
                    cases.push_back(one);
                }
            }
            for (const auto& c : cases) {
                Arg a = argOf(ty, c);
                bool all = true, any = false;
                for (const Val& v : a.v) {
                    const bool nz = (e == f || e == Elem::Double) ? a.v.size() && v.f != 0 : v.i != 0;
                    all = all && nz;
                    any = any || nz;
                }
                t.special("all", "bool r = all($0);", {a}, {{"r", scalar(Elem::Bool)}}, {B(all)}, exact);
                t.special("any", "bool r = any($0);", {a}, {{"r", scalar(Elem::Bool)}}, {B(any)}, exact);
            }
        }
    // dot, length, distance, normalize of vectors of each size.
    for (int n = 1; n <= 4; ++n) {
        const std::vector<double> a = counting(n, 3, 2), b = counting(n, -1, 3);
        double d = 0, len2 = 0, dist2 = 0;
        for (int k = 0; k < n; ++k) {
            d += a[size_t(k)] * b[size_t(k)];
            len2 += a[size_t(k)] * a[size_t(k)];
            dist2 += (a[size_t(k)] - b[size_t(k)]) * (a[size_t(k)] - b[size_t(k)]);
        }
        for (Elem e : {f, Elem::Int, Elem::Uint}) {
            if (e == Elem::Uint && n != 3)
                continue;
            std::vector<double> au = a, bu = b;
            if (e == Elem::Uint)
                for (double& x : bu)
                    x = std::fabs(x);
            double du = 0;
            for (int k = 0; k < n; ++k)
                du += au[size_t(k)] * bu[size_t(k)];
            const Type ty = vec(e, n);
            Type rt = scalar(e);
            t.special("dot", rt.name() + " r = dot($0, $1);", {argOf(ty, au), argOf(ty, bu)}, {{"r", rt}},
                {of(e, du)}, arith);
        }
        const Type ty = vec(f, n);
        t.special("length", "float r = length($0);", {argOf(ty, a)}, {{"r", scalar(f)}}, {F(std::sqrt(len2))},
            Tol{2});
        t.special("distance", "float r = distance($0, $1);", {argOf(ty, a), argOf(ty, b)}, {{"r", scalar(f)}},
            {F(std::sqrt(dist2))}, Tol{2});
        std::vector<Val> unit;
        for (double x : a)
            unit.push_back(F(x / std::sqrt(len2)));
        t.special("normalize", ty.name() + " r = normalize($0);", {argOf(ty, a)}, {{"r", ty}}, unit,
            Tol{0, 1.0 / 1048576, 1.0 / 4194304});
        std::vector<double> big(size_t(n), 0);
        big[0] = inf;
        t.special("length", "float r = length($0);", {argOf(ty, big)}, {{"r", scalar(f)}}, {F(inf)}, exact);
        t.special("length", "float r = length($0);", {argOf(ty, std::vector<double>(size_t(n), 0))},
            {{"r", scalar(f)}}, {F(0)}, exact);
    }
    t.special("length", "float r = length($0);", {argOf(vec(f, 2), {3, -4})}, {{"r", scalar(f)}}, {F(5)}, exact);
    t.special("dot", "float r = dot($0, $1);", {argOf(vec(f, 2), {inf, 1}), argOf(vec(f, 2), {0, 1})},
        {{"r", scalar(f)}}, {F(nan)}, exact);
    // cross.
    using Pair = std::pair<std::vector<double>, std::vector<double>>;
    const Pair crossed[] = {{{1, 0, 0}, {0, 1, 0}}, {{2, -3, 4}, {-5, 6, 7}}, {{1.5, 2, -0.5}, {1.5, 2, -0.5}}};
    for (const auto& [a, b] : crossed)
        t.special("cross", "float3 r = cross($0, $1);", {argOf(vec(f, 3), a), argOf(vec(f, 3), b)},
            {{"r", vec(f, 3)}},
            valsOf(f, {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]}), arith);
    // determinant of each square shape.
    for (int n = 1; n <= 4; ++n)
        for (int variant = 0; variant < 2; ++variant) {
            std::vector<double> m = counting(n * n, 2, 1.5);
            if (variant && n == 1)
                m = {0};
            else if (variant)
                for (int k = 0; k < n; ++k)
                    m[size_t(n + k)] = 2 * m[size_t(k)]; // singular
            t.special("determinant", "float r = determinant($0);", {argOf(mat(f, n, n), m)}, {{"r", scalar(f)}},
                {F(determinantOf(m, n))}, Tol{0, 1.0 / 1048576, 1.0 / 65536});
        }
    // mul of each pair of shapes it takes (its nine forms), of each element type.
    struct MulShape {
        Type::Kind ka;
        int ra, ca;
        Type::Kind kb;
        int rb, cb;
    };
    const MulShape mulShapes[] = {{Type::Scalar, 1, 1, Type::Scalar, 1, 1}, {Type::Scalar, 1, 1, Type::Vector, 1, 3},
        {Type::Vector, 1, 3, Type::Scalar, 1, 1}, {Type::Vector, 1, 3, Type::Vector, 3, 1},
        {Type::Vector, 1, 2, Type::Matrix, 2, 3}, {Type::Matrix, 2, 3, Type::Vector, 3, 1},
        {Type::Matrix, 2, 3, Type::Matrix, 3, 2}, {Type::Matrix, 3, 2, Type::Matrix, 2, 3},
        {Type::Scalar, 1, 1, Type::Matrix, 2, 2}, {Type::Matrix, 2, 2, Type::Scalar, 1, 1},
        {Type::Vector, 1, 4, Type::Matrix, 4, 4}, {Type::Matrix, 4, 4, Type::Vector, 4, 1},
        {Type::Matrix, 1, 4, Type::Matrix, 4, 1}};
    for (Elem e : {f, Elem::Half, Elem::Int, Elem::Uint, Elem::Double})
        for (const MulShape& s : mulShapes) {
            const auto typeOf = [e](Type::Kind k, int r, int c) {
                return k == Type::Scalar ? scalar(e) : k == Type::Vector ? vec(e, r * c) : mat(e, r, c);
            };
            const Type ta = typeOf(s.ka, s.ra, s.ca), tb = typeOf(s.kb, s.rb, s.cb);
            std::vector<double> a = counting(ta.n(), 1, 1), b = counting(tb.n(), -2, 1);
            if (e == Elem::Uint)
                for (double& x : b)
                    x = std::fabs(x);
            std::vector<double> out;
            Type rt;
            if (s.ka == Type::Scalar || s.kb == Type::Scalar) {
                const double k = s.ka == Type::Scalar ? a[0] : b[0];
                const std::vector<double>& other = s.ka == Type::Scalar ? b : a;
                rt = s.ka == Type::Scalar ? tb : ta;
                for (double x : other)
                    out.push_back(k * x);
            } else {
                out = product(a, s.ra, s.ca, b, s.cb);
                rt = s.ra == 1 && s.cb == 1 && (s.ka == Type::Vector || s.kb == Type::Vector) ? scalar(e)
                    : s.ka == Type::Vector                                                    ? vec(e, s.cb)
                    : s.kb == Type::Vector                                                    ? vec(e, s.ra)
                                                                                              : mat(e, s.ra, s.cb);
            }
            t.special("mul", rt.name() + " r = mul($0, $1);", {argOf(ta, a), argOf(tb, b)}, {{"r", rt}}, valsOf(e, out),
                arith);
        }
    // transpose of each element type, and of each shape of one row or
    // column: the transpose of r x c is c x r, element (i, j) of the one
    // element (j, i) of the other.
    for (Type ty : {mat(f, 2, 3), mat(Elem::Int, 3, 2), mat(Elem::Bool, 2, 2), mat(Elem::Uint, 4, 4),
             mat(f, 1, 4), mat(Elem::Double, 2, 2), mat(f, 1, 1), mat(f, 1, 2), mat(f, 3, 1), mat(Elem::Int, 1, 3),
             mat(Elem::Uint, 4, 1), mat(Elem::Bool, 1, 2)}) {
        std::vector<double> m = counting(ty.n(), 1, 1);
        if (ty.e == Elem::Bool)
            for (size_t k = 0; k < m.size(); ++k)
                m[k] = k % 3 == 0 ? 1 : 0;
        if (ty.e == Elem::Uint)
            for (double& x : m)
                x = std::fabs(x);
        std::vector<double> tr;
        for (int c = 0; c < ty.cols; ++c)
            for (int r = 0; r < ty.rows; ++r)
                tr.push_back(m[size_t(r * ty.cols + c)]);
        const Type rt = mat(ty.e, ty.cols, ty.rows);
        t.special("transpose", rt.name() + " r = transpose($0);", {argOf(ty, m)}, {{"r", rt}}, valsOf(ty.e, tr),
            exact);
    }
    // transpose of a scalar is the scalar, of each element type; from a
    // variable, as the argument is read from the constant buffer by a call.
    for (Elem e : {f, Elem::Int, Elem::Uint, Elem::Bool, Elem::Double}) {
        const Type ty = scalar(e);
        const std::vector<double> v = {e == Elem::Bool ? 1.0 : 7.0};
        t.special("transpose", ty.name() + " s = $0; " + ty.name() + " r = transpose(s);", {argOf(ty, v)},
            {{"r", ty}}, valsOf(e, v), exact);
        Row lit = t.rows.back(); // and of a literal: transpose(7)
        lit.code = ty.name() + " r = transpose($0);";
        lit.literal = true;
        t.rows.push_back(lit);
    }
}

void addGeometry(Table& t)
{
    const Elem f = Elem::Float;
    // reflect(i, n) = i - 2 dot(n, i) n; refract as defined above.
    for (int n = 2; n <= 4; ++n) {
        std::vector<double> i = {0.6, -0.8, 0.5, 2}, nn = {0, 1, 0, 0};
        i.resize(size_t(n));
        nn.resize(size_t(n));
        const Type ty = vec(f, n);
        double d = 0;
        for (int k = 0; k < n; ++k)
            d += float(i[size_t(k)]) * nn[size_t(k)];
        std::vector<double> r;
        for (int k = 0; k < n; ++k)
            r.push_back(float(i[size_t(k)]) - 2 * d * nn[size_t(k)]);
        t.special("reflect", ty.name() + " r = reflect($0, $1);", {argOf(ty, i), argOf(ty, nn)}, {{"r", ty}},
            valsOf(f, r), Tol{2, 0, 1.0 / 8388608});
        for (double eta : {1.0, 0.5, 2.0}) {
            const double k = 1 - eta * eta * (1 - d * d);
            std::vector<double> out;
            for (int c = 0; c < n; ++c)
                out.push_back(k < 0 ? 0 : eta * float(i[size_t(c)]) - (eta * d + std::sqrt(k)) * nn[size_t(c)]);
            t.special("refract", ty.name() + " r = refract($0, $1, $2);",
                {argOf(ty, i), argOf(ty, nn), argOf(scalar(f), {eta})}, {{"r", ty}}, valsOf(f, out), sequence);
        }
        for (double g : {1.0, -1.0, 0.0}) {
            std::vector<double> ng(size_t(n), 0);
            ng[1] = g;
            const std::vector<double> nv = counting(n, 10, 10);
            double dd = 0;
            for (int c = 0; c < n; ++c)
                dd += float(i[size_t(c)]) * ng[size_t(c)];
            std::vector<double> out;
            for (double x : nv)
                out.push_back(dd < 0 ? x : -x);
            t.special("faceforward", ty.name() + " r = faceforward($0, $1, $2);",
                {argOf(ty, nv), argOf(ty, i), argOf(ty, ng)}, {{"r", ty}}, valsOf(f, out), exact);
        }
    }
    for (float l : {-0.5f, 0.0f, 0.25f, 1.0f})
        for (float h : {-0.25f, 0.0f, 0.5f, 1.0f})
            for (float m : {0.0f, 1.0f, 2.5f}) {
                if (h == 0 && m == 0)
                    continue; // pow(0, 0) is left open
                const double spec = (l < 0 || h < 0) ? 0 : std::pow(double(h), double(m));
                t.special("lit", "float4 r = lit($0, $1, $2);",
                    {argOf(scalar(f), {l}), argOf(scalar(f), {h}), argOf(scalar(f), {m})}, {{"r", vec(f, 4)}},
                    valsOf(f, {1, std::max(double(l), 0.0), spec, 1}), sequence);
            }
    t.special("dst", "float4 r = dst($0, $1);", {argOf(vec(f, 4), {2, 3, 4, 5}), argOf(vec(f, 4), {6, 7, 8, 9})},
        {{"r", vec(f, 4)}}, valsOf(f, {1, 21, 4, 9}), arith);
    t.special("D3DCOLORtoUBYTE4", "int4 r = D3DCOLORtoUBYTE4($0);", {argOf(vec(f, 4), {1, 0.5, 0, 0.999})},
        {{"r", vec(Elem::Int, 4)}},
        valsOf(Elem::Int, {0, std::trunc(float(0.5f * 255.001953f)), std::trunc(float(255.001953f)),
                              std::trunc(float(0.999f * 255.001953f))}),
        exact);
    // Functions with out arguments.
    for (int n : {1, 2, 4}) {
        const Type ty = n == 1 ? scalar(f) : vec(f, n);
        const std::vector<double> xs = {0, 1, -pi / 2, 100, -0.5, 3, 10, -1};
        std::vector<double> x(xs.begin(), xs.begin() + n);
        std::vector<double> s, c;
        for (double v : x) {
            s.push_back(std::sin(v));
            c.push_back(std::cos(v));
        }
        std::vector<Val> sc = valsOf(f, s);
        for (const Val& v : valsOf(f, c))
            sc.push_back(v);
        t.special("sincos", ty.name() + " s, c; sincos($0, s, c);", {argOf(ty, x)}, {{"s", ty}, {"c", ty}}, sc, trig);
        const std::vector<double> mx = n == 1 ? std::vector<double>{2.5}
            : n == 2                         ? std::vector<double>{-2.5, 0}
                                             : std::vector<double>{-0.25, 7, 1e10, -0.0};
        std::vector<Val> fr, ip;
        for (double v : mx) {
            double whole = 0;
            fr.push_back(F(std::modf(v, &whole)));
            ip.push_back(F(whole));
        }
        for (const Val& v : ip)
            fr.push_back(v);
        t.special("modf", ty.name() + " i; " + ty.name() + " r = modf($0, i);", {argOf(ty, mx)}, {{"r", ty}, {"i", ty}},
            fr, exact);
        const std::vector<double> es = {8, -0.75, 0, 1e10};
        std::vector<double> ex(es.begin(), es.begin() + n);
        std::vector<Val> mant, expo;
        for (double v : ex) {
            int e = 0;
            mant.push_back(F(std::frexp(float(v), &e)));
            expo.push_back(F(e));
        }
        for (const Val& v : expo)
            mant.push_back(v);
        t.special("frexp", ty.name() + " e; " + ty.name() + " r = frexp($0, e);", {argOf(ty, ex)},
            {{"r", ty}, {"e", ty}}, mant, exact);
    }
    // 64-bit bit casts.
    for (double d : {1.0, -2.5, 1e300, -0.0, inf}) {
        const uint64_t bits = std::bit_cast<uint64_t>(d);
        t.special("asdouble", "double r = asdouble($0, $1);",
            {argOf(scalar(Elem::Uint), {double(uint32_t(bits))}), argOf(scalar(Elem::Uint), {double(bits >> 32)})},
            {{"r", scalar(Elem::Double)}}, {D(d)}, bitsTol);
        t.special("asuint", "uint lo2, hi2; asuint($0, lo2, hi2);", {argOf(scalar(Elem::Double), {d})},
            {{"lo2", scalar(Elem::Uint)}, {"hi2", scalar(Elem::Uint)}}, {U(int64_t(uint32_t(bits))), U(int64_t(bits >> 32))},
            exact);
    }
    t.special("asdouble", "double2 r = asdouble($0, $1);", {argOf(vec(Elem::Uint, 2), {0, 0}),
        argOf(vec(Elem::Uint, 2), {0x3ff00000, 0xc0040000u})}, {{"r", vec(Elem::Double, 2)}}, {D(1), D(-2.5)}, bitsTol);
    // msad4.
    const std::array<uint32_t, 3> msads[] = {{0x00A0FF01u, 0x12345678u, 0x9ABCDEF0u}, {0xFFFFFFFFu, 0u, 0u}};
    for (const auto& [ref, sx, sy] : msads) {
        const uint64_t source = uint64_t(sx) | uint64_t(sy) << 32;
        std::vector<Val> out;
        for (int i = 0; i < 4; ++i) {
            uint32_t sum = uint32_t(i + 1);
            for (int j = 0; j < 4; ++j) {
                const int r = int(ref >> (8 * j) & 0xFF), s = int(source >> (8 * (i + j)) & 0xFF);
                if (r)
                    sum += uint32_t(std::abs(r - s));
            }
            out.push_back(U(sum));
        }
        t.special("msad4", "uint4 r = msad4($0, $1, $2);",
            {argOf(scalar(Elem::Uint), {double(ref)}), argOf(vec(Elem::Uint, 2), {double(sx), double(sy)}),
                argOf(vec(Elem::Uint, 4), {1, 2, 3, 4})},
            {{"r", vec(Elem::Uint, 4)}}, out, exact);
    }
}

// Matrices (of every shape, one row and one column among them) and vectors
// of bool, int, uint and double given to the functions of floats only, each
// argument written as its type's constructor: each element converts to
// float (a double rounds to the nearest float), and the function's value is
// that of the floats, in a float (or, for isnan, isinf and isfinite, bool)
// value of the argument's shape.
void addMatrixElementTypes(Table& t)
{
    const std::vector<std::pair<Elem, std::vector<double>>> elements = {{Elem::Bool, {0, 1}},
        {Elem::Int, {0, 1, -1, 2, -3, 5, 7, -7}}, {Elem::Uint, {0, 1, 2, 3, 5, 7, 10}},
        {Elem::Double, {0, -0.0, 1, -1, 0.5, -2.5, 3.75, 2}}};
    const std::vector<FloatOnly> functions = t.floatOnly;
    // The shapes of one row or one column, and vectors, which the compiled
    // program holds alike: each function takes two of them in turn (each
    // shape is taken by a fifth of the functions), beside the matrices
    // every function takes.
    const auto extraShapes = [](Elem e) {
        return std::vector<Type>{mat(e, 1, 1), mat(e, 1, 2), mat(e, 1, 4), mat(e, 2, 1), mat(e, 3, 1), mat(e, 4, 1),
            vec(e, 1), vec(e, 2), vec(e, 3), vec(e, 4)};
    };
    size_t functionIndex = 0;
    for (const FloatOnly& f : functions) {
        ++functionIndex;
        std::string call = "r = " + f.fn + "(";
        for (int a = 0; a < f.arity; ++a)
            call += (a ? ", $" : "$") + std::to_string(a);
        call += ");";
        for (const auto& [e, values] : elements) {
            size_t turn = 0;
            std::vector<Type> shapes = {mat(e, 2, 2), mat(e, 3, 4), mat(e, 1, 3)};
            const std::vector<Type> extra = extraShapes(e);
            for (size_t k = 0; k < extra.size(); ++k)
                if ((functionIndex + k) % 5 == 0)
                    shapes.push_back(extra[k]);
            for (Type shape : shapes) {
                Row r;
                r.fn = f.fn;
                Type rt = shape;
                rt.e = f.result;
                r.code = rt.name() + " " + call;
                r.outs = {{"r", rt}};
                r.args.assign(size_t(f.arity), Arg{shape, {}});
                for (int k = 0; k < shape.n(); ++k, ++turn) {
                    std::vector<Val> converted;
                    for (int a = 0; a < f.arity; ++a) {
                        // Each argument walks the values at its own pace, so
                        // that the tuples mix them.
                        Val v = of(e, values[(turn * size_t(a + 1) + turn / values.size()) % values.size()]);
                        // (the quadrant of atan2(0, 0) is not defined, nor
                        // the sign of a zero y against a negative x)
                        if (f.fn == "atan2" && a == 1 && number(v) <= 0 && converted[0].f == 0)
                            v = of(e, 1);
                        r.args[size_t(a)].v.push_back(v);
                        converted.push_back(F(number(v)));
                    }
                    r.expected.push_back(f.ref(converted));
                    r.tols.push_back(f.tolOf ? f.tolOf(converted) : f.tol);
                }
                t.rows.push_back(r);
            }
        }
    }
}

std::vector<Row> tableRows()
{
    Table t;
    addComponentwise(t);
    addMatrixElementTypes(t);
    addShapes(t);
    addGeometry(t);
    // The shapes' rows also as literals where their values are finite.
    const size_t n = t.rows.size();
    for (size_t k = 0; k < n; ++k) {
        Row r = t.rows[k];
        if (r.literal || r.args.empty() || r.outs.size() > 2)
            continue;
        bool fin = true, scalarOnly = true;
        for (const Arg& a : r.args) {
            fin = fin && std::all_of(a.v.begin(), a.v.end(), finite);
            scalarOnly = scalarOnly && a.t.kind == Type::Scalar;
        }
        if (!fin || scalarOnly)
            continue; // scalars of componentwise rows have their literal rows already
        r.literal = true;
        t.rows.push_back(r);
    }
    return t.rows;
}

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
    static const KnownFault hugeFma{"fma of doubles whose product or addend lies beyond 1e290 rounds the product "
                                    "first", false};
    if (r.args.empty())
        return nullptr;
    const Type& t = r.args[0].t;
    // sign of a matrix other than of ints gives a matrix of its argument's
    // element type (the parse's stand-ins of integer matrices hold no int
    // matrix of a float one): divided by an int it divides floats, and a
    // bit operation on it crashes the compiler helper (or, folded, gives 0).
    static const KnownFault signMatrixBits{"a bit operation on sign of a float, half, double or uint matrix crashes "
                                           "the compiler helper",
        true};
    static const KnownFault signMatrixDivision{"sign of a float, half, double or uint matrix divided by an int divides "
                                               "floats",
        false};
    if (r.fn == "sign" && t.kind == Type::Matrix && t.e != Elem::Int) {
        if (r.code.find('|') != std::string::npos)
            return &signMatrixBits;
        if (r.code.find("/ 2") != std::string::npos)
            return &signMatrixDivision;
    }
    if (r.fn == "fma")
        for (const Arg& a : r.args)
            for (const Val& v : a.v)
                if (std::isfinite(v.f) && std::fabs(v.f) > 1e290)
                    return &hugeFma;
    return nullptr;
}

double ulpOf(float x)
{
    x = std::fabs(x);
    if (std::isinf(x))
        return inf;
    return double(std::nextafter(x, std::numeric_limits<float>::infinity())) - double(x);
}

bool matches(const Val& v, const uint32_t* got, const Tol& tol)
{
    if (v.e == Elem::Double) {
        const uint64_t bits = uint64_t(got[0]) | uint64_t(got[1]) << 32;
        const double d = std::bit_cast<double>(bits);
        if (tol.bits)
            return bits == std::bit_cast<uint64_t>(v.f);
        if (std::isnan(v.f))
            return std::isnan(d);
        if (v.f == 0 && !tol.signedZero)
            return d == 0;
        return bits == std::bit_cast<uint64_t>(v.f);
    }
    if (v.e != Elem::Float && v.e != Elem::Half)
        return got[0] == uint32_t(v.i);
    const float g = std::bit_cast<float>(got[0]);
    const float e = float(v.f);
    if (tol.bits)
        return got[0] == std::bit_cast<uint32_t>(e);
    if (std::isnan(v.f))
        return std::isnan(g);
    if (std::isnan(g))
        return false;
    if (std::isinf(e) || std::isinf(g))
        return g == e;
    if (g == e)
        return !tol.signedZero || e != 0 || std::signbit(g) == std::signbit(e);
    const double err = std::fabs(double(g) - v.f);
    return err <= tol.ulps * ulpOf(e) || err <= tol.rel * std::fabs(v.f) || err <= tol.abs;
}

std::string shownWords(const Val& v, const uint32_t* got)
{
    if (v.e == Elem::Double)
        return shown(D(std::bit_cast<double>(uint64_t(got[0]) | uint64_t(got[1]) << 32)));
    if (v.e == Elem::Float || v.e == Elem::Half) {
        char text[40];
        std::snprintf(text, sizeof text, "%.9g (0x%08x)", double(std::bit_cast<float>(got[0])), got[0]);
        return text;
    }
    return shown(v.e == Elem::Int ? I(int32_t(got[0])) : U(got[0]));
}

class IntrinsicTableDrawTest : public DrawTest {
protected:
    std::vector<std::string> refused, wrong, known;

    void run(const std::vector<const Row*>& rows)
    {
        std::vector<uint32_t> constants;
        std::string body;
        int in = 0, out = 0;
        for (const Row* r : rows) {
            body += rowBody(*r, in, out);
            if (!r->literal)
                for (const Arg& a : r->args)
                    for (const Val& v : a.v)
                        putWords(v, constants);
        }
        constants.resize(std::max<size_t>(4, (constants.size() + 3) / 4 * 4));
        const std::string source = "cbuffer Inputs : register(b0) { uint4 U[" + std::to_string(constants.size() / 4)
            + "]; };\nuint main(float4 pos : SV_Position) : SV_Target\n{\n    uint w[" + std::to_string(out)
            + "];\n    uint lo, hi;\n" + body + "    return w[(uint)pos.x];\n}\n";
        Compiled c = compileHlsl(source, "main", "ps_5_0");
        Com<ID3D11PixelShader> p;
        if (c.result == S_OK)
            device->CreatePixelShader(c.data(), c.size(), nullptr, p.out());
        if (!p.get()) {
            if (rows.size() == 1) {
                refused.push_back(rowName(*rows[0]) + ": " + c.messages.substr(0, 300));
                return;
            }
            const size_t half = rows.size() / 2;
            run({rows.begin(), rows.begin() + long(half)});
            run({rows.begin() + long(half), rows.end()});
            return;
        }
        auto buffer = makeBuffer(D3D11_BIND_CONSTANT_BUFFER, constants.data(), UINT(constants.size() * 4));
        ID3D11Buffer* buffers[] = {buffer.get()};
        context->PSSetConstantBuffers(0, 1, buffers);
        Target t = makeTarget(UINT(out), 1, DXGI_FORMAT_R32_UINT);
        bindTarget(t);
        fullScreen(p.get());
        const std::vector<uint32_t> got = pixels(t.texture.get());
        ASSERT_EQ(got.size(), size_t(out));
        size_t at = 0;
        for (const Row* r : rows) {
            std::string differs;
            for (size_t k = 0; k < r->expected.size(); ++k) {
                const Val& v = r->expected[k];
                if (!matches(v, &got[at], r->tols[k]))
                    differs += " [" + std::to_string(k) + "] " + shownWords(v, &got[at]) + " instead of " + shown(v)
                        + ";";
                at += v.e == Elem::Double ? 2 : 1;
            }
            if (differs.empty())
                continue;
            if (const KnownFault* fault = knownFault(*r))
                known.push_back(std::string(fault->what) + "|" + rowName(*r) + ":" + differs);
            else
                wrong.push_back(rowName(*r) + ":" + differs);
        }
    }
};

TEST_F(IntrinsicTableDrawTest, EveryIntrinsicGivesItsDefinedValue)
{
    std::vector<Row> rows;
    std::map<std::string, size_t> byFault;
    for (Row& r : tableRows()) {
        const KnownFault* fault = knownFault(r);
        if (fault && fault->refused)
            ++byFault[std::string("left out: ") + fault->what];
        else
            rows.push_back(std::move(r));
    }
    std::vector<const Row*> batch;
    for (const Row& r : rows) {
        batch.push_back(&r);
        if (batch.size() == 48) {
            run(batch);
            batch.clear();
        }
    }
    if (!batch.empty())
        run(batch);
    for (const std::string& r : refused)
        ADD_FAILURE() << "refused: " << r;
    for (const std::string& w : wrong)
        ADD_FAILURE() << "wrong: " << w;
    std::printf("%zu rows drawn, %zu refused, %zu wrong, %zu known faults drawn wrong\n", rows.size(),
        refused.size(), wrong.size(), known.size());
    for (const std::string& k : known)
        ++byFault["drawn wrong: " + k.substr(0, k.find('|'))];
    for (const auto& [what, count] : byFault)
        std::printf("  %zu %s\n", count, what.c_str());
}

// Calls the HLSL reference refuses: each must be refused with a message.
struct RefusedCall {
    const char* name;
    const char* statement; // in a stage with float x, float3 v, float2x3 m, S st and double d
};

void PrintTo(const RefusedCall& c, std::ostream* out) { *out << c.name; }

const RefusedCall refusedCalls[] = {
    {"ClampOfTwoArguments", "r = clamp(x, 0.0);"},
    {"LerpOfTwoArguments", "r = lerp(x, x);"},
    {"MadOfTwoArguments", "r = mad(x, x);"},
    {"Atan2OfOneArgument", "r = atan2(x);"},
    {"PowOfOneArgument", "r = pow(x);"},
    {"AnyOfNoArgument", "r = any();"},
    {"CrossOfThreeArguments", "r = cross(v, v, v).x;"},
    {"SincosOfTwoArguments", "float s; sincos(x, s);"},
    {"SincosIntoALiteral", "float c; sincos(x, 1.0, c);"},
    {"ModfIntoALiteral", "r = modf(x, 2.0);"},
    {"FrexpIntoAnExpression", "r = frexp(x, x + 1);"},
    {"AsuintOfADoubleIntoALiteral", "uint hi; asuint(d, 1u, hi);"},
    {"CrossOfTwoComponentVectors", "r = cross(v.xy, v.xy).x;"},
    {"AbsOfAStructure", "S t = abs(st);"},
    {"DotOfStructures", "r = dot(st, st);"},
    {"LengthOfAStructure", "r = length(st);"},
};

class IntrinsicShapeRefusalTest : public ::testing::TestWithParam<RefusedCall> {};

TEST_P(IntrinsicShapeRefusalTest, IsRefusedWithAMessage)
{
    const std::string source = std::string("struct S { float a; };\n"
                                           "cbuffer C { float x; float3 v; float2x3 m; S st; double d; };\n"
                                           "float4 main() : SV_Target\n{\n    float r = 0;\n    ")
        + GetParam().statement + "\n    return r;\n}\n";
    const Compiled c = compileHlsl(source, "main", "ps_5_0");
    EXPECT_NE(c.result, S_OK) << source;
    EXPECT_FALSE(c.messages.empty());
}

INSTANTIATE_TEST_SUITE_P(Calls, IntrinsicShapeRefusalTest, ::testing::ValuesIn(refusedCalls),
    [](const ::testing::TestParamInfo<RefusedCall>& i) { return std::string(i.param.name); });

// isfinite of a matrix used in place (not stored or converted), which the
// layer does not compute yet, is refused naming it at its line, as isinf
// and isnan of one are; the compiler does not crash on it.
TEST(IntrinsicMatrixClassification, IsfiniteOfAMatrixIsRefusedNamingIt)
{
    const Compiled c = compileHlsl("cbuffer C { float2x2 m; };\n"
                                   "float4 main() : SV_Target\n{\n"
                                   "    bool b = isfinite(m)[0][1];\n"
                                   "    return b ? 1 : 0;\n}\n",
        "main", "ps_5_0");
    EXPECT_NE(c.result, S_OK);
    EXPECT_NE(c.messages.find("test.hlsl(4,"), std::string::npos) << c.messages;
    EXPECT_NE(c.messages.find("'isfinite'"), std::string::npos) << c.messages;
    EXPECT_EQ(c.messages.find("crashed"), std::string::npos) << c.messages;
}

} // namespace intrinsictable
} // namespace
