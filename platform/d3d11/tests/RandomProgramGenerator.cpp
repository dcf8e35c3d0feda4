#include "platform/d3d11/tests/RandomProgramGenerator.h"

#include "platform/d3d11/tests/HlslLiteral.h"
#include "platform/d3d11/tests/ReferenceEvaluator.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <random>

namespace d3d11gl::test::randomprogram {

namespace {

uint64_t splitmix(uint64_t x)
{
    x += 0x9e3779b97f4a7c15ull;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
    return x ^ (x >> 31);
}

constexpr Elem numericElems[] = {Elem::Int, Elem::Uint, Elem::Float};

ExprP node(Expr::Kind k, const Type& t, std::string op, std::vector<ExprP> args, std::vector<int> picks = {})
{
    auto e = std::make_shared<Expr>();
    e->kind = k;
    e->type = t;
    e->op = std::move(op);
    e->args = std::move(args);
    e->picks = std::move(picks);
    return e;
}

bool isScalarLike(const Type& t) { return t.components() == 1 && t.kind != Type::Matrix; }

class Generator {
public:
    Generator(uint64_t seed, std::string name, const GeneratorOptions& options)
        : rng_(seed), name_(std::move(name)), options_(options)
    {
    }

    Program program()
    {
        Program p;
        const int helpers = pick(3);
        for (int k = 0; k < helpers; ++k)
            p.helpers.push_back(helper(name_ + "_h" + std::to_string(k)));
        helpers_ = &p.helpers;
        p.main.name = name_;
        p.main.ret = randomType(true);
        ret_ = p.main.ret;
        vars_.clear();
        p.main.body = block(2, 3 + pick(4));
        p.main.body.push_back(returnOf(3));
        return p;
    }

private:
    struct Var {
        std::string name;
        Type type;
        bool writable = true;
    };

    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
    bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(rng_) < p; }
    template <class T>
    const T& oneOf(std::initializer_list<T> list)
    {
        return list.begin()[pick(int(list.size()))];
    }
    std::string fresh(const char* prefix) { return prefix + std::to_string(counter_++); }

    Elem randomElem(bool allowBool)
    {
        const int r = pick(100);
        if (allowBool && r < 15)
            return Elem::Bool;
        return r < 45 ? Elem::Int : r < 70 ? Elem::Uint : Elem::Float;
    }

    Elem otherElem(Elem e, bool allowBool)
    {
        for (;;) {
            const Elem o = randomElem(allowBool);
            if (o != e)
                return o;
        }
    }

    // Bool matrices are left out: a bool matrix made from numbers keeps the
    // numbers (a known fault of the layer, in its conversion table).
    Type randomType(bool allowBool)
    {
        const Elem e = randomElem(allowBool);
        const int r = pick(100);
        if (r < 40)
            return scalarOf(e);
        if (r < 80 || e == Elem::Bool)
            return vectorOf(e, 2 + pick(3));
        return allowed(matrixOf(e, 2 + pick(3), 2 + pick(3)));
    }

    uint32_t randomWord(Elem e)
    {
        switch (e) {
        case Elem::Bool: return uint32_t(pick(2));
        case Elem::Int:
            if (chance(0.8))
                return uint32_t(pick(19) - 9);
            return oneOf<uint32_t>({0x7fffffffu, 0x80000000u, 0x40000000u, 65535u, 31u, 32u, 33u, uint32_t(-32)});
        case Elem::Uint:
            if (chance(0.8))
                return uint32_t(pick(10));
            return oneOf<uint32_t>({0xffffffffu, 0x80000000u, 31u, 32u, 33u, 0xf0f0f0f0u, 65536u});
        case Elem::Float:
            if (chance(0.85))
                return std::bit_cast<uint32_t>(float(pick(41) - 20) / 4);
            return std::bit_cast<uint32_t>(oneOf<float>({1024.0f, 65536.0f, 0.125f, -0.375f, 100.5f, 3.0f}));
        }
        return 0;
    }

    ExprP literal(const Type& t)
    {
        if (t.kind == Type::Scalar) {
            auto e = std::make_shared<Expr>();
            e->kind = Expr::Literal;
            e->type = t;
            e->value.type = t;
            e->value.w[0] = randomWord(t.elem);
            return e;
        }
        std::vector<ExprP> args;
        for (int k = 0; k < t.components(); ++k)
            args.push_back(literal(scalarOf(t.elem)));
        return node(Expr::Construct, t, "", std::move(args));
    }

    const Var* varOf(const Type& t, bool writable)
    {
        std::vector<const Var*> found;
        for (const Var& v : vars_)
            if (v.type == t && (!writable || v.writable))
                found.push_back(&v);
        return found.empty() ? nullptr : found[size_t(pick(int(found.size())))];
    }

    ExprP leaf(const Type& t)
    {
        if (chance(0.5))
            if (const Var* v = varOf(t, false))
                return node(Expr::Var, t, v->name, {});
        if (t.elem != Elem::Bool && t.kind != Type::Matrix && chance(0.5)) {
            std::vector<const Inputs::Member*> members;
            for (const Inputs::Member& m : Inputs::members())
                if (m.elem == t.elem)
                    members.push_back(&m);
            const Inputs::Member& m = *members[size_t(pick(int(members.size())))];
            auto e = std::make_shared<Expr>();
            e->kind = Expr::Input;
            e->type = t;
            e->value.type = t;
            e->op = std::string(m.name) + ".";
            for (int k = 0; k < t.cols; ++k) {
                const int c = pick(4);
                e->op += "xyzw"[c];
                e->value.w[size_t(k)] = m.w[size_t(c)];
            }
            return e;
        }
        return literal(t);
    }

    // Integer matrices only where the options ask for them (see
    // GeneratorOptions): elsewhere a matrix of any element type is made a
    // float matrix.
    Type allowed(Type t) const
    {
        if (t.kind == Type::Matrix && t.elem != Elem::Float && !options_.integerMatrices)
            t.elem = Elem::Float;
        return t;
    }

    ExprP expr(const Type& wanted, int depth)
    {
        const Type t = allowed(wanted);
        if (depth <= 0 || chance(0.2))
            return leaf(t);
        for (int attempt = 0; attempt < 8; ++attempt)
            if (ExprP e = production(t, depth - 1))
                return e;
        return leaf(t);
    }

    ExprP production(const Type& t, int d)
    {
        const int r = pick(100);
        if (t.elem == Elem::Bool) {
            if (r < 30)
                return comparison(t, d);
            if (r < 48)
                return logical(t, d);
            if (r < 55)
                return node(Expr::Unary, t, "!", {expr(withElem(t, randomElem(true)), d)});
            if (r < 65)
                return select(t, d);
            if (r < 72)
                return cast(t, d);
            if (r < 80)
                return construct(t, d);
            if (r < 87)
                return swizzle(t, d);
            if (r < 92)
                return index(t);
            return t.kind == Type::Scalar ? node(Expr::Intrinsic, t, chance(0.5) ? "any" : "all",
                                                {expr(randomType(false), d)})
                                          : nullptr;
        }
        if (r < 28)
            return arithmetic(t, d);
        if (r < 40)
            return t.elem == Elem::Float ? nullptr : bitwise(t, d);
        if (r < 45) {
            // Known faults: ~ of an integer matrix is refused ("compute it
            // row by row"), ~ of a call of sign with a syntax error, ~ of mul
            // of an integer matrix with a message about overloads of the
            // layer's own stand-ins; all left out.
            ExprP a = expr(t, d);
            const bool complement = t.elem != Elem::Float && t.kind != Type::Matrix && chance(0.4)
                && !(a->kind == Expr::Intrinsic && (a->op == "sign" || a->op == "mul"));
            return node(Expr::Unary, t, complement ? "~" : "-", {a});
        }
        if (r < 52)
            return select(t, d);
        if (r < 62)
            return cast(t, d);
        if (r < 70)
            return construct(t, d);
        if (r < 76)
            return swizzle(t, d);
        if (r < 81)
            return index(t);
        return intrinsic(t, d);
    }

    // Operand element types whose common type is `e`.
    std::pair<Elem, Elem> operandElems(Elem e)
    {
        if (chance(0.6) || e == Elem::Int)
            return {e, e};
        std::pair<Elem, Elem> p = e == Elem::Uint ? std::pair{Elem::Int, Elem::Uint}
                                                  : std::pair{randomElem(false), Elem::Float};
        if (chance(0.5))
            std::swap(p.first, p.second);
        return p;
    }

    // Two operands of type `t` (or of element types whose common type is
    // t's), one of them a scalar now and then.
    std::vector<ExprP> operands(const Type& t, int d, bool mixElems)
    {
        auto [a, b] = mixElems ? operandElems(t.elem) : std::pair{t.elem, t.elem};
        Type ta = withElem(t, a), tb = withElem(t, b);
        if (!isScalarLike(t) && chance(0.25)) {
            // A scalar operand of the result's own element type, so that the
            // other keeps the shape.
            if (chance(0.5))
                ta = scalarOf(t.elem), tb = t;
            else
                ta = t, tb = scalarOf(t.elem);
        }
        return {expr(ta, d), expr(tb, d)};
    }

    ExprP arithmetic(const Type& t, int d)
    {
        const int r = pick(11);
        const char* op = r < 3 ? "+" : r < 6 ? "-" : r < 9 ? "*" : r < 10 ? "/" : "%";
        std::vector<ExprP> args = operands(t, d, true);
        // A divisor that is a constant zero is refused by the compiler even
        // where it is never computed (Direct3D folds it).
        if ((r >= 9 || op[0] == '%') && constantZeroIn(*args[1]))
            return nullptr;
        return node(Expr::Binary, t, op, std::move(args));
    }

    static bool constant(const Expr& e)
    {
        if (e.kind == Expr::Var || e.kind == Expr::Input || e.kind == Expr::Call)
            return false;
        for (const ExprP& a : e.args)
            if (!constant(*a))
                return false;
        return true;
    }

    static bool constantZeroIn(const Expr& e)
    {
        if (!constant(e))
            return false;
        try {
            Program p;
            Stmt s;
            s.kind = Stmt::Return;
            s.expr = std::make_shared<Expr>(e);
            p.main.ret = e.type;
            p.main.body.push_back(s);
            const Value v = ReferenceEvaluator(p).run();
            for (int k = 0; k < e.type.components(); ++k)
                if (v.w[size_t(k)] == 0 || v.w[size_t(k)] == 0x80000000u)
                    return true;
            return false;
        } catch (const Unsafe&) {
            return true;
        }
    }

    ExprP bitwise(const Type& t, int d)
    {
        const char* op = oneOf<const char*>({"&", "|", "^", "<<", ">>"});
        const bool shift = op[0] == '<' || op[0] == '>';
        std::vector<ExprP> args = operands(t, d, !shift);
        // Known fault: sign of a float as an operand of a bitwise operator
        // ends in "internal error: Expected int scalar or vector type";
        // left out.
        for (const ExprP& a : args)
            if (a->kind == Expr::Intrinsic && a->op == "sign")
                return nullptr;
        return node(Expr::Binary, t, op, std::move(args));
    }

    ExprP comparison(const Type& t, int d)
    {
        if (t.kind == Type::Matrix)
            return nullptr;
        const char* op = oneOf<const char*>({"<", "<=", ">", ">=", "==", "!="});
        Elem a = randomElem(false), b = chance(0.6) ? a : randomElem(false);
        if (op[1] == '=' && op[0] != '<' && op[0] != '>' && chance(0.15))
            a = b = Elem::Bool;
        Type ta = withElem(t, a), tb = withElem(t, b);
        if (!isScalarLike(t) && chance(0.2))
            tb = scalarOf(b);
        return node(Expr::Binary, t, op, {expr(ta, d), expr(tb, d)});
    }

    ExprP logical(const Type& t, int d)
    {
        Type ta = withElem(t, chance(0.75) ? Elem::Bool : randomElem(false));
        Type tb = withElem(t, chance(0.75) ? Elem::Bool : randomElem(false));
        if (!isScalarLike(t) && chance(0.2))
            tb = scalarOf(tb.elem);
        return node(Expr::Binary, t, chance(0.5) ? "&&" : "||", {expr(ta, d), expr(tb, d)});
    }

    ExprP select(const Type& t, int d)
    {
        Type c = scalarOf(chance(0.8) ? Elem::Bool : randomElem(false));
        if (t.kind == Type::Vector && chance(0.4))
            c = withElem(t, Elem::Bool);
        return node(Expr::Select, t, "", {expr(c, d), expr(t, d), expr(t, d)});
    }

    ExprP cast(const Type& t, int d)
    {
        const bool matrix = t.kind == Type::Matrix;
        const int r = pick(4);
        Type s = withElem(t, otherElem(t.elem, !matrix));
        if (r == 1 && !isScalarLike(t))
            s = scalarOf(randomElem(true));
        else if (r == 2 && t.kind == Type::Vector && t.cols < 4)
            s = vectorOf(randomElem(true), t.cols + 1 + pick(4 - t.cols));
        else if (r == 2 && t.kind == Type::Scalar)
            s = vectorOf(randomElem(true), 2 + pick(3));
        else if (r == 3 && matrix && (t.rows < 4 || t.cols < 4))
            s = matrixOf(randomElem(false), t.rows + pick(5 - t.rows), t.cols + pick(5 - t.cols));
        ExprP source = expr(s, d);
        // Known fault: a constant float matrix cast to an integer matrix
        // keeps its fractions where the result is cast back to floats;
        // left out.
        if (matrix && t.elem != Elem::Float && s.elem == Elem::Float && constant(*source))
            return nullptr;
        return node(Expr::Cast, t, "", {source});
    }

    ExprP construct(const Type& t, int d)
    {
        std::vector<ExprP> args;
        if (t.kind == Type::Scalar)
            args.push_back(expr(scalarOf(randomElem(true)), d));
        else if (t.kind == Type::Matrix && chance(0.5))
            for (int k = 0; k < t.rows; ++k)
                args.push_back(expr(vectorOf(randomElem(false), t.cols), d));
        else
            for (int left = t.components(); left > 0;) {
                const int n = 1 + pick(std::min(left, 4));
                args.push_back(expr(n == 1 ? scalarOf(randomElem(true)) : vectorOf(randomElem(true), n), d - 1));
                left -= n;
            }
        return node(Expr::Construct, t, "", std::move(args));
    }

    ExprP swizzle(const Type& t, int d)
    {
        if (t.kind == Type::Matrix)
            return nullptr;
        const int n = t.cols;
        ExprP source;
        int m = 1;
        if (chance(0.2)) {
            if (const Var* v = varOf(scalarOf(t.elem), false))
                source = node(Expr::Var, v->type, v->name, {});
            if (!source || n == 1)
                return nullptr;
        } else {
            m = 2 + pick(3);
            source = expr(vectorOf(t.elem, m), d);
        }
        std::vector<int> picks;
        for (int k = 0; k < n; ++k)
            picks.push_back(pick(m));
        return node(Expr::Swizzle, t, chance(0.8) ? "xyzw" : "rgba", {source}, picks);
    }

    ExprP index(const Type& t)
    {
        std::vector<const Var*> found;
        for (const Var& v : vars_)
            if (v.type.elem == t.elem
                && ((t.kind == Type::Scalar && v.type.kind != Type::Scalar)
                    || (t.kind == Type::Vector && v.type.kind == Type::Matrix && v.type.cols == t.cols)))
                found.push_back(&v);
        if (found.empty())
            return nullptr;
        const Var& v = *found[size_t(pick(int(found.size())))];
        ExprP source = node(Expr::Var, v.type, v.name, {});
        if (v.type.kind == Type::Vector)
            return node(Expr::Index, t, "", {source}, {pick(v.type.cols)});
        if (t.kind == Type::Scalar)
            return node(Expr::Index, t, "", {source}, {pick(v.type.rows), pick(v.type.cols)});
        return node(Expr::Index, t, "", {source}, {pick(v.type.rows)});
    }

    ExprP intrinsic(const Type& t, int d)
    {
        ExprP e = anyIntrinsic(t, d);
        // Known fault: min and max (and clamp, abs...) of constant matrices
        // fold to zeros (`min(float2x2(...), float2x2(...))`); calls of
        // constant matrices are left out.
        if (e && constant(*e))
            for (const ExprP& a : e->args)
                if (a->type.kind == Type::Matrix)
                    return nullptr;
        return e;
    }

    ExprP anyIntrinsic(const Type& t, int d)
    {
        const Elem e = t.elem;
        const bool vectorLike = t.kind != Type::Matrix;
        const int which = pick(9);
        // mul and transpose take matrices of the result's own element type.
        if ((which == 3 || which == 4) && allowed(matrixOf(e, 2, 2)).elem != e)
            return nullptr;
        switch (which) {
        case 0:
            if (e == Elem::Uint)
                return nullptr;
            return node(Expr::Intrinsic, t, "abs", {expr(t, d)});
        case 1: return node(Expr::Intrinsic, t, chance(0.5) ? "min" : "max", {expr(t, d), expr(t, d)});
        case 2:
            // Known fault: mad of matrices computes the matrix product (its
            // stand-in a * b + c comes from a macro, whose tokens share one
            // place, and a product whose operands share a place is taken for
            // mul's); left out of matrices until it is mended.
            return node(Expr::Intrinsic, t, chance(0.5) || t.kind == Type::Matrix ? "clamp" : "mad",
                {expr(t, d), expr(t, d), expr(t, d)});
        case 3:
            if (t.kind == Type::Scalar) {
                const Type v = vectorOf(e, 2 + pick(3));
                return node(Expr::Intrinsic, t, "dot", {expr(v, d), expr(v, d)});
            }
            if (t.kind == Type::Matrix)
                return node(Expr::Intrinsic, t, "transpose", {expr(matrixOf(e, t.cols, t.rows), d)});
            return nullptr;
        case 4: {
            const int k = 2 + pick(3);
            if (t.kind == Type::Matrix)
                return node(Expr::Intrinsic, t, "mul", {expr(matrixOf(e, t.rows, k), d), expr(matrixOf(e, k, t.cols), d)});
            if (t.kind == Type::Vector && chance(0.5))
                return node(Expr::Intrinsic, t, "mul", {expr(matrixOf(e, t.cols, k), d), expr(vectorOf(e, k), d)});
            if (t.kind == Type::Vector)
                return node(Expr::Intrinsic, t, "mul", {expr(vectorOf(e, k), d), expr(matrixOf(e, k, t.cols), d)});
            return nullptr;
        }
        default: break;
        }
        if (!vectorLike)
            return e == Elem::Float ? node(Expr::Intrinsic, t, oneOf<const char*>({"floor", "ceil", "trunc", "frac"}),
                                          {expr(t, d)})
                                    : nullptr;
        switch (e) {
        case Elem::Uint:
            if (chance(0.25))
                return node(Expr::Intrinsic, t, "asuint", {expr(withElem(t, chance(0.5) ? Elem::Int : Elem::Float), d)});
            return node(Expr::Intrinsic, t, oneOf<const char*>({"countbits", "reversebits", "firstbitlow", "firstbithigh"}),
                {expr(t, d)});
        case Elem::Int:
            if (chance(0.3))
                return node(Expr::Intrinsic, t, "asint", {expr(withElem(t, chance(0.5) ? Elem::Uint : Elem::Float), d)});
            // Known fault: sign of a float is taken for a float in integer
            // operations (a bitwise operand or shift count ends in "internal
            // error: Expected int scalar or vector type"; with an integer
            // matrix the compiler helper crashes); its argument is an int.
            if (chance(0.4))
                return node(Expr::Intrinsic, t, "sign", {expr(withElem(t, Elem::Int), d)});
            return node(Expr::Intrinsic, t, "firstbithigh", {expr(t, d)});
        case Elem::Float:
            return node(Expr::Intrinsic, t, oneOf<const char*>({"floor", "ceil", "trunc", "round", "frac", "saturate"}),
                {expr(t, d)});
        default: return nullptr;
        }
    }

    // Statements.

    Stmt declare(const Type& t, ExprP value)
    {
        Stmt s;
        s.kind = Stmt::Decl;
        s.type = t;
        s.name = fresh("v");
        s.expr = std::move(value);
        return s;
    }

    // The type of a value that initializes or is assigned to `t`: `t`, its
    // shape of another element type, or a scalar spread.
    Type sourceFor(const Type& t)
    {
        const int r = pick(10);
        if (r < 7)
            return t;
        if (r < 9 || isScalarLike(t))
            return withElem(t, otherElem(t.elem, t.kind != Type::Matrix));
        return scalarOf(randomElem(t.kind != Type::Matrix));
    }

    void declaration(std::vector<Stmt>& out)
    {
        const Type t = randomType(true);
        Stmt s = declare(t, expr(sourceFor(t), 3));
        vars_.push_back({s.name, t, true});
        out.push_back(std::move(s));
    }

    void assignment(std::vector<Stmt>& out)
    {
        std::vector<const Var*> writable;
        for (const Var& v : vars_)
            if (v.writable)
                writable.push_back(&v);
        if (writable.empty())
            return declaration(out);
        const Var& v = *writable[size_t(pick(int(writable.size())))];
        Stmt s;
        s.kind = Stmt::Assign;
        s.name = v.name;
        s.type = v.type;
        const int r = pick(3);
        if (r == 1 && v.type.kind == Type::Vector) {
            // A swizzle of distinct components, or one component by index.
            std::vector<int> order{0, 1, 2, 3};
            order.resize(size_t(v.type.cols));
            std::shuffle(order.begin(), order.end(), rng_);
            const int n = 1 + pick(v.type.cols);
            if (n == 1 && chance(0.5))
                s.suffix = "[" + std::to_string(order[0]) + "]";
            else
                s.suffix = ".";
            for (int k = 0; k < n; ++k) {
                s.target.push_back(order[size_t(k)]);
                if (s.suffix[0] == '.')
                    s.suffix += "xyzw"[order[size_t(k)]];
            }
            s.type = n == 1 ? scalarOf(v.type.elem) : vectorOf(v.type.elem, n);
        } else if (r == 1 && v.type.kind == Type::Matrix) {
            const int row = pick(v.type.rows);
            if (chance(0.5)) {
                const int col = pick(v.type.cols);
                s.suffix = "[" + std::to_string(row) + "][" + std::to_string(col) + "]";
                s.target = {row * v.type.cols + col};
                s.type = scalarOf(v.type.elem);
            } else {
                s.suffix = "[" + std::to_string(row) + "]";
                for (int k = 0; k < v.type.cols; ++k)
                    s.target.push_back(row * v.type.cols + k);
                s.type = vectorOf(v.type.elem, v.type.cols);
            }
        } else {
            for (int k = 0; k < v.type.components(); ++k)
                s.target.push_back(k);
        }
        Type source = sourceFor(s.type);
        if (s.type.elem != Elem::Bool && chance(0.5)) {
            const bool integer = s.type.elem != Elem::Float;
            s.op = integer && chance(0.4) ? oneOf<const char*>({"&=", "|=", "^=", "<<=", ">>="})
                                          : oneOf<const char*>({"+=", "-=", "*=", "+=", "-=", "*=", "/=", "%="});
            if (source.elem == Elem::Bool || (s.op[1] == '<' || s.op[1] == '>') || (integer && s.op.size() == 2
                    && std::string("&|^").find(s.op[0]) != std::string::npos && source.elem == Elem::Float))
                source = withElem(source, s.type.elem);
            if (s.type.kind == Type::Matrix)
                source = withElem(isScalarLike(source) ? source : s.type, s.type.elem);
        }
        s.expr = expr(source, 3);
        if ((s.op == "/=" || s.op == "%=") && constantZeroIn(*s.expr))
            s.op = "+=";
        out.push_back(std::move(s));
    }

    Stmt ifOf(ExprP cond, std::vector<Stmt> body, std::vector<Stmt> elseBody = {})
    {
        Stmt s;
        s.kind = Stmt::If;
        s.expr = std::move(cond);
        s.body = std::move(body);
        s.elseBody = std::move(elseBody);
        return s;
    }

    ExprP condition() { return expr(scalarOf(chance(0.7) ? Elem::Bool : randomElem(false)), 2); }

    void branch(std::vector<Stmt>& out, int depth)
    {
        ExprP c = condition();
        std::vector<Stmt> body = block(depth - 1, 1 + pick(3));
        std::vector<Stmt> elseBody;
        if (chance(0.5))
            elseBody = block(depth - 1, 1 + pick(3));
        out.push_back(ifOf(std::move(c), std::move(body), std::move(elseBody)));
    }

    void loop(std::vector<Stmt>& out, int depth)
    {
        Stmt s;
        s.kind = Stmt::For;
        s.name = fresh("i");
        s.count = 1 + pick(4);
        s.op = oneOf<const char*>({"", "", "[unroll] ", "[loop] "});
        vars_.push_back({s.name, scalarOf(Elem::Int), false});
        const bool wasInLoop = inLoop_, wasInSwitch = inSwitch_;
        inLoop_ = true;
        inSwitch_ = false;
        s.body = block(depth - 1, 1 + pick(3));
        inLoop_ = wasInLoop;
        inSwitch_ = wasInSwitch;
        vars_.pop_back();
        out.push_back(std::move(s));
    }

    void switchOf(std::vector<Stmt>& out, int depth)
    {
        Stmt s;
        s.kind = Stmt::Switch;
        const Type t = scalarOf(chance(0.7) ? Elem::Int : Elem::Uint);
        if (chance(0.6)) {
            // Most selectors are kept to the labels' range.
            auto mask = std::make_shared<Expr>();
            mask->kind = Expr::Literal;
            mask->type = mask->value.type = t;
            mask->value.w[0] = chance(0.7) ? 3 : 7;
            s.expr = node(Expr::Binary, t, "&", {expr(t, 2), mask});
        } else {
            s.expr = expr(t, 2);
        }
        std::vector<int> labels{0, 1, 2, 3, 4, 5, 7};
        std::shuffle(labels.begin(), labels.end(), rng_);
        const int cases = 1 + pick(3);
        const bool wasInSwitch = inSwitch_;
        inSwitch_ = true;
        size_t next = 0;
        for (int k = 0; k < cases; ++k) {
            Stmt::Case c;
            const int n = chance(0.3) ? 2 : 1;
            for (int j = 0; j < n; ++j)
                c.labels.push_back(labels[next++]);
            c.body = block(depth - 1, 1 + pick(2));
            s.cases.push_back(std::move(c));
        }
        if (chance(0.5)) {
            Stmt::Case c;
            c.isDefault = true;
            c.body = block(depth - 1, 1 + pick(2));
            s.cases.insert(s.cases.begin() + pick(int(s.cases.size()) + 1), std::move(c));
        }
        inSwitch_ = wasInSwitch;
        out.push_back(std::move(s));
    }

    void callOf(std::vector<Stmt>& out)
    {
        const Function& h = (*helpers_)[size_t(pick(int(helpers_->size())))];
        std::vector<ExprP> args;
        std::vector<std::string> taken;
        for (const Param& p : h.params) {
            if (p.dir == Param::In) {
                args.push_back(expr(chance(0.8) ? p.type : withElem(p.type, otherElem(p.type.elem, p.type.kind != Type::Matrix)), 2));
                continue;
            }
            const Var* v = nullptr;
            for (const Var& c : vars_)
                if (c.type == p.type && c.writable && std::find(taken.begin(), taken.end(), c.name) == taken.end())
                    v = &c;
            std::string name;
            if (v) {
                name = v->name;
            } else {
                Stmt d = declare(p.type, expr(p.type, 2));
                name = d.name;
                vars_.push_back({d.name, p.type, true});
                out.push_back(std::move(d));
            }
            taken.push_back(name);
            args.push_back(node(Expr::Var, p.type, name, {}));
        }
        Stmt s = declare(h.ret, node(Expr::Call, h.ret, h.name, std::move(args)));
        vars_.push_back({s.name, h.ret, true});
        out.push_back(std::move(s));
    }

    Stmt returnOf(int depth)
    {
        Stmt s;
        s.kind = Stmt::Return;
        s.expr = expr(chance(0.85) ? ret_ : withElem(ret_, otherElem(ret_.elem, ret_.kind != Type::Matrix)), depth);
        return s;
    }

    void statement(std::vector<Stmt>& out, int depth)
    {
        const int r = pick(100);
        if (r < 30)
            return declaration(out);
        if (r < 55)
            return assignment(out);
        if (r < 65 && depth > 0)
            return branch(out, depth);
        if (r < 73 && depth > 0)
            return loop(out, depth);
        if (r < 80 && depth > 0)
            return switchOf(out, depth);
        if (r < 90 && helpers_ && !helpers_->empty())
            return callOf(out);
        if (r < 94) {
            ExprP c = condition();
            out.push_back(ifOf(std::move(c), {returnOf(2)}));
            return;
        }
        if (inLoop_ || inSwitch_) {
            Stmt s;
            s.kind = inLoop_ && !inSwitch_ && chance(0.5) ? Stmt::Continue : Stmt::Break;
            ExprP c = condition();
            out.push_back(ifOf(std::move(c), {s}));
            return;
        }
        declaration(out);
    }

    std::vector<Stmt> block(int depth, int count)
    {
        const size_t mark = vars_.size();
        std::vector<Stmt> out;
        for (int k = 0; k < count; ++k)
            statement(out, depth);
        vars_.resize(mark);
        return out;
    }

    Function helper(const std::string& name)
    {
        Function f;
        f.name = name;
        f.ret = randomType(true);
        ret_ = f.ret;
        vars_.clear();
        const int params = 1 + pick(3);
        std::vector<Var> outs;
        for (int k = 0; k < params; ++k) {
            Param p;
            p.name = fresh("a");
            p.type = randomType(true);
            const int r = pick(4);
            p.dir = r < 2 ? Param::In : r == 2 ? Param::Out : Param::InOut;
            f.params.push_back(p);
            (p.dir == Param::Out ? outs : vars_).push_back({p.name, p.type, true});
        }
        // Out parameters are written first, so that every path writes them.
        for (const Var& o : outs) {
            Stmt s;
            s.kind = Stmt::Assign;
            s.name = o.name;
            s.type = o.type;
            for (int k = 0; k < o.type.components(); ++k)
                s.target.push_back(k);
            s.expr = expr(sourceFor(o.type), 2);
            f.body.push_back(std::move(s));
        }
        vars_.insert(vars_.end(), outs.begin(), outs.end());
        for (Stmt& s : block(1 + pick(2), 2 + pick(3)))
            f.body.push_back(std::move(s));
        f.body.push_back(returnOf(2));
        return f;
    }

    std::mt19937_64 rng_;
    std::string name_;
    GeneratorOptions options_;
    std::vector<Var> vars_;
    const std::vector<Function>* helpers_ = nullptr;
    Type ret_;
    int counter_ = 0;
    bool inLoop_ = false, inSwitch_ = false;
};

// Printing.

std::string literalText(const Value& v)
{
    const uint32_t w = v.w[0];
    switch (v.type.elem) {
    case Elem::Bool: return boolLiteral(w != 0);
    case Elem::Int: return intLiteral(int32_t(w));
    case Elem::Uint: return uintLiteral(w);
    case Elem::Float: return floatLiteral(double(std::bit_cast<float>(w)));
    }
    return "";
}

std::string join(const std::vector<ExprP>& args)
{
    std::string s;
    for (size_t k = 0; k < args.size(); ++k)
        s += (k ? ", " : "") + printExpr(*args[k]);
    return s;
}

void printBlock(const std::vector<Stmt>& block, int indent, std::string& out);

void printStmt(const Stmt& s, int indent, std::string& out)
{
    const std::string pad(size_t(indent) * 4, ' ');
    switch (s.kind) {
    case Stmt::Decl: out += pad + typeName(s.type) + " " + s.name + " = " + printExpr(*s.expr) + ";\n"; break;
    case Stmt::Assign: out += pad + s.name + s.suffix + " " + s.op + " " + printExpr(*s.expr) + ";\n"; break;
    case Stmt::If:
        out += pad + "if (" + printExpr(*s.expr) + ") {\n";
        printBlock(s.body, indent + 1, out);
        if (!s.elseBody.empty()) {
            out += pad + "} else {\n";
            printBlock(s.elseBody, indent + 1, out);
        }
        out += pad + "}\n";
        break;
    case Stmt::For:
        out += pad + s.op + "for (int " + s.name + " = 0; " + s.name + " < " + std::to_string(s.count) + "; ++" + s.name
            + ") {\n";
        printBlock(s.body, indent + 1, out);
        out += pad + "}\n";
        break;
    case Stmt::Switch:
        out += pad + "switch (" + printExpr(*s.expr) + ") {\n";
        for (const Stmt::Case& c : s.cases) {
            out += pad;
            for (int l : c.labels)
                out += "case " + std::to_string(l) + ": ";
            if (c.isDefault)
                out += "default: ";
            out += "{\n";
            printBlock(c.body, indent + 1, out);
            out += pad + "} break;\n";
        }
        out += pad + "}\n";
        break;
    case Stmt::Return: out += pad + "return " + printExpr(*s.expr) + ";\n"; break;
    case Stmt::Break: out += pad + "break;\n"; break;
    case Stmt::Continue: out += pad + "continue;\n"; break;
    }
}

void printBlock(const std::vector<Stmt>& block, int indent, std::string& out)
{
    for (const Stmt& s : block)
        printStmt(s, indent, out);
}

void printFunction(const Function& f, std::string& out)
{
    out += typeName(f.ret) + " " + f.name + "(";
    for (size_t k = 0; k < f.params.size(); ++k) {
        const Param& p = f.params[k];
        out += k ? ", " : "";
        out += p.dir == Param::Out ? "out " : p.dir == Param::InOut ? "inout " : (k % 2 ? "in " : "");
        out += typeName(p.type) + " " + p.name;
    }
    out += ")\n{\n";
    printBlock(f.body, 1, out);
    out += "}\n";
}

} // namespace

std::string typeName(const Type& t)
{
    static const char* const names[] = {"bool", "int", "uint", "float"};
    std::string n = names[int(t.elem)];
    if (t.kind == Type::Vector)
        n += std::to_string(t.cols);
    else if (t.kind == Type::Matrix)
        n += std::to_string(t.rows) + "x" + std::to_string(t.cols);
    return n;
}

std::string printExpr(const Expr& e)
{
    switch (e.kind) {
    case Expr::Literal: return literalText(e.value);
    case Expr::Input:
    case Expr::Var: return e.op;
    case Expr::Unary: return "(" + e.op + printExpr(*e.args[0]) + ")";
    case Expr::Binary: return "(" + printExpr(*e.args[0]) + " " + e.op + " " + printExpr(*e.args[1]) + ")";
    case Expr::Select:
        return "(" + printExpr(*e.args[0]) + " ? " + printExpr(*e.args[1]) + " : " + printExpr(*e.args[2]) + ")";
    case Expr::Cast: return "((" + typeName(e.type) + ")" + printExpr(*e.args[0]) + ")";
    case Expr::Construct: return typeName(e.type) + "(" + join(e.args) + ")";
    case Expr::Swizzle: {
        std::string s = printExpr(*e.args[0]) + ".";
        for (int p : e.picks)
            s += e.op[size_t(p)];
        return s;
    }
    case Expr::Index: {
        std::string s = printExpr(*e.args[0]);
        for (int p : e.picks)
            s += "[" + std::to_string(p) + "]";
        return s;
    }
    case Expr::Intrinsic:
    case Expr::Call: return e.op + "(" + join(e.args) + ")";
    }
    return "";
}

std::string printProgram(const Program& p)
{
    std::string out;
    for (const Function& h : p.helpers)
        printFunction(h, out);
    printFunction(p.main, out);
    return out;
}

const std::vector<Inputs::Member>& Inputs::members()
{
    static const std::vector<Member> m = {
        {"I0", Elem::Int, {0u, 1u, uint32_t(-1), 7u}},
        {"I1", Elem::Int, {uint32_t(-9), 0x7fffffffu, 0x80000000u, 33u}},
        {"U0", Elem::Uint, {0u, 1u, 5u, 31u}},
        {"U1", Elem::Uint, {32u, 37u, 0x80000000u, 0xffffffffu}},
        {"F0", Elem::Float, {std::bit_cast<uint32_t>(0.0f), std::bit_cast<uint32_t>(1.0f), std::bit_cast<uint32_t>(-1.0f),
                                std::bit_cast<uint32_t>(0.5f)}},
        {"F1", Elem::Float, {std::bit_cast<uint32_t>(-2.5f), std::bit_cast<uint32_t>(3.0f), std::bit_cast<uint32_t>(8.0f),
                                std::bit_cast<uint32_t>(-0.25f)}},
    };
    return m;
}

std::string Inputs::declaration()
{
    std::string s = "cbuffer Inputs : register(b0)\n{\n";
    for (const Member& m : members())
        s += std::string("    ") + typeName(vectorOf(m.elem, 4)) + " " + m.name + ";\n";
    return s + "};\n";
}

std::vector<uint32_t> Inputs::words()
{
    std::vector<uint32_t> w;
    for (const Member& m : members())
        w.insert(w.end(), m.w.begin(), m.w.end());
    return w;
}

Program programOfSeed(uint64_t seed, const std::string& name, const GeneratorOptions& options)
{
    return Generator(seed, name, options).program();
}

Generated generateProgram(uint64_t seed, int index, const std::string& name, const GeneratorOptions& options)
{
    for (uint64_t attempt = 0;; ++attempt) {
        const uint64_t s = splitmix(splitmix(seed) ^ (uint64_t(index) << 20 | attempt));
        Generated g;
        g.program = programOfSeed(s, name, options);
        try {
            g.expected = ReferenceEvaluator(g.program).run();
        } catch (const Unsafe&) {
            continue;
        }
        g.seed = s;
        return g;
    }
}

} // namespace d3d11gl::test::randomprogram
