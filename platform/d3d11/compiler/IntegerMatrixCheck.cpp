#include "platform/d3d11/compiler/IntegerMatrixCheck.h"

#include <glslang/Include/intermediate.h>
#include <glslang/MachineIndependent/localintermediate.h>

#include <cmath>
#include <map>
#include <sstream>
#include <tuple>

namespace d3d11gl {

namespace {

using namespace glslang;

// Integers (and booleans) against floats; other types have no class.
enum class NumberClass { None, Integer, Float };

NumberClass numberClass(const TType& type)
{
    switch (type.getBasicType()) {
    case EbtFloat:
    case EbtDouble:
    case EbtFloat16:
        return NumberClass::Float;
    case EbtInt:
    case EbtUint:
    case EbtBool:
    case EbtInt8:
    case EbtUint8:
    case EbtInt16:
    case EbtUint16:
    case EbtInt64:
    case EbtUint64:
        return NumberClass::Integer;
    default:
        return NumberClass::None;
    }
}

// What a node is, as both parses give it: constructors of float and of
// integer matrices are different operators, so are conversions.
constexpr int symbolKind = -1;
constexpr int constantKind = -2;
constexpr int selectionKind = -3;

int nodeKind(TIntermTyped* node)
{
    if (node->getAsSymbolNode())
        return symbolKind;
    if (node->getAsConstantUnion())
        return constantKind;
    if (node->getAsSelectionNode())
        return selectionKind;
    TIntermOperator* op = node->getAsOperator();
    if (!op)
        return -4;
    TOperator o = op->getOp();
    if (o > EOpConstructGuardStart && o < EOpConstructGuardEnd)
        return EOpConstructGuardStart;
    if (o >= EOpConvInt8ToBool && o <= EOpConvPtrToUint64)
        return EOpConvInt8ToBool;
    return int(o);
}

struct Place {
    std::string file;
    int line = 0;
    int column = 0;
    int kind = 0;
    bool operator<(const Place& o) const
    {
        return std::tie(file, line, column, kind) < std::tie(o.file, o.line, o.column, o.kind);
    }
};

std::string fileOf(const TSourceLoc& loc)
{
    if (const char* name = loc.getFilename())
        return name;
    return std::to_string(loc.string);
}

Place placeOf(TIntermTyped* node)
{
    const TSourceLoc& loc = node->getLoc();
    return {fileOf(loc), loc.line, loc.column, nodeKind(node)};
}

struct Counts {
    int integers = 0;
    int floats = 0;
    TBasicType integerType = EbtVoid;
};

// How many nodes of each class stand at each place of a tree.
class Census : public TIntermTraverser {
public:
    Census() : TIntermTraverser(true, false, false) {}

    std::map<Place, Counts> counts;

    void visitSymbol(TIntermSymbol* n) override { note(n); }
    void visitConstantUnion(TIntermConstantUnion* n) override { note(n); }
    bool visitBinary(TVisit, TIntermBinary* n) override { return note(n); }
    bool visitUnary(TVisit, TIntermUnary* n) override { return note(n); }
    bool visitAggregate(TVisit, TIntermAggregate* n) override { return note(n); }
    bool visitSelection(TVisit, TIntermSelection* n) override { return note(n); }

private:
    bool note(TIntermTyped* n)
    {
        NumberClass c = numberClass(n->getType());
        if (c == NumberClass::None)
            return true;
        Counts& at = counts[placeOf(n)];
        if (c == NumberClass::Integer) {
            ++at.integers;
            at.integerType = n->getType().getBasicType();
        } else {
            ++at.floats;
        }
        return true;
    }
};

// An expression that reads the same value however often it is evaluated: a
// variable, a constant, and elements, members and swizzles of them at
// indices that are such expressions too.
bool isPure(TIntermTyped* node)
{
    if (node->getAsSymbolNode() || node->getAsConstantUnion())
        return true;
    if (TIntermBinary* b = node->getAsBinaryNode()) {
        switch (b->getOp()) {
        case EOpIndexDirect:
        case EOpIndexIndirect:
        case EOpIndexDirectStruct:
        case EOpVectorSwizzle:
        case EOpMatrixSwizzle:
            return isPure(b->getLeft()) && isPure(b->getRight());
        default:
            return false;
        }
    }
    if (TIntermAggregate* a = node->getAsAggregate(); a && a->getOp() == EOpComma) {
        for (TIntermNode* n : a->getSequence())
            if (!n->getAsTyped() || !isPure(n->getAsTyped()))
                return false;
        return true;
    }
    return false;
}

const char* operatorText(TOperator op)
{
    switch (op) {
    case EOpDiv:
        return "/";
    case EOpMod:
        return "%";
    case EOpAddAssign:
        return "+=";
    case EOpSubAssign:
        return "-=";
    case EOpMulAssign:
        return "*=";
    case EOpDivAssign:
        return "/=";
    case EOpModAssign:
        return "%=";
    case EOpAssign:
        return "=";
    case EOpLeftShift:
        return "<<";
    case EOpRightShift:
        return ">>";
    case EOpAnd:
        return "&";
    case EOpInclusiveOr:
        return "|";
    case EOpExclusiveOr:
        return "^";
    case EOpBitwiseNot:
        return "~";
    default:
        return "";
    }
}

// Walks the compiled tree, children before their parents, and makes exact
// each operation that computes in floats what the program computes in
// integers.
class Exactness : public TIntermTraverser {
public:
    Exactness(const std::map<Place, Counts>& compiled, const std::map<Place, Counts>& typed)
        : TIntermTraverser(false, false, true), compiled_(compiled), typed_(typed)
    {
    }

    std::string errors;

    bool visitBinary(TVisit, TIntermBinary* n) override
    {
        TBasicType integer = integerInProgram(n);
        if (integer == EbtVoid)
            return true;
        switch (n->getOp()) {
        case EOpDiv:
            if (integer != EbtBool)
                integerDivision(n, integer);
            break;
        case EOpAssign:
            if (integer != EbtBool && isFloatValue(n->getRight()))
                n->setRight(truncated(n->getRight(), "="));
            break;
        case EOpAddAssign:
        case EOpSubAssign:
        case EOpMulAssign:
            if (isFloatValue(n->getRight()))
                compoundStore(n, integer);
            break;
        case EOpDivAssign:
        case EOpModAssign:
            refuse(n->getLoc(), operatorText(n->getOp()),
                "a compound store into an integer matrix that divides is not supported here; write the "
                "element as 'x = x " + std::string(operatorText(n->getOp())).substr(0, 1) + " y'");
            break;
        default:
            break;
        }
        return true;
    }

    bool visitAggregate(TVisit, TIntermAggregate* n) override
    {
        TOperator op = n->getOp();
        if (!(op > EOpConstructGuardStart && op < EOpConstructGuardEnd))
            return true;
        TBasicType integer = integerInProgram(n);
        if (integer == EbtVoid || integer == EbtBool)
            return true;
        for (TIntermNode*& argument : n->getSequence())
            if (TIntermTyped* t = argument->getAsTyped(); t && isFloatValue(t))
                argument = truncated(t, "constructor");
        return true;
    }

    void visitConstantUnion(TIntermConstantUnion* n) override
    {
        // A constant the compiled tree folded from float values that the
        // program converts to integers (`int2x2(1.5, 2, 3, 4)`).
        TBasicType integer = integerInProgram(n);
        if (integer == EbtVoid || integer == EbtBool)
            return;
        auto& values = const_cast<TConstUnionArray&>(n->getConstArray());
        for (int k = 0; k < values.size(); ++k)
            if (values[k].getType() == EbtFloat || values[k].getType() == EbtDouble)
                values[k].setDConst(std::trunc(values[k].getDConst()));
    }

private:
    // The integer type the program gives `n` where the compiled tree holds
    // it as a float; EbtVoid where the two agree.
    TBasicType integerInProgram(TIntermTyped* n) const
    {
        if (numberClass(n->getType()) != NumberClass::Float)
            return EbtVoid;
        Place at = placeOf(n);
        auto typed = typed_.find(at);
        if (typed == typed_.end())
            return EbtVoid;
        auto compiled = compiled_.find(at);
        int compiledIntegers = compiled == compiled_.end() ? 0 : compiled->second.integers;
        return typed->second.integers > compiledIntegers ? typed->second.integerType : EbtVoid;
    }

    // True when `n` is a float value of the program, not an integer that
    // the compiled tree holds as a float; a constant is one when it has a
    // fraction.
    bool isFloatValue(TIntermTyped* n) const
    {
        if (numberClass(n->getType()) != NumberClass::Float)
            return false;
        if (TIntermConstantUnion* c = n->getAsConstantUnion()) {
            const TConstUnionArray& values = c->getConstArray();
            for (int k = 0; k < values.size(); ++k)
                if ((values[k].getType() == EbtFloat || values[k].getType() == EbtDouble)
                    && values[k].getDConst() != std::trunc(values[k].getDConst()))
                    return true;
            return false;
        }
        return integerInProgram(n) == EbtVoid;
    }

    // `n` truncated toward zero, as its conversion to an integer does.
    TIntermTyped* truncated(TIntermTyped* n, const char* where)
    {
        if (n->getType().isMatrix() || n->getType().isArray() || n->getType().isStruct()) {
            refuse(n->getLoc(), where,
                "a float matrix converted to an integer matrix is not supported; convert it row by row");
            return n;
        }
        auto* t = new TIntermUnary(EOpTrunc);
        t->setOperand(n);
        t->setType(TType(n->getType().getBasicType(), EvqTemporary, n->getType().getVectorSize()));
        t->setLoc(n->getLoc());
        return t;
    }

    static TIntermTyped* converted(TIntermTyped* n, TOperator op, TBasicType to)
    {
        auto* c = new TIntermUnary(op);
        c->setOperand(n);
        c->setType(TType(to, EvqTemporary, n->getType().getVectorSize()));
        c->setLoc(n->getLoc());
        return c;
    }

    // `a / b` of integers held as floats becomes `float(int(a) / int(b)) + 0`:
    // an integer division, in place of the node.
    void integerDivision(TIntermBinary* n, TBasicType integer)
    {
        if (n->getType().isMatrix()) {
            refuse(n->getLoc(), "/", "division of an integer matrix is not supported; divide it row by row");
            return;
        }
        const bool isUnsigned = integer == EbtUint || integer == EbtUint8 || integer == EbtUint16 || integer == EbtUint64;
        const TBasicType to = isUnsigned ? EbtUint : EbtInt;
        const TOperator toInteger = isUnsigned ? EOpConvFloatToUint : EOpConvFloatToInt;
        const TOperator toFloat = isUnsigned ? EOpConvUintToFloat : EOpConvIntToFloat;
        TIntermTyped* left = n->getLeft();
        TIntermTyped* right = n->getRight();
        if (left->getType().isMatrix() || right->getType().isMatrix()) {
            refuse(n->getLoc(), "/", "division of an integer matrix is not supported; divide it row by row");
            return;
        }
        if (numberClass(left->getType()) == NumberClass::Float)
            left = converted(left, toInteger, to);
        if (numberClass(right->getType()) == NumberClass::Float)
            right = converted(right, toInteger, to);
        auto* division = new TIntermBinary(EOpDiv);
        division->setLeft(left);
        division->setRight(right);
        division->setType(TType(to, EvqTemporary, n->getType().getVectorSize()));
        division->setLoc(n->getLoc());
        const int size = n->getType().getVectorSize();
        TConstUnionArray zero(size);
        for (int k = 0; k < size; ++k)
            zero[k].setDConst(0.0);
        auto* nothing = new TIntermConstantUnion(zero, TType(EbtFloat, EvqConst, size));
        nothing->setLoc(n->getLoc());
        n->setOp(EOpAdd);
        n->setLeft(converted(division, toFloat, EbtFloat));
        n->setRight(nothing);
    }

    // `x += f` with a float f into an integer held as a float: the integer
    // store truncates, so `x = trunc(x + f)`; x is evaluated twice, which
    // only a pure x allows.
    void compoundStore(TIntermBinary* n, TBasicType integer)
    {
        const char* text = operatorText(n->getOp());
        if (integer == EbtBool || !isPure(n->getLeft())) {
            refuse(n->getLoc(), text,
                "a float value added to or multiplied into an integer matrix element is not supported here");
            return;
        }
        TOperator binary = n->getOp() == EOpAddAssign ? EOpAdd : n->getOp() == EOpSubAssign ? EOpSub : EOpMul;
        TIntermTyped* left = n->getLeft();
        TIntermTyped* right = n->getRight();
        if (left->getType().isMatrix() || right->getType().isMatrix()) {
            refuse(n->getLoc(), text,
                "a float matrix added to or multiplied into an integer matrix is not supported; do it row by row");
            return;
        }
        auto* value = new TIntermBinary(binary);
        value->setLeft(left);
        value->setRight(right);
        value->setType(TType(EbtFloat, EvqTemporary, left->getType().getVectorSize()));
        value->setLoc(n->getLoc());
        n->setOp(EOpAssign);
        n->setRight(truncated(value, text));
    }

    void refuse(const TSourceLoc& loc, const char* what, const std::string& why)
    {
        std::ostringstream line;
        line << "ERROR: " << fileOf(loc) << ":" << loc.line << ": '" << what << "' : " << why << "\n";
        errors += line.str();
    }

    const std::map<Place, Counts>& compiled_;
    const std::map<Place, Counts>& typed_;
};

} // namespace

std::string makeIntegerMatricesExact(TIntermediate& compiled, TIntermediate& typed)
{
    if (!compiled.getTreeRoot() || !typed.getTreeRoot())
        return std::string();
    Census compiledCensus;
    compiled.getTreeRoot()->traverse(&compiledCensus);
    Census typedCensus;
    typed.getTreeRoot()->traverse(&typedCensus);
    Exactness exactness(compiledCensus.counts, typedCensus.counts);
    compiled.getTreeRoot()->traverse(&exactness);
    return exactness.errors;
}

} // namespace d3d11gl
