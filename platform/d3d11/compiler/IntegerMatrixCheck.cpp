#include "platform/d3d11/compiler/IntegerMatrixCheck.h"

#include "platform/d3d11/compiler/ConstructRewrites.h"
#include "platform/d3d11/compiler/LineFixes.h"
#include "platform/d3d11/compiler/MatrixSplats.h"

#include <glslang/Include/intermediate.h>
#include <glslang/MachineIndependent/localintermediate.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <sstream>
#include <tuple>
#include <vector>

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
    int doubles = 0; // of the floats
    TBasicType integerType = EbtVoid;
};

bool isIntegerMatrix(const TType* t) { return t->isMatrix() && numberClass(*t) == NumberClass::Integer; }

// A conversion of an int matrix to a uint matrix, or the reverse.
bool isSignChange(TIntermUnary* n)
{
    const TOperator op = n->getOp();
    const TBasicType from = n->getOperand()->getType().getBasicType(), to = n->getType().getBasicType();
    return op >= EOpConvInt8ToBool && op <= EOpConvPtrToUint64 && n->getType().isMatrix()
        && ((from == EbtInt && to == EbtUint) || (from == EbtUint && to == EbtInt));
}

// How many nodes of each class stand at each place of a tree.
class Census : public TIntermTraverser {
public:
    Census() : TIntermTraverser(true, false, false) {}

    std::map<Place, Counts> counts;
    // Where a float matrix is converted to an integer matrix: the places of
    // the float matrices, and the integer type they become.
    std::map<Place, TBasicType> truncated;
    // Where an int matrix is converted to a uint matrix, or the reverse:
    // the places of the matrices converted, and the type they become
    // (EbtVoid where a chain of conversions gives back their own).
    std::map<Place, TBasicType> signChanged;
    // Where an integer matrix is converted to a float matrix (to be
    // compared with one): the places of the integer matrices.
    std::set<Place> floated;

    // The values of the constant integer matrices, as glslang folded them
    // in its own integer types (a negative int cast to a uint matrix keeps
    // its bits).
    std::map<Place, std::vector<double>> integerConstants;
    // The values of the constant float matrices, which glslang folded
    // through its own integer types (`(float2x2)(uint2x2)m` of a constant m
    // holds no fraction).
    std::map<Place, std::vector<double>> floatConstants;

    // The constant scalars and vectors of float, bool, int and uint in the
    // program's own text (not the front end's preamble), at each place.
    std::map<Place, std::vector<TIntermConstantUnion*>> scalarConstants;

    void visitSymbol(TIntermSymbol* n) override { note(n); }
    void visitConstantUnion(TIntermConstantUnion* n) override
    {
        note(n);
        const TType& t = n->getType();
        const TBasicType b = t.getBasicType();
        if (!t.isMatrix() && !t.isArray() && !t.isStruct() && n->getLoc().string >= 0
            && (b == EbtFloat || b == EbtBool || b == EbtInt || b == EbtUint))
            scalarConstants[placeOf(n)].push_back(n);
        const TBasicType element = n->getType().getBasicType();
        const TConstUnionArray& values = n->getConstArray();
        if (n->getType().isMatrix() && (element == EbtFloat || element == EbtDouble)) {
            std::vector<double>& kept = floatConstants[placeOf(n)];
            for (int k = 0; k < values.size(); ++k)
                kept.push_back(values[k].getType() == EbtFloat || values[k].getType() == EbtDouble
                        ? values[k].getDConst()
                        : std::nan(""));
            return;
        }
        if (!n->getType().isMatrix() || (element != EbtInt && element != EbtUint))
            return;
        std::vector<double>& kept = integerConstants[placeOf(n)];
        for (int k = 0; k < values.size(); ++k)
            kept.push_back(values[k].getType() == EbtUint ? double(values[k].getUConst())
                    : values[k].getType() == EbtInt      ? double(values[k].getIConst())
                                                         : std::nan(""));
    }
    bool visitBinary(TVisit, TIntermBinary* n) override { return note(n); }
    bool visitUnary(TVisit, TIntermUnary* n) override
    {
        const TType& type = n->getType();
        const TOperator op = n->getOp();
        if (op >= EOpConvInt8ToBool && op <= EOpConvPtrToUint64 && isIntegerMatrix(&type)
            && type.getBasicType() != EbtBool && numberClass(n->getOperand()->getType()) == NumberClass::Float)
            truncated.emplace(placeOf(n->getOperand()), type.getBasicType());
        const TBasicType from = n->getOperand()->getType().getBasicType(), to = type.getBasicType();
        if (isSignChange(n)) {
            // Of a chain of them (`(uint2x2)(int2x2)m`, or a cast returned
            // as the other type), which the compiled tree holds as one
            // value, the outermost (visited first) gives the type.
            TIntermTyped* operand = n->getOperand();
            while (TIntermUnary* inner = operand->getAsUnaryNode()) {
                if (!isSignChange(inner))
                    break;
                operand = inner->getOperand();
            }
            // A chain back to the type it started from changes nothing.
            signChanged.emplace(placeOf(operand), operand->getType().getBasicType() == to ? EbtVoid : to);
        }
        if (op >= EOpConvInt8ToBool && op <= EOpConvPtrToUint64 && type.isMatrix() && to == EbtFloat
            && (from == EbtInt || from == EbtUint))
            floated.insert(placeOf(n->getOperand()));
        return note(n);
    }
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
            at.doubles += n->getType().getBasicType() == EbtDouble ? 1 : 0;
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
    case EOpAdd:
        return "+";
    case EOpSub:
        return "-";
    case EOpMul:
        return "*";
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
    Exactness(const std::map<Place, Counts>& compiled, const std::map<Place, Counts>& typed,
        const std::map<Place, TBasicType>& truncated, const std::map<Place, TBasicType>& signChanged,
        const std::set<Place>& floated, const std::map<Place, std::vector<double>>& integerConstants,
        const std::map<Place, std::vector<double>>& floatConstants,
        const std::map<Place, std::vector<TIntermConstantUnion*>>& scalarConstants)
        : TIntermTraverser(false, false, true), compiled_(compiled), typed_(typed), truncated_(truncated),
          signChanged_(signChanged), floated_(floated), integerConstants_(integerConstants),
          floatConstants_(floatConstants), scalarConstants_(scalarConstants)
    {
    }

    std::string errors;

    // A float matrix returned as an integer matrix, or an int matrix
    // returned as a uint matrix (or the reverse): the return gives the
    // converted matrix.
    bool visitBranch(TVisit, TIntermBranch* n) override
    {
        if (TIntermTyped* value = n->getExpression())
            n->setExpression(convertedToIntegers(value));
        return true;
    }

    bool visitBinary(TVisit, TIntermBinary* n) override
    {
        placed_.emplace(n, placeOf(n));
        if (!isStore(n->getOp()))
            n->setLeft(convertedToIntegers(n->getLeft()));
        n->setRight(convertedToIntegers(n->getRight()));
        integerOperands(n);
        if (isElementProduct(n)) {
            elementProduct(n);
            return true;
        }
        TBasicType integer = integerInProgram(n);
        if (integer == EbtVoid) {
            if (computedInFloats(n) && isArithmetic(n->getOp()))
                floatOperation(n);
            return true;
        }
        const TOperator op = n->getOp();
        if (integer == EbtBool)
            return true;
        if (isCompoundStore(op) && isFloatValue(n->getRight())) {
            compoundStore(n, integer);
            return true;
        }
        if (isProduct(op)) {
            integerProduct(n, integer);
            return true;
        }
        // A store into an element or row of a matrix that adds, subtracts
        // or multiplies computes in integers where the element can be read
        // twice; else it stays the double stand-in's (exact, without the
        // wrap past 32 bits).
        const TOperator computed = integerOperator(op);
        const bool elementStore = isStore(op) && !n->getType().isMatrix() && !isPure(n->getLeft())
            && (computed == EOpAdd || computed == EOpSub || computed == EOpMul);
        if (computed != EOpNull && !elementStore) {
            integerOperation(n, integer);
            return true;
        }
        if (elementStore && (integer == EbtInt || integer == EbtUint) && storeWithIndicesOnce(n, integer))
            return true;
        if (op == EOpAssign && isFloatValue(n->getRight()))
            n->setRight(truncatedAsItself(n->getRight(), "=", integer));
        return true;
    }

    bool visitAggregate(TVisit, TIntermAggregate* n) override
    {
        placed_.emplace(n, placeOf(n));
        for (TIntermNode*& argument : n->getSequence())
            if (TIntermTyped* t = argument->getAsTyped())
                argument = convertedToIntegers(t);
        TOperator op = n->getOp();
        if (op > EOpConstructGuardStart && op < EOpConstructGuardEnd && logicalNotOfMatrix(n))
            return true;
        if (isStandInProduct(n)) {
            standInProduct(n);
            return true;
        }
        if (isComponentwise(op) && n->getType().isMatrix()) {
            columnByColumn(n);
            return true;
        }
        if (!(op > EOpConstructGuardStart && op < EOpConstructGuardEnd))
            return true;
        elementComparisons(n);
        TBasicType integer = integerInProgram(n);
        if (integer == EbtVoid || integer == EbtBool)
            return true;
        for (TIntermNode*& argument : n->getSequence()) {
            if (TIntermTyped* t = argument->getAsTyped(); t && isFloatValue(t))
                argument = truncatedAsItself(t, "constructor", integer);
            else if (t)
                argument = withSignOf(t, integer);
        }
        return true;
    }

    // A shift or bit operation of integer scalars or vectors whose operand
    // the compiled tree holds as a double (the integer vector mul() gives
    // of an integer matrix): the operand converted back to the integers
    // the program has, which these operations take.
    void integerOperands(TIntermBinary* n)
    {
        switch (n->getOp()) {
        case EOpLeftShift:
        case EOpRightShift:
        case EOpAnd:
        case EOpInclusiveOr:
        case EOpExclusiveOr:
        case EOpLeftShiftAssign:
        case EOpRightShiftAssign:
        case EOpAndAssign:
        case EOpInclusiveOrAssign:
        case EOpExclusiveOrAssign:
            break;
        default:
            return;
        }
        const TBasicType basic = n->getType().getBasicType();
        if (n->getType().isMatrix() || (basic != EbtInt && basic != EbtUint))
            return;
        auto integerOperand = [this](TIntermTyped* operand) {
            const TBasicType integer = integerInProgram(operand);
            if (operand->getType().isMatrix() || (integer != EbtInt && integer != EbtUint))
                return operand;
            return asBasic(operand, integer);
        };
        if (!isStore(n->getOp()))
            n->setLeft(integerOperand(n->getLeft()));
        n->setRight(integerOperand(n->getRight()));
    }

    // An integer argument of a constructor of an `integer` matrix, as the
    // program converts it: a negative int is a uint of the same bits
    // (uint2x2(0xFFFFFFFF, ...) holds 4294967295, not -1), a uint past
    // 2^31 - 1 a negative int. Constants are made so; a conversion to the
    // double stand-in of the other integer type goes through this one.
    static TIntermTyped* withSignOf(TIntermTyped* t, TBasicType integer)
    {
        if (integer != EbtInt && integer != EbtUint)
            return t;
        if (TIntermConstantUnion* c = t->getAsConstantUnion(); c && t->getType().getBasicType() == EbtDouble) {
            TConstUnionArray values = c->getConstArray();
            bool changed = false;
            for (int k = 0; k < values.size(); ++k) {
                const double v = values[k].getDConst();
                const double wrapped = integer == EbtUint && v < 0 && v >= -2147483648.0 ? v + 4294967296.0
                    : integer == EbtInt && v >= 2147483648.0 && v < 4294967296.0     ? v - 4294967296.0
                                                                                      : v;
                changed = changed || wrapped != v;
                values[k].setDConst(wrapped);
            }
            if (!changed)
                return t;
            auto* made = new TIntermConstantUnion(values, t->getType());
            made->setLoc(t->getLoc());
            return made;
        }
        TIntermUnary* conversion = t->getAsUnaryNode();
        if (!conversion || t->getType().getBasicType() != EbtDouble || t->getType().isMatrix())
            return t;
        const TBasicType from = conversion->getOperand()->getType().getBasicType();
        if ((integer == EbtUint && from == EbtInt) || (integer == EbtInt && from == EbtUint))
            return asBasic(asBasic(conversion->getOperand(), integer), EbtDouble);
        return t;
    }

    // HLSL's `*` of two matrices multiplies each element; glslang makes it
    // the product of the matrices, as it makes mul(a, b) (of b by a). The
    // two differ in where the operands stand: `a * b` keeps them in the
    // order written, around the operator, mul(a, b) has them turned round,
    // after the function's name. Where a macro gives both the same place,
    // the product stands. `*=` of matrices is always the operator's.
    static bool isElementProduct(TIntermBinary* n)
    {
        const TType& left = n->getLeft()->getType();
        const TType& right = n->getRight()->getType();
        if (!left.isMatrix() || !right.isMatrix() || left.getMatrixCols() != right.getMatrixCols()
            || left.getMatrixRows() != right.getMatrixRows())
            return false;
        if (n->getOp() == EOpMatrixTimesMatrixAssign)
            return true;
        if (n->getOp() != EOpMatrixTimesMatrix)
            return false;
        const TSourceLoc& a = n->getLeft()->getLoc();
        const TSourceLoc& b = n->getRight()->getLoc();
        return fileOf(a) == fileOf(b) && (a.line < b.line || (a.line == b.line && a.column < b.column));
    }

    // `a * b` (or `a *= b`) of matrices becomes the matrix of the products
    // of their vectors: of integers where the program multiplies integers,
    // of floats where it multiplies floats (an integer matrix's double
    // stand-in converted to floats first, as the program converts it).
    void elementProduct(TIntermBinary* n)
    {
        const bool store = n->getOp() == EOpMatrixTimesMatrixAssign;
        if (store && !isPure(n->getLeft())) {
            refuse(n->getLoc(), "*=",
                "a matrix multiplied into a matrix is supported only where the matrix is written without side effects");
            return;
        }
        const TBasicType integer = integerInProgram(n);
        const bool integers = (integer == EbtInt || integer == EbtUint) && !(store && isFloatValue(n->getRight()));
        const bool floats = !integers && (computedInFloats(n) || (integer != EbtVoid && integer != EbtBool));
        std::vector<TIntermTyped*> first;
        TIntermTyped* left = store ? n->getLeft() : once(n->getLeft(), first);
        TIntermTyped* right = once(n->getRight(), first);
        if (floats) {
            left = withBasic(left, EbtFloat, first);
            right = withBasic(right, EbtFloat, first);
        }
        const TType& type = n->getLeft()->getType();
        const TBasicType basic = floats ? EbtFloat : type.getBasicType();
        auto* constructor = new TIntermAggregate(mapTypeToConstructorOp(type, basic));
        for (int k = 0; k < type.getMatrixCols(); ++k) {
            if (integers) {
                constructor->getSequence().push_back(integerValue(
                    part(left, k), part(right, k), EOpMul, integer, type.getMatrixRows(), n->getLoc(), basic));
                continue;
            }
            auto* product = new TIntermBinary(EOpMul);
            product->setLeft(part(left, k));
            product->setRight(part(right, k));
            product->setType(TType(basic, EvqTemporary, type.getMatrixRows()));
            product->setLoc(n->getLoc());
            constructor->getSequence().push_back(product);
        }
        constructor->setType(TType(basic, EvqTemporary, 0, type.getMatrixCols(), type.getMatrixRows()));
        constructor->setLoc(n->getLoc());
        TIntermTyped* value = constructor;
        if (floats && integer != EbtVoid)
            value = truncated(value, "*=", integer);
        if (floats)
            value = withBasic(value, type.getBasicType(), first);
        value = withFirst(first, value);
        if (store) {
            n->setOp(EOpAssign);
            n->setRight(value);
            return;
        }
        // In place of the product: the matrix plus a scalar zero. A
        // product the program computes in floats stays a float value of
        // the program, which a store into an integer matrix converts.
        TType result;
        result.shallowCopy(type);
        result.getQualifier().makeTemporary();
        if (!floats || integer != EbtVoid)
            made_.insert(n);
        n->setOp(EOpAdd);
        n->setLeft(value);
        n->setRight(constantOf(n->getLoc(), type.getBasicType(), 1, 0.0));
        n->setType(result);
    }

    // A call of mul() with a double matrix (an integer matrix's stand-in,
    // or the program's own): the front end renames it (see LineFixes.h) to
    // a function declared of double matrices, which never runs.
    static bool isStandInProduct(TIntermAggregate* n)
    {
        static const std::string name = integerMatrixCallName("mul") + "(";
        if (n->getOp() != EOpFunctionCall || n->getName().compare(0, name.size(), name.c_str()) != 0
            || n->getSequence().size() != 2)
            return false;
        for (TIntermNode* argument : n->getSequence())
            if (TIntermTyped* t = argument->getAsTyped(); !t || t->getType().getBasicType() != EbtDouble)
                return false;
        return true;
    }

    // The call becomes the product, mul(a, b) as glslang makes it (b times
    // a, as its matrices are the program's turned round), computed in
    // integers where the program's types are integers, in floats where the
    // program's product is a float one (the double stand-ins converted to
    // floats first, as the program converts the integers), else in doubles.
    void standInProduct(TIntermAggregate* n)
    {
        TIntermTyped* a = n->getSequence()[0]->getAsTyped();
        TIntermTyped* b = n->getSequence()[1]->getAsTyped();
        const TType& at = a->getType();
        const TType& bt = b->getType();
        const TOperator op = !bt.isMatrix() ? EOpVectorTimesMatrix
            : !at.isMatrix()                 ? EOpMatrixTimesVector
                                             : EOpMatrixTimesMatrix;
        auto* product = new TIntermBinary(op);
        product->setLeft(b);
        product->setRight(a);
        if (op == EOpVectorTimesMatrix)
            product->setType(TType(EbtDouble, EvqTemporary, at.getMatrixCols()));
        else if (op == EOpMatrixTimesVector)
            product->setType(TType(EbtDouble, EvqTemporary, bt.getMatrixRows()));
        else
            product->setType(TType(EbtDouble, EvqTemporary, 0, at.getMatrixCols(), bt.getMatrixRows()));
        product->setLoc(n->getLoc());
        // The program's product: of integers, of floats (a float operand
        // with an integer matrix), or of doubles (of double matrices).
        const TBasicType integer = integerInProgram(n);
        auto typed = typed_.find(placeOf(n));
        if (integer == EbtInt || integer == EbtUint)
            integerProduct(product, integer);
        else if (typed != typed_.end() && typed->second.floats > typed->second.doubles)
            floatOperation(product);
        n->setOperator(EOpComma);
        n->getSequence().clear();
        n->getSequence().push_back(product);
    }

    // The float matrix `n` where the program converts it to an integer
    // matrix, truncated as that conversion does; else `n`.
    bool isConvertedToIntegers(TIntermTyped* n) const
    {
        return n->getType().isMatrix() && numberClass(n->getType()) == NumberClass::Float && !made_.count(n)
            && !converted_.count(n) && truncated_.count(programPlace(n));
    }

    // The value keeps n's type unless `sameType` is false (where a float
    // gives the doubles that hold the integers).
    TIntermTyped* convertedToIntegers(TIntermTyped* n, bool sameType = true)
    {
        n = withSignOfProgram(n);
        if (!n || !isConvertedToIntegers(n))
            return n;
        converted_.insert(n);
        TIntermTyped* t = sameType ? truncatedAsItself(n, "conversion", truncated_.at(programPlace(n)))
                                   : truncated(n, "conversion", truncated_.at(programPlace(n)));
        made_.insert(t);
        return t;
    }

    // A double of the program converted to an int or uint scalar or vector
    // saturates as a float does (NaN is 0, and a negative value to uint);
    // the stage's module holds double matrices, whose conversions of the
    // integer matrices' stand-ins wrap, so the saturation is made here, on
    // the operand, which the conversion then takes within range. A double
    // the program has is one the typed parse holds as a double too.
    bool doubleOfProgramToInteger(TIntermUnary* n)
    {
        const TOperator op = n->getOp();
        if ((op != EOpConvDoubleToInt && op != EOpConvDoubleToUint) || n->getType().isMatrix()
            || n->getType().isArray() || made_.count(n->getOperand()))
            return false;
        auto typed = typed_.find(programPlace(n->getOperand()));
        if (typed == typed_.end() || typed->second.doubles == 0 || typed->second.integers > 0)
            return false;
        TIntermTyped* inRange = truncated(n->getOperand(), "conversion", op == EOpConvDoubleToInt ? EbtInt : EbtUint);
        made_.insert(inRange);
        n->setOperand(inRange);
        return true;
    }

    // `n` converted as truncated() does, in n's own type (an operand or a
    // stored value keeps the type its place has).
    TIntermTyped* truncatedAsItself(TIntermTyped* n, const char* where, TBasicType to)
    {
        TIntermTyped* t = truncated(n, where, to);
        if (t->getType().getBasicType() == n->getType().getBasicType())
            return t;
        std::vector<TIntermTyped*> first;
        return withFirst(first, withBasic(t, n->getType().getBasicType(), first));
    }

    // The double stand-in `n` of an int matrix that the program converts to
    // a uint matrix (or the reverse): each element goes through the
    // integer it holds to the other type's integer of the same bits (-7
    // becomes 4294967289), as the program's conversion keeps the bits; the
    // stand-ins of both hold the same double otherwise. Else `n`.
    TIntermTyped* withSignOfProgram(TIntermTyped* n)
    {
        if (!n || !n->getType().isMatrix() || n->getType().getBasicType() != EbtDouble || signed_.count(n))
            return n;
        auto found = signChanged_.find(programPlace(n));
        if (found == signChanged_.end() || found->second == EbtVoid)
            return n;
        const TBasicType to = found->second, from = to == EbtUint ? EbtInt : EbtUint;
        const TType& type = n->getType();
        std::vector<TIntermTyped*> first;
        TIntermTyped* read = once(n, first);
        auto* constructor = new TIntermAggregate(mapTypeToConstructorOp(type));
        for (int k = 0; k < type.getMatrixCols(); ++k)
            constructor->getSequence().push_back(asBasic(asBasic(asBasic(part(read, k), from), to), EbtDouble));
        constructor->setType(TType(EbtDouble, EvqTemporary, 0, type.getMatrixCols(), type.getMatrixRows()));
        constructor->setLoc(n->getLoc());
        TIntermTyped* value = withFirst(first, constructor);
        made_.insert(value);
        signed_.insert(value);
        return value;
    }

    // Built-in functions that act on each element; glslang hands a matrix
    // to the GLSL functions that take only vectors.
    static bool isComponentwise(TOperator op)
    {
        switch (op) {
        case EOpAbs:
        case EOpSign:
        case EOpMin:
        case EOpMax:
        case EOpClamp:
        case EOpFloor:
        case EOpCeil:
        case EOpTrunc:
        case EOpRound:
        case EOpRoundEven:
        case EOpFract:
        case EOpModf:
        case EOpSqrt:
        case EOpInverseSqrt:
        case EOpExp2:
        case EOpLog2:
        case EOpExp:
        case EOpLog:
        case EOpSin:
        case EOpCos:
        case EOpTan:
        case EOpAsin:
        case EOpAcos:
        case EOpAtan:
        case EOpSinh:
        case EOpCosh:
        case EOpTanh:
        case EOpRadians:
        case EOpDegrees:
        case EOpSaturate:
        case EOpStep:
        case EOpSmoothStep:
        case EOpMix:
        case EOpPow:
            return true;
        default:
            return false;
        }
    }

    // A built-in function of matrices becomes the matrix of the function of
    // each column, in place; each argument is evaluated once.
    void columnByColumn(TIntermAggregate* n)
    {
        std::vector<TIntermTyped*> first;
        std::vector<TIntermTyped*> arguments;
        for (TIntermNode* argument : n->getSequence()) {
            TIntermTyped* t = argument->getAsTyped();
            if (!t)
                return;
            arguments.push_back(once(t, first));
        }
        const TType& type = n->getType();
        const TBasicType basic = type.getBasicType();
        // abs, min, max, clamp and sign of integers compute in integers
        // (abs of -2^31 wraps to itself).
        const TBasicType integer = integerInProgram(n);
        const bool integers = (integer == EbtInt || integer == EbtUint)
            && (n->getOp() == EOpAbs || n->getOp() == EOpMin || n->getOp() == EOpMax || n->getOp() == EOpClamp
                || n->getOp() == EOpSign);
        const TBasicType computed = integers ? (integer == EbtUint ? EbtUint : EbtInt) : basic;
        TIntermSequence columns;
        for (int k = 0; k < type.getMatrixCols(); ++k) {
            auto* each = new TIntermAggregate(n->getOp());
            int size = 1;
            for (TIntermTyped* a : arguments) {
                TIntermTyped* column = withBasic(part(a, k), computed, first);
                size = std::max(size, column->getType().getVectorSize());
                each->getSequence().push_back(column);
            }
            each->setType(TType(computed, EvqTemporary, size));
            each->setLoc(n->getLoc());
            columns.push_back(withBasic(each, basic, first));
        }
        auto* matrix = new TIntermAggregate(mapTypeToConstructorOp(type));
        matrix->getSequence() = columns;
        matrix->setType(TType(basic, EvqTemporary, 0, type.getMatrixCols(), type.getMatrixRows()));
        matrix->setLoc(n->getLoc());
        // In place of the call: the stores of `first`, then the matrix.
        n->setOperator(first.empty() ? mapTypeToConstructorOp(type) : EOpComma);
        n->getSequence().clear();
        for (TIntermTyped* store : first)
            n->getSequence().push_back(store);
        if (first.empty()) {
            n->getSequence() = columns;
        } else {
            n->getSequence().push_back(matrix);
        }
    }

    // `m[f()][g()] += x` into an element or row of an integer matrix
    // (whose double stand-in would not wrap at 32 bits): the indices with
    // effects are evaluated once, in order, into temporaries, and the store
    // computes in integers on the element they name, as where the element
    // is read without effects. The store `n` becomes, where its parent
    // holds it, the sequence of those temporaries' stores and the store;
    // false (left to the stand-in) where it cannot be placed so.
    bool storeWithIndicesOnce(TIntermBinary* n, TBasicType integer)
    {
        TIntermNode** slot = childSlot(getParentNode(), n);
        if (!slot)
            return false;
        std::vector<TIntermTyped*> first;
        TIntermTyped* left = indicesOnce(n->getLeft(), first);
        if (!left || first.empty())
            return false;
        auto* store = new TIntermBinary(n->getOp());
        store->setLeft(left);
        store->setRight(n->getRight());
        store->setType(n->getType());
        store->setLoc(n->getLoc());
        integerOperation(store, integer);
        first.push_back(store);
        auto* sequence = new TIntermAggregate(EOpComma);
        sequence->getSequence().assign(first.begin(), first.end());
        sequence->setType(n->getType());
        sequence->getWritableType().getQualifier().makeTemporary();
        sequence->setLoc(n->getLoc());
        *slot = sequence;
        return true;
    }

    // `operand` with each index that has effects read from a temporary that
    // `first` stores it into (outer indices first); null where it is no
    // chain of indices, members and swizzles of a variable.
    TIntermTyped* indicesOnce(TIntermTyped* operand, std::vector<TIntermTyped*>& first)
    {
        if (isPure(operand))
            return operand;
        TIntermBinary* b = operand->getAsBinaryNode();
        if (!b || !(b->getOp() == EOpIndexDirect || b->getOp() == EOpIndexIndirect || b->getOp() == EOpIndexDirectStruct
                || b->getOp() == EOpVectorSwizzle))
            return nullptr;
        TIntermTyped* base = indicesOnce(b->getLeft(), first);
        if (!base)
            return nullptr;
        // Only an index computed at run time is an expression; a member's
        // number and a swizzle's components are constants.
        TIntermTyped* index = b->getOp() != EOpIndexIndirect || isPure(b->getRight()) ? b->getRight()
                                                                                      : stored(b->getRight(), first);
        auto* read = new TIntermBinary(b->getOp());
        read->setLeft(base);
        read->setRight(index);
        read->setType(b->getType());
        read->setLoc(b->getLoc());
        return read;
    }

    // Where `parent` holds `child`: an element of its sequence, or one of its operands.
    static TIntermNode** childSlot(TIntermNode* parent, TIntermNode* child)
    {
        if (!parent)
            return nullptr;
        if (TIntermAggregate* a = parent->getAsAggregate()) {
            for (TIntermNode*& each : a->getSequence())
                if (each == child)
                    return &each;
            return nullptr;
        }
        return nullptr;
    }

    // HLSL's `!` of a matrix of any element type is the matrix of each
    // element's `== 0`; glslang gives it as one `!` of a boolean matrix,
    // which SPIR-V cannot hold. Where the program converts that matrix (to
    // the float stand-in of bool2x2, to a float or an integer matrix: a
    // conversion `n` or a constructor of one argument), the conversion
    // becomes the matrix of the elements' comparisons, each converted; the
    // operand is read once.
    static TIntermUnary* negatedMatrix(TIntermNode* node)
    {
        TIntermUnary* negated = node ? node->getAsUnaryNode() : nullptr;
        return negated && negated->getOp() == EOpLogicalNot && negated->getOperand()->getType().isMatrix() ? negated
                                                                                                      : nullptr;
    }

    bool logicalNotOfMatrix(TIntermUnary* n)
    {
        if (!isConversion(n->getOp()) || !n->getType().isMatrix())
            return false;
        TIntermTyped* elements = negatedElements(negatedMatrix(n->getOperand()), n->getType());
        if (!elements)
            return false;
        n->setOp(EOpCopyObject);
        n->setOperand(elements);
        return true;
    }

    bool logicalNotOfMatrix(TIntermAggregate* n)
    {
        if (!n->getType().isMatrix() || n->getSequence().size() != 1)
            return false;
        TIntermTyped* elements = negatedElements(negatedMatrix(n->getSequence()[0]), n->getType());
        if (!elements)
            return false;
        n->getSequence()[0] = elements;
        return true;
    }

    // The matrix of `result`'s type (float or double) of the elements of
    // `negated`'s operand compared with 0; null where it cannot be made.
    TIntermTyped* negatedElements(TIntermUnary* negated, const TType& result)
    {
        const TBasicType to = result.getBasicType();
        if (!negated || (to != EbtFloat && to != EbtDouble))
            return nullptr;
        // glslang converts the operand to booleans first; the elements
        // compared are the operand's own.
        TIntermTyped* operand = negated->getOperand();
        if (TIntermUnary* toBool = operand->getAsUnaryNode();
            toBool && isConversion(toBool->getOp()) && operand->getType().getBasicType() == EbtBool)
            operand = toBool->getOperand();
        const TType& type = operand->getType();
        if ((type.getBasicType() != EbtFloat && type.getBasicType() != EbtDouble) || !type.isMatrix()
            || type.getMatrixCols() != result.getMatrixCols() || type.getMatrixRows() != result.getMatrixRows())
            return nullptr;
        std::vector<TIntermTyped*> first;
        TIntermTyped* read = once(operand, first);
        TConstUnionArray zero(1);
        zero[0].setDConst(0.0); // a float constant's value is held as a double too
        auto* matrix = new TIntermAggregate(mapTypeToConstructorOp(result));
        for (int column = 0; column < type.getMatrixCols(); ++column) {
            for (int row = 0; row < type.getMatrixRows(); ++row) {
                auto* compared = new TIntermBinary(EOpEqual);
                compared->setLeft(element(read, column, row));
                auto* constant = new TIntermConstantUnion(zero, TType(type.getBasicType(), EvqConst));
                constant->setLoc(negated->getLoc());
                compared->setRight(constant);
                compared->setType(TType(EbtBool, EvqTemporary));
                compared->setLoc(negated->getLoc());
                matrix->getSequence().push_back(asBasic(compared, to));
            }
        }
        matrix->setType(TType(to, EvqTemporary, 0, type.getMatrixCols(), type.getMatrixRows()));
        matrix->setLoc(negated->getLoc());
        return withFirst(first, matrix);
    }

    // isnan, isinf and isfinite of a float matrix give a boolean matrix,
    // which SPIR-V cannot hold; converted to the matrix that stands in for
    // it (of floats, or of doubles for an integer matrix), they become that
    // matrix of each element's test. isfinite(e) is !(isnan(e) || isinf(e)).
    bool classificationOfMatrix(TIntermUnary* n)
    {
        const TType& result = n->getType();
        const TBasicType to = result.getBasicType();
        if (!isConversion(n->getOp()) || !result.isMatrix() || (to != EbtFloat && to != EbtDouble))
            return false;
        TIntermUnary* call = n->getOperand()->getAsUnaryNode();
        const TOperator op = call ? call->getOp() : EOpNull;
        if (op != EOpIsNan && op != EOpIsInf && op != EOpIsFinite)
            return false;
        TIntermTyped* operand = call->getOperand();
        const TType& type = operand->getType();
        if ((type.getBasicType() != EbtFloat && type.getBasicType() != EbtDouble) || !type.isMatrix()
            || type.getMatrixCols() != result.getMatrixCols() || type.getMatrixRows() != result.getMatrixRows())
            return false;
        const TSourceLoc& loc = call->getLoc();
        auto test = [&loc](TOperator which, TIntermTyped* value) {
            auto* tested = new TIntermUnary(which);
            tested->setOperand(value);
            tested->setType(TType(EbtBool, EvqTemporary));
            tested->setLoc(loc);
            return tested;
        };
        std::vector<TIntermTyped*> first;
        TIntermTyped* read = once(operand, first);
        auto* matrix = new TIntermAggregate(mapTypeToConstructorOp(result));
        for (int column = 0; column < type.getMatrixCols(); ++column) {
            for (int row = 0; row < type.getMatrixRows(); ++row) {
                TIntermTyped* each = nullptr;
                if (op != EOpIsFinite) {
                    each = test(op, element(read, column, row));
                } else {
                    auto* either = new TIntermBinary(EOpLogicalOr);
                    either->setLeft(test(EOpIsNan, element(read, column, row)));
                    either->setRight(test(EOpIsInf, element(read, column, row)));
                    either->setType(TType(EbtBool, EvqTemporary));
                    either->setLoc(loc);
                    each = test(EOpLogicalNot, either);
                }
                matrix->getSequence().push_back(asBasic(each, to));
            }
        }
        matrix->setType(TType(to, EvqTemporary, 0, type.getMatrixCols(), type.getMatrixRows()));
        matrix->setLoc(loc);
        n->setOp(EOpCopyObject);
        n->setOperand(withFirst(first, matrix));
        return true;
    }

    // glslang converts a float matrix to an integer matrix for a shift or
    // a bit operation, which SPIR-V cannot hold. The operation is computed
    // on the floats' integers as above, and the conversion back becomes a copy.
    bool visitUnary(TVisit, TIntermUnary* n) override
    {
        placed_.emplace(n, placeOf(n));
        if (logicalNotOfMatrix(n) || classificationOfMatrix(n))
            return true;
        if (doubleOfProgramToInteger(n))
            return true;
        // A float matrix the program converts to an integer matrix, under
        // the conversion to its double stand-in: the conversion becomes a
        // copy of the integers, which are doubles already.
        if (isConversion(n->getOp()) && n->getType().getBasicType() == EbtDouble
            && isConvertedToIntegers(n->getOperand())) {
            TIntermTyped* integers = convertedToIntegers(n->getOperand(), false);
            n->setOperand(integers);
            if (integers->getType().getBasicType() == EbtDouble)
                n->setOp(EOpCopyObject);
            return true;
        }
        n->setOperand(convertedToIntegers(n->getOperand()));
        if (const TBasicType integer = integerInProgram(n);
            (integer == EbtInt || integer == EbtUint) && n->getType().isMatrix() && integerUnary(n, integer))
            return true;
        if (isBitsOfMatrix(n)) {
            // A row or element of asint or asuint of a float matrix keeps
            // the integer type glslang gave it: the bits become an array of
            // the rows' bits, which the index reads as glslang typed it.
            // Where they cannot, refused rather than miscompiled.
            const TOperator op = n->getOp();
            TIntermBinary* parent = getParentNode() ? getParentNode()->getAsBinaryNode() : nullptr;
            if ((op == EOpFloatBitsToInt || op == EOpFloatBitsToUint) && parent && parent->getLeft() == n
                && (parent->getOp() == EOpIndexDirect || parent->getOp() == EOpIndexIndirect)) {
                if (rowBits(n))
                    return true;
                refuse(n->getLoc(), op == EOpFloatBitsToInt ? "asint" : "asuint",
                    "a row or element of the bits of a float matrix is not supported; store the bits in an integer "
                    "matrix first");
                return true;
            }
            matrixBits(n);
            return true;
        }
        // A conversion of what this step made of the type it converts to.
        if (isConversion(n->getOp()) && n->getOperand()->getType().getBasicType() == n->getType().getBasicType()) {
            n->setOp(EOpCopyObject);
            return true;
        }
        if ((n->getOp() == EOpAny || n->getOp() == EOpAll) && n->getOperand()->getType().isMatrix()) {
            anyOrAllOfColumns(n);
            return true;
        }
        if (isComponentwise(n->getOp()) && n->getType().isMatrix()) {
            std::vector<TIntermTyped*> first;
            TIntermTyped* read = once(n->getOperand(), first);
            auto* columns = new TIntermAggregate(mapTypeToConstructorOp(n->getType()));
            for (int k = 0; k < n->getType().getMatrixCols(); ++k) {
                TIntermTyped* column = part(read, k);
                auto* each = new TIntermUnary(n->getOp());
                each->setOperand(column);
                each->setType(TType(n->getType().getBasicType(), EvqTemporary, column->getType().getVectorSize()));
                each->setLoc(n->getLoc());
                columns->getSequence().push_back(each);
            }
            columns->setType(TType(n->getType().getBasicType(), EvqTemporary, 0, n->getType().getMatrixCols(),
                n->getType().getMatrixRows()));
            columns->setLoc(n->getLoc());
            n->setOp(EOpCopyObject);
            n->setOperand(withFirst(first, columns));
            return true;
        }
        TIntermBinary* b = n->getOperand()->getAsBinaryNode();
        if (!isConversion(n->getOp()) || numberClass(n->getType()) != NumberClass::Float || !n->getType().isMatrix()
            || !b || numberClass(b->getType()) != NumberClass::Integer || integerOperator(b->getOp()) == EOpNull
            || isStore(b->getOp()))
            return true;
        auto* held = new TIntermBinary(b->getOp());
        held->setLeft(unconverted(b->getLeft()));
        held->setRight(unconverted(b->getRight()));
        held->setType(n->getType());
        held->getWritableType().getQualifier().makeTemporary();
        held->setLoc(b->getLoc());
        integerOperation(held, b->getType().getBasicType());
        n->setOp(EOpCopyObject);
        n->setOperand(held);
        made_.insert(n);
        return true;
    }

    // any or all of a matrix: glslang converts the matrix to a matrix of
    // booleans, which SPIR-V cannot hold. Each column is compared with zero
    // and reduced; the columns' results are joined by || (any) or && (all).
    void anyOrAllOfColumns(TIntermUnary* n)
    {
        TIntermTyped* matrix = n->getOperand();
        TIntermUnary* u = matrix->getAsUnaryNode();
        if (u && isConversion(u->getOp()) && u->getOperand()->getType().isMatrix())
            matrix = u->getOperand();
        // any(!m) and all(!m) ask of m's elements whether they are 0.
        TIntermUnary* negated = negatedMatrix(matrix);
        if (negated) {
            matrix = negated->getOperand();
            if (TIntermUnary* toBool = matrix->getAsUnaryNode(); toBool && isConversion(toBool->getOp()))
                matrix = toBool->getOperand();
        }
        if (numberClass(matrix->getType()) != NumberClass::Float)
            return;
        std::vector<TIntermTyped*> first;
        TIntermTyped* read = once(matrix, first);
        TIntermTyped* joined = nullptr;
        for (int k = 0; k < matrix->getType().getMatrixCols(); ++k) {
            TIntermTyped* column = part(read, k);
            const int size = column->getType().getVectorSize();
            auto* nonzero = new TIntermBinary(negated ? EOpVectorEqual : EOpVectorNotEqual);
            nonzero->setLeft(column);
            nonzero->setRight(constantOf(n->getLoc(), column->getType().getBasicType(), size, 0.0));
            nonzero->setType(TType(EbtBool, EvqTemporary, size));
            nonzero->setLoc(n->getLoc());
            auto* reduced = new TIntermUnary(n->getOp());
            reduced->setOperand(nonzero);
            reduced->setType(TType(EbtBool, EvqTemporary));
            reduced->setLoc(n->getLoc());
            if (!joined) {
                joined = reduced;
                continue;
            }
            auto* both = new TIntermBinary(n->getOp() == EOpAny ? EOpLogicalOr : EOpLogicalAnd);
            both->setLeft(joined);
            both->setRight(reduced);
            both->setType(TType(EbtBool, EvqTemporary));
            both->setLoc(n->getLoc());
            joined = both;
        }
        n->setOp(EOpCopyObject);
        n->setOperand(withFirst(first, joined));
    }

    // -m, ++m, m++, --m and m-- of an integer matrix: in integers, column by
    // column, so that they wrap as the integers do. False where the node is
    // none of them.
    bool integerUnary(TIntermUnary* n, TBasicType integer)
    {
        const TOperator op = n->getOp();
        const bool negative = op == EOpNegative;
        const bool increment = op == EOpPreIncrement || op == EOpPostIncrement;
        const bool step = increment || op == EOpPreDecrement || op == EOpPostDecrement;
        if (!negative && !step)
            return false;
        const char* text = negative ? "-" : increment ? "++" : "--";
        TIntermTyped* operand = n->getOperand();
        if (step && !isPure(operand)) {
            refuse(n->getLoc(), text,
                std::string("'") + text
                    + "' of an integer matrix is supported only where the matrix is written without side effects");
            return true;
        }
        const TType& type = n->getType();
        std::vector<TIntermTyped*> first;
        // The value before a postfix step, which the expression gives.
        const bool postfix = op == EOpPostIncrement || op == EOpPostDecrement;
        TIntermTyped* read = postfix ? stored(operand, first) : negative ? once(operand, first) : operand;
        auto* constructor = new TIntermAggregate(mapTypeToConstructorOp(type));
        for (int k = 0; k < type.getMatrixCols(); ++k) {
            TIntermTyped* column = part(read, k);
            if (negative) {
                const TBasicType to = integer == EbtUint ? EbtUint : EbtInt;
                auto* negated = new TIntermUnary(EOpNegative);
                negated->setOperand(withBasic(column, to, first));
                negated->setType(TType(to, EvqTemporary, type.getMatrixRows()));
                negated->setLoc(n->getLoc());
                constructor->getSequence().push_back(withBasic(negated, type.getBasicType(), first));
            } else {
                constructor->getSequence().push_back(integerValue(column,
                    constantOf(n->getLoc(), integer == EbtUint ? EbtUint : EbtInt, 1, 1), increment ? EOpAdd : EOpSub,
                    integer, type.getMatrixRows(), n->getLoc(), type.getBasicType()));
            }
        }
        constructor->setType(TType(type.getBasicType(), EvqTemporary, 0, type.getMatrixCols(), type.getMatrixRows()));
        constructor->setLoc(n->getLoc());
        TIntermTyped* value = constructor;
        if (step) {
            auto* store = new TIntermBinary(EOpAssign);
            store->setLeft(operand);
            store->setRight(constructor);
            TType stored;
            stored.shallowCopy(type);
            stored.getQualifier().makeTemporary();
            store->setType(stored);
            store->setLoc(n->getLoc());
            value = store;
            if (postfix) {
                first.push_back(store);
                value = read;
            }
        }
        made_.insert(n);
        n->setOp(EOpCopyObject);
        n->setOperand(withFirst(first, value));
        return true;
    }

    // asfloat of an integer matrix, or asint or asuint of a float matrix:
    // glslang takes the bits of the stand-in, or makes a matrix of
    // integers that SPIR-V cannot hold.
    static bool isBitsOfMatrix(TIntermUnary* n)
    {
        const TOperator op = n->getOp();
        if (op == EOpIntBitsToFloat || op == EOpUintBitsToFloat || op == EOpFloatBitsToInt || op == EOpFloatBitsToUint)
            return n->getOperand()->getType().isMatrix() || n->getType().isMatrix();
        return false;
    }

    // asint or asuint `n` of a float matrix, of which a row is read: the
    // array of each row's bits (false where the operand is no float
    // matrix). An index reads an array as it reads a matrix's rows.
    bool rowBits(TIntermUnary* n)
    {
        TIntermTyped* operand = n->getOperand();
        const TType& type = operand->getType();
        if (!type.isMatrix() || type.getBasicType() != EbtFloat)
            return false;
        const TBasicType integer = n->getOp() == EOpFloatBitsToUint ? EbtUint : EbtInt;
        std::vector<TIntermTyped*> first;
        TIntermTyped* read = once(operand, first);
        TType rows(integer, EvqTemporary, type.getMatrixRows());
        TArraySizes* sizes = new TArraySizes;
        sizes->addInnerSize(type.getMatrixCols());
        rows.transferArraySizes(sizes);
        auto* array = new TIntermAggregate(EOpConstructStruct);
        for (int k = 0; k < type.getMatrixCols(); ++k) {
            auto* bits = new TIntermUnary(n->getOp());
            bits->setOperand(part(read, k));
            bits->setType(TType(integer, EvqTemporary, type.getMatrixRows()));
            bits->setLoc(n->getLoc());
            array->getSequence().push_back(bits);
        }
        array->setType(rows);
        array->setLoc(n->getLoc());
        TIntermTyped* value = withFirst(first, array);
        made_.insert(n);
        n->setOp(EOpCopyObject);
        n->setOperand(value);
        n->setType(value->getType());
        return true;
    }

    // Each column: asfloat takes the bits of the integers the stand-in's
    // column holds; asint and asuint give the integers of a float column's
    // bits, as the stand-in's type.
    void matrixBits(TIntermUnary* n)
    {
        const TOperator op = n->getOp();
        const bool toFloats = op == EOpIntBitsToFloat || op == EOpUintBitsToFloat;
        const TBasicType integer = op == EOpUintBitsToFloat || op == EOpFloatBitsToUint ? EbtUint : EbtInt;
        TIntermTyped* operand = n->getOperand();
        // glslang may have converted the operand to its own integer or
        // float matrix first; the stand-in is what that conversion reads.
        if (TIntermUnary* u = operand->getAsUnaryNode(); u && isConversion(u->getOp()) && u->getOperand()->getType().isMatrix())
            operand = u->getOperand();
        const TType& type = operand->getType();
        if (!type.isMatrix() || numberClass(type) != NumberClass::Float) {
            refuse(n->getLoc(), toFloats ? "asfloat" : integer == EbtUint ? "asuint" : "asint",
                "the bits of this matrix are not supported; take the bits of each row");
            return;
        }
        // The stand-in of the result: a float matrix for asfloat; for asint
        // and asuint the double matrix an integer matrix is.
        const TBasicType result = toFloats ? EbtFloat : EbtDouble;
        std::vector<TIntermTyped*> first;
        TIntermTyped* read = once(operand, first);
        auto* constructor = new TIntermAggregate(mapTypeToConstructorOp(type, result));
        for (int k = 0; k < type.getMatrixCols(); ++k) {
            TIntermTyped* column = withBasic(part(read, k), toFloats ? integer : EbtFloat, first);
            auto* bits = new TIntermUnary(op);
            bits->setOperand(column);
            bits->setType(TType(toFloats ? EbtFloat : integer, EvqTemporary, type.getMatrixRows()));
            bits->setLoc(n->getLoc());
            constructor->getSequence().push_back(withBasic(bits, result, first));
        }
        constructor->setType(TType(result, EvqTemporary, 0, type.getMatrixCols(), type.getMatrixRows()));
        constructor->setLoc(n->getLoc());
        TIntermTyped* value = withFirst(first, constructor);
        made_.insert(n);
        n->setOp(EOpCopyObject);
        n->setOperand(value);
        n->setType(value->getType());
    }

    void visitConstantUnion(TIntermConstantUnion* n) override
    {
        // A float matrix the compiled tree folded through the stand-ins of
        // integer matrices holds the value the program's own types folded.
        if (n->getType().isMatrix() && numberClass(n->getType()) == NumberClass::Float) {
            auto typed = floatConstants_.find(placeOf(n));
            auto& values = const_cast<TConstUnionArray&>(n->getConstArray());
            if (typed != floatConstants_.end() && int(typed->second.size()) == values.size())
                for (int k = 0; k < values.size(); ++k)
                    if ((values[k].getType() == EbtFloat || values[k].getType() == EbtDouble)
                        && !std::isnan(typed->second[k]) && !std::isnan(values[k].getDConst()))
                        values[k].setDConst(typed->second[k]);
        }
        // A constant the compiled tree folded from float values that the
        // program converts to integers (`int2x2(1.5, 2, 3, 4)`).
        TBasicType integer = integerInProgram(n);
        if (integer == EbtVoid || integer == EbtBool)
            return;
        // The value a compound store adds is a float (x += 0.5 stores
        // x + 0.5, truncated): see compoundStore.
        if (TIntermBinary* parent = getParentNode() ? getParentNode()->getAsBinaryNode() : nullptr;
            parent && parent->getRight() == n && isStore(parent->getOp()) && parent->getOp() != EOpAssign)
            return;
        auto& values = const_cast<TConstUnionArray&>(n->getConstArray());
        for (int k = 0; k < values.size(); ++k)
            if (values[k].getType() == EbtFloat || values[k].getType() == EbtDouble)
                values[k].setDConst(std::trunc(values[k].getDConst()));
        // A constant folded from integer matrices holds the value glslang's
        // own integer types folded it to: the stand-in's folding computes
        // in doubles, which neither wrap at 32 bits (a uint's negation, a
        // product past 2^32), keep an int's bits converted to a uint, nor
        // take bit operations and shifts.
        auto typed = integerConstants_.find(placeOf(n));
        if (typed == integerConstants_.end() || int(typed->second.size()) != values.size())
            return;
        for (int k = 0; k < values.size(); ++k)
            if ((values[k].getType() == EbtFloat || values[k].getType() == EbtDouble) && !std::isnan(typed->second[k]))
                values[k].setDConst(typed->second[k]);
    }

private:
    // The integer type the program gives `n` where the compiled tree holds
    // it as a float; EbtVoid where the two agree.
    TBasicType integerInProgram(TIntermTyped* n) const
    {
        if (numberClass(n->getType()) != NumberClass::Float)
            return EbtVoid;
        Place at = programPlace(n);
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
            return convertedAsAFloat(c);
        }
        // An integer converted to a float holds an integer value.
        if (TIntermUnary* u = n->getAsUnaryNode();
            u && isConversion(u->getOp()) && numberClass(u->getOperand()->getType()) == NumberClass::Integer)
            return false;
        // A float converted to the double of a stand-in (where the program
        // converts it to an integer) is the float's value.
        if (TIntermUnary* u = n->getAsUnaryNode(); u && isConversion(u->getOp()) && !made_.count(n)
            && numberClass(u->getOperand()->getType()) == NumberClass::Float)
            return isFloatValue(u->getOperand());
        return !made_.count(n) && integerInProgram(n) == EbtVoid;
    }

    // A constant of whole numbers that the program writes as a float, where
    // the program's own types converted it to the integer type: the typed
    // tree holds the float's conversion (3e9 into an int is 2147483647, -1.0
    // into a uint 0), which an integer of that value keeps as it is or with
    // its bits (3000000000u into an int is -1294967296).
    bool convertedAsAFloat(TIntermConstantUnion* c) const
    {
        const TBasicType integer = integerInProgram(c);
        if (integer != EbtInt && integer != EbtUint)
            return false;
        std::vector<double> typed;
        if (c->getType().isMatrix()) {
            auto found = integerConstants_.find(placeOf(c));
            if (found == integerConstants_.end())
                return false;
            typed = found->second;
        } else {
            auto found = scalarConstants_.find(placeOf(c));
            if (found == scalarConstants_.end() || found->second.size() != 1)
                return false;
            const TConstUnionArray& values = found->second.front()->getConstArray();
            for (int k = 0; k < values.size(); ++k)
                typed.push_back(values[k].getType() == EbtInt ? double(values[k].getIConst())
                        : values[k].getType() == EbtUint      ? double(values[k].getUConst())
                                                              : std::nan(""));
        }
        const TConstUnionArray& values = c->getConstArray();
        if (int(typed.size()) != values.size())
            return false;
        for (int k = 0; k < values.size(); ++k) {
            if (values[k].getType() != EbtFloat && values[k].getType() != EbtDouble)
                continue;
            const double v = values[k].getDConst();
            const double saturated = integer == EbtUint ? std::clamp(std::trunc(v), 0.0, 4294967295.0)
                                                        : std::clamp(std::trunc(v), -2147483648.0, 2147483647.0);
            if (!std::isnan(v) && typed[size_t(k)] != v && typed[size_t(k)] == saturated)
                return true;
        }
        return false;
    }

    // `n` converted to the integers `to`, as Direct3D converts a float:
    // truncated toward zero, NaN 0, and beyond the integer's range its
    // nearest value (to a uint, a negative value is 0); a matrix vector by
    // vector. The value is the double the stand-in holds (a float would
    // round 2^31 - 1 up): a float `n` gives a double.
    TIntermTyped* truncated(TIntermTyped* n, const char* where, TBasicType to = EbtInt)
    {
        const TType& type = n->getType();
        if (type.isMatrix() && !type.isArray()) {
            std::vector<TIntermTyped*> first;
            TIntermTyped* read = once(n, first);
            TIntermSequence columns;
            for (int k = 0; k < type.getMatrixCols(); ++k)
                columns.push_back(truncated(part(read, k), where, to));
            const TBasicType basic = columns.front()->getAsTyped()->getType().getBasicType();
            auto* constructor = new TIntermAggregate(mapTypeToConstructorOp(type, basic));
            constructor->getSequence() = columns;
            constructor->setType(TType(basic, EvqTemporary, 0, type.getMatrixCols(), type.getMatrixRows()));
            constructor->setLoc(n->getLoc());
            return withFirst(first, constructor);
        }
        if (n->getType().isMatrix() || n->getType().isArray() || n->getType().isStruct()) {
            refuse(n->getLoc(), where,
                "a float matrix converted to an integer matrix is not supported; convert it row by row");
            return n;
        }
        const int size = n->getType().getVectorSize();
        const TSourceLoc& loc = n->getLoc();
        if (to != EbtInt && to != EbtUint) {
            auto* t = new TIntermUnary(EOpTrunc);
            t->setOperand(n);
            t->setType(TType(n->getType().getBasicType(), EvqTemporary, size));
            t->setLoc(loc);
            return t;
        }
        std::vector<TIntermTyped*> first;
        TIntermTyped* read = once(asBasic(n, EbtDouble), first);
        auto* t = new TIntermUnary(EOpTrunc);
        t->setOperand(read);
        t->setType(TType(EbtDouble, EvqTemporary, size));
        t->setLoc(loc);
        auto* inRange = new TIntermAggregate(EOpClamp);
        inRange->getSequence().push_back(t);
        inRange->getSequence().push_back(constantOf(loc, EbtDouble, size, to == EbtUint ? 0.0 : -2147483648.0));
        inRange->getSequence().push_back(
            constantOf(loc, EbtDouble, size, to == EbtUint ? 4294967295.0 : 2147483647.0));
        inRange->setType(t->getType());
        inRange->setLoc(loc);
        // NaN, the one value not equal to itself, is 0.
        auto* number = new TIntermBinary(size == 1 ? EOpEqual : EOpVectorEqual);
        number->setLeft(read);
        number->setRight(read);
        number->setType(TType(EbtBool, EvqTemporary, size));
        number->setLoc(loc);
        TIntermTyped* zero = constantOf(loc, EbtDouble, size, 0.0);
        TIntermTyped* value = nullptr;
        if (size == 1) {
            value = new TIntermSelection(number, inRange, zero, t->getType());
        } else {
            auto* choice = new TIntermAggregate(EOpMix);
            choice->getSequence().push_back(zero);
            choice->getSequence().push_back(inRange);
            choice->getSequence().push_back(number);
            choice->setType(t->getType());
            value = choice;
        }
        value->setLoc(loc);
        return withFirst(first, value);
    }

    static TIntermTyped* converted(TIntermTyped* n, TOperator op, TBasicType to)
    {
        auto* c = new TIntermUnary(op);
        c->setOperand(n);
        c->setType(TType(to, EvqTemporary, n->getType().getVectorSize()));
        c->setLoc(n->getLoc());
        return c;
    }

    // The integer operation `op` computes, or EOpNull where the double
    // operation on integers held as doubles gives the same value (% whose
    // remainder truncates as the integer one does). + - and * compute in
    // integers, so that they wrap as Direct3D's 32-bit integers do.
    static TOperator integerOperator(TOperator op)
    {
        switch (op) {
        case EOpAdd:
        case EOpAddAssign:
            return EOpAdd;
        case EOpSub:
        case EOpSubAssign:
            return EOpSub;
        case EOpMul:
        case EOpMulAssign:
        case EOpMatrixTimesScalar:
        case EOpMatrixTimesScalarAssign:
        case EOpVectorTimesScalar:
        case EOpVectorTimesScalarAssign:
            return EOpMul;
        case EOpDiv:
        case EOpDivAssign:
            return EOpDiv;
        case EOpLeftShift:
        case EOpLeftShiftAssign:
            return EOpLeftShift;
        case EOpRightShift:
        case EOpRightShiftAssign:
            return EOpRightShift;
        case EOpAnd:
        case EOpAndAssign:
            return EOpAnd;
        case EOpInclusiveOr:
        case EOpInclusiveOrAssign:
            return EOpInclusiveOr;
        case EOpExclusiveOr:
        case EOpExclusiveOrAssign:
            return EOpExclusiveOr;
        default:
            return EOpNull;
        }
    }

    static bool isConversion(TOperator op) { return op >= EOpConvInt8ToBool && op <= EOpConvPtrToUint64; }

    // `n` without a conversion of floats to integers around it.
    static TIntermTyped* unconverted(TIntermTyped* n)
    {
        TIntermUnary* u = n->getAsUnaryNode();
        if (u && isConversion(u->getOp()) && numberClass(u->getOperand()->getType()) == NumberClass::Float)
            return u->getOperand();
        return n;
    }

    static bool isStore(TOperator op) { return op >= EOpAssign && op <= EOpRightShiftAssign; }

    static TIntermConstantUnion* constantOf(const TSourceLoc& loc, TBasicType type, int size, double value)
    {
        TConstUnionArray values(size);
        for (int k = 0; k < size; ++k) {
            if (type == EbtInt)
                values[k].setIConst(int(value));
            else
                values[k].setDConst(value);
        }
        auto* c = new TIntermConstantUnion(values, TType(type, EvqConst, size));
        c->setLoc(loc);
        return c;
    }

    // One vector of an operand: the matrix's vector `k`, or the operand
    // itself when it is a scalar or vector.
    static TIntermTyped* part(TIntermTyped* operand, int k)
    {
        if (!operand->getType().isMatrix())
            return operand;
        return indexed(operand, k);
    }

    // `operand[k]` by a constant index, a temporary value of its element type.
    static TIntermTyped* indexed(TIntermTyped* operand, int k)
    {
        auto* index = new TIntermBinary(EOpIndexDirect);
        index->setLeft(operand);
        index->setRight(constantOf(operand->getLoc(), EbtInt, 1, k));
        index->setType(TType(operand->getType(), 0));
        index->getWritableType().getQualifier().makeTemporary();
        index->setLoc(operand->getLoc());
        return index;
    }

    // glslang makes a matrix of booleans from a comparison of matrices
    // (`m > 1`, `a == b`) as a matrix constructor of the whole comparison,
    // once for each element, which compares no element (or, for == and !=,
    // the whole matrices). Each becomes the comparison
    // of its element, in the order the constructor fills them; operands with
    // effects or calls are evaluated once, into temporaries, first.
    void elementComparisons(TIntermAggregate* constructor)
    {
        const TType& type = constructor->getType();
        auto& arguments = constructor->getSequence();
        if (!type.isMatrix() || int(arguments.size()) != type.getMatrixCols() * type.getMatrixRows())
            return;
        std::vector<TIntermTyped*> first;
        std::map<TIntermBinary*, std::pair<TIntermTyped*, TIntermTyped*>> operands;
        for (size_t k = 0; k < arguments.size(); ++k) {
            // The arguments are one node, or one conversion of it.
            TIntermTyped* argument = arguments[k]->getAsTyped();
            TIntermUnary* conversion = argument ? argument->getAsUnaryNode() : nullptr;
            if (conversion && isConversion(conversion->getOp()))
                argument = conversion->getOperand();
            else
                conversion = nullptr;
            TIntermBinary* comparison = argument ? argument->getAsBinaryNode() : nullptr;
            if (!comparison || !(isOrdering(comparison->getOp()) || isEquality(comparison->getOp()))
                || !comparison->getType().isScalar())
                continue;
            TIntermTyped* left = comparison->getLeft();
            TIntermTyped* right = comparison->getRight();
            if (!(left->getType().isMatrix() || right->getType().isMatrix()))
                continue;
            auto read = operands.find(comparison);
            if (read == operands.end()) {
                TIntermTyped* readLeft = once(left, first);
                read = operands.emplace(comparison, std::make_pair(readLeft, once(right, first))).first;
            }
            const int column = int(k) / type.getMatrixRows();
            const int row = int(k) % type.getMatrixRows();
            auto* compared = new TIntermBinary(comparison->getOp());
            // An integer matrix compared with a float one compares in
            // floats, as the program converts the integers (16777217 ==
            // 16777216.0); the double stand-ins would compare exactly.
            const bool floats = floated_.count(placeOf(left)) || floated_.count(placeOf(right));
            TIntermTyped* leftElement = element(read->second.first, column, row);
            TIntermTyped* rightElement = element(read->second.second, column, row);
            compared->setLeft(floats ? asBasic(leftElement, EbtFloat) : leftElement);
            compared->setRight(floats ? asBasic(rightElement, EbtFloat) : rightElement);
            compared->setType(TType(EbtBool, EvqTemporary));
            compared->setLoc(comparison->getLoc());
            if (!conversion) {
                arguments[k] = compared;
                continue;
            }
            auto* converted = new TIntermUnary(conversion->getOp());
            converted->setOperand(compared);
            converted->setType(TType(conversion->getType().getBasicType(), EvqTemporary));
            converted->setLoc(conversion->getLoc());
            arguments[k] = converted;
        }
        if (first.empty())
            return;
        // In place of the constructor: the stores of `first`, then the
        // constructor of the elements.
        auto* matrix = new TIntermAggregate(constructor->getOp());
        matrix->getSequence() = arguments;
        matrix->setType(TType(type.getBasicType(), EvqTemporary, 0, type.getMatrixCols(), type.getMatrixRows()));
        matrix->setLoc(constructor->getLoc());
        constructor->setOperator(EOpComma);
        arguments.clear();
        for (TIntermTyped* store : first)
            arguments.push_back(store);
        arguments.push_back(matrix);
    }

    // Equality of matrices is one boolean of the whole matrices; where the
    // program makes a matrix of it, each element is compared.
    static bool isEquality(TOperator op) { return op == EOpEqual || op == EOpNotEqual; }

    static bool isOrdering(TOperator op)
    {
        return op == EOpLessThan || op == EOpGreaterThan || op == EOpLessThanEqual || op == EOpGreaterThanEqual;
    }

    // Element (column, row) of a matrix operand; a scalar stands for every
    // element, a vector's component is `row`.
    static TIntermTyped* element(TIntermTyped* operand, int column, int row)
    {
        const TType& type = operand->getType();
        if (type.isScalar())
            return operand;
        return indexed(part(operand, column), row);
    }

    // `operand` where it can be read more than once; else a temporary that
    // `first` stores it into.
    TIntermTyped* once(TIntermTyped* operand, std::vector<TIntermTyped*>& first)
    {
        if (isPure(operand))
            return operand;
        return stored(operand, first);
    }

    // A temporary that `first` stores `operand` into.
    TIntermTyped* stored(TIntermTyped* operand, std::vector<TIntermTyped*>& first)
    {
        TType type;
        type.shallowCopy(operand->getType());
        type.getQualifier().makeTemporary();
        // Far above the identifiers glslang gives its own symbols.
        const long long id = (1LL << 50) + temporaries_;
        TString name(("d3d11gl_integers" + std::to_string(temporaries_++)).c_str());
        auto* stored = new TIntermSymbol(id, name, type);
        stored->setLoc(operand->getLoc());
        auto* store = new TIntermBinary(EOpAssign);
        store->setLeft(stored);
        store->setRight(operand);
        store->setType(type);
        store->setLoc(operand->getLoc());
        first.push_back(store);
        auto* read = new TIntermSymbol(id, name, type);
        read->setLoc(operand->getLoc());
        return read;
    }

    // `value` after the stores of `first`.
    static TIntermTyped* withFirst(const std::vector<TIntermTyped*>& first, TIntermTyped* value)
    {
        if (first.empty())
            return value;
        auto* sequence = new TIntermAggregate(EOpComma);
        for (TIntermTyped* store : first)
            sequence->getSequence().push_back(store);
        sequence->getSequence().push_back(value);
        sequence->setType(value->getType());
        sequence->setLoc(value->getLoc());
        return sequence;
    }

    // standIn(int(a) op int(b)) of scalars or vectors held as doubles (or
    // floats, the stand-ins of booleans): `standIn` is the type of the result.
    static TIntermTyped* integerValue(TIntermTyped* a, TIntermTyped* b, TOperator op, TBasicType integer, int size,
        const TSourceLoc& loc, TBasicType standIn)
    {
        const TBasicType to = integer == EbtUint ? EbtUint : EbtInt;
        auto* operation = new TIntermBinary(op);
        operation->setLeft(asInteger(a, to));
        // A shift's count keeps its own integer type.
        const bool shift = op == EOpLeftShift || op == EOpRightShift;
        const TBasicType count = b->getType().getBasicType();
        operation->setRight(shift && (count == EbtInt || count == EbtUint) ? b : asInteger(b, to));
        operation->setType(TType(to, EvqTemporary, size));
        operation->setLoc(loc);
        return asBasic(operation, standIn);
    }

    // The double `n` that holds an integer operand of an integer operation,
    // as `to`: a negative one is an int, which becomes a uint of the same
    // bits (`sign(f) * m` of a uint matrix m multiplies by 2^32 - 1), where
    // the conversion of a double to uint gives 0; one of 2^31 or more is a
    // uint, which becomes an int of the same bits (`m += 4294967289u` of an
    // int matrix adds -7), where the conversion of a double to int is out of
    // range; it is read twice, so only where it is pure.
    static TIntermTyped* asInteger(TIntermTyped* n, TBasicType to)
    {
        const TType& type = n->getType();
        if ((to != EbtUint && to != EbtInt) || type.getBasicType() != EbtDouble || type.isMatrix() || type.isArray()
            || !isPure(n))
            return asBasic(n, to);
        const int size = type.getVectorSize();
        const TBasicType other = to == EbtUint ? EbtInt : EbtUint;
        auto* negative = new TIntermBinary(to == EbtUint ? EOpLessThan : EOpGreaterThanEqual);
        negative->setLeft(n);
        negative->setRight(constantOf(n->getLoc(), EbtDouble, size, to == EbtUint ? 0.0 : 2147483648.0));
        negative->setType(TType(EbtBool, EvqTemporary, size));
        negative->setLoc(n->getLoc());
        TIntermTyped* bits = asBasic(asBasic(n, other), to);
        TIntermTyped* value = asBasic(n, to);
        if (size == 1) {
            auto* choice = new TIntermSelection(negative, bits, value, TType(to, EvqTemporary));
            choice->setLoc(n->getLoc());
            return choice;
        }
        auto* choice = new TIntermAggregate(EOpMix);
        choice->getSequence().push_back(value);
        choice->getSequence().push_back(bits);
        choice->getSequence().push_back(negative);
        choice->setType(TType(to, EvqTemporary, size));
        choice->setLoc(n->getLoc());
        return choice;
    }

    // A scalar or vector `n` as `to`.
    static TIntermTyped* asBasic(TIntermTyped* n, TBasicType to)
    {
        const TOperator op = scalarConversion(n->getType().getBasicType(), to);
        return op == EOpNull ? n : converted(n, op, to);
    }

    // `n` as `to`; a matrix column by column (read once, through a
    // temporary that `first` stores where it has effects).
    TIntermTyped* withBasic(TIntermTyped* n, TBasicType to, std::vector<TIntermTyped*>& first)
    {
        const TType& type = n->getType();
        if (type.getBasicType() == to)
            return n;
        if (!type.isMatrix())
            return asBasic(n, to);
        TIntermTyped* read = once(n, first);
        auto* constructor = new TIntermAggregate(mapTypeToConstructorOp(type, to));
        for (int k = 0; k < type.getMatrixCols(); ++k)
            constructor->getSequence().push_back(asBasic(part(read, k), to));
        constructor->setType(TType(to, EvqTemporary, 0, type.getMatrixCols(), type.getMatrixRows()));
        constructor->setLoc(n->getLoc());
        return constructor;
    }

    // The same shape as `type`, of `basic`.
    static TType ofBasic(const TType& type, TBasicType basic)
    {
        if (type.isMatrix())
            return TType(basic, EvqTemporary, 0, type.getMatrixCols(), type.getMatrixRows());
        return TType(basic, EvqTemporary, type.getVectorSize());
    }

    // True where the program computes `n` in floats and the compiled tree
    // in doubles: an operand is an integer matrix, whose stand-in is a
    // double matrix, that the program converts to floats.
    bool computedInFloats(TIntermTyped* n) const
    {
        if (n->getType().getBasicType() != EbtDouble)
            return false;
        auto typed = typed_.find(placeOf(n));
        return typed != typed_.end() && typed->second.integers == 0 && typed->second.floats > typed->second.doubles;
    }

    static bool isArithmetic(TOperator op)
    {
        switch (op) {
        case EOpAdd:
        case EOpSub:
        case EOpMul:
        case EOpDiv:
        case EOpMatrixTimesScalar:
        case EOpVectorTimesScalar:
        case EOpMatrixTimesVector:
        case EOpVectorTimesMatrix:
        case EOpMatrixTimesMatrix:
            return true;
        default:
            return false;
        }
    }

    static bool isCompoundStore(TOperator op)
    {
        return op == EOpAddAssign || op == EOpSubAssign || op == EOpMulAssign || op == EOpMatrixTimesScalarAssign
            || op == EOpVectorTimesScalarAssign || op == EOpDivAssign;
    }

    // The products of linear algebra: mul(), and `*` of a vector and a matrix.
    static bool isProduct(TOperator op)
    {
        return op == EOpMatrixTimesVector || op == EOpVectorTimesMatrix || op == EOpMatrixTimesMatrix;
    }

    // `value` in place of `n`, as `value + 0` of n's type.
    static void inPlace(TIntermBinary* n, TIntermTyped* value)
    {
        TType result;
        result.shallowCopy(n->getType());
        result.getQualifier().makeTemporary();
        n->setOp(EOpAdd);
        n->setLeft(value);
        n->setRight(constantOf(n->getLoc(), result.getBasicType(), result.isMatrix() ? 1 : result.getVectorSize(), 0.0));
        n->setType(result);
    }

    // `a op b` that the program computes in floats, of operands the
    // compiled tree holds as doubles: each operand converted to floats, as
    // the program converts the integers, and the float result made a double.
    void floatOperation(TIntermBinary* n)
    {
        std::vector<TIntermTyped*> first;
        auto* single = new TIntermBinary(n->getOp());
        single->setLeft(withBasic(n->getLeft(), EbtFloat, first));
        single->setRight(withBasic(n->getRight(), EbtFloat, first));
        single->setType(ofBasic(n->getType(), EbtFloat));
        single->setLoc(n->getLoc());
        TIntermTyped* value = withBasic(single, EbtDouble, first);
        inPlace(n, withFirst(first, value));
    }

    static TIntermTyped* binary(TOperator op, TIntermTyped* left, TIntermTyped* right, const TType& type)
    {
        auto* node = new TIntermBinary(op);
        node->setLeft(left);
        node->setRight(right);
        node->setType(type);
        node->setLoc(left->getLoc());
        return node;
    }

    // The integer matrix `m` times the integer vector `v`, of `to`: the
    // sum of m's columns times v's components.
    static TIntermTyped* columnsTimes(TIntermTyped* m, TIntermTyped* v, TBasicType to)
    {
        const TType column(to, EvqTemporary, m->getType().getMatrixRows());
        TIntermTyped* sum = nullptr;
        for (int k = 0; k < m->getType().getMatrixCols(); ++k) {
            TIntermTyped* product = binary(EOpMul, asBasic(indexed(m, k), to), asBasic(indexed(v, k), to), column);
            sum = sum ? binary(EOpAdd, sum, product, column) : product;
        }
        return sum;
    }

    // The integer vector `v` times the integer matrix `m`, of `to`: its dot
    // product with each column.
    static TIntermTyped* timesColumns(TIntermTyped* v, TIntermTyped* m, TBasicType to)
    {
        static const TOperator ints[] = {EOpConstructInt, EOpConstructIVec2, EOpConstructIVec3, EOpConstructIVec4};
        static const TOperator uints[] = {EOpConstructUint, EOpConstructUVec2, EOpConstructUVec3, EOpConstructUVec4};
        const int count = m->getType().getMatrixCols();
        auto* vector = new TIntermAggregate((to == EbtUint ? uints : ints)[count - 1]);
        const TType scalar(to, EvqTemporary);
        for (int c = 0; c < count; ++c) {
            TIntermTyped* sum = nullptr;
            for (int r = 0; r < m->getType().getMatrixRows(); ++r) {
                TIntermTyped* product
                    = binary(EOpMul, asBasic(indexed(v, r), to), asBasic(indexed(indexed(m, c), r), to), scalar);
                sum = sum ? binary(EOpAdd, sum, product, scalar) : product;
            }
            vector->getSequence().push_back(sum);
        }
        vector->setType(TType(to, EvqTemporary, count));
        vector->setLoc(v->getLoc());
        return vector;
    }

    // mul() of integer matrices and vectors (and `*` of a vector and a
    // matrix): sums of integer products, which wrap as Direct3D's do.
    void integerProduct(TIntermBinary* n, TBasicType integer)
    {
        const TBasicType to = integer == EbtUint ? EbtUint : EbtInt;
        const TType& type = n->getType();
        std::vector<TIntermTyped*> first;
        TIntermTyped* a = once(n->getLeft(), first);
        TIntermTyped* b = once(n->getRight(), first);
        TIntermTyped* value = nullptr;
        if (n->getOp() == EOpMatrixTimesVector) {
            value = asBasic(columnsTimes(a, b, to), type.getBasicType());
        } else if (n->getOp() == EOpVectorTimesMatrix) {
            value = asBasic(timesColumns(a, b, to), type.getBasicType());
        } else {
            auto* constructor = new TIntermAggregate(mapTypeToConstructorOp(type));
            for (int k = 0; k < type.getMatrixCols(); ++k)
                constructor->getSequence().push_back(asBasic(columnsTimes(a, indexed(b, k), to), type.getBasicType()));
            constructor->setType(ofBasic(type, type.getBasicType()));
            constructor->setLoc(n->getLoc());
            value = constructor;
        }
        made_.insert(n);
        inPlace(n, withFirst(first, value));
    }

    // `a op b` (or `a op= b`) of integers held as floats becomes
    // `float(int(a) op int(b)) + 0` in place of the node (`a = ...` for a
    // store); a matrix, vector by vector, when its operands can be read once
    // for each.
    void integerOperation(TIntermBinary* n, TBasicType integer)
    {
        const TOperator op = n->getOp();
        const TOperator computed = integerOperator(op);
        const char* text = operatorText(computed);
        TIntermTyped* left = n->getLeft();
        TIntermTyped* right = n->getRight();
        const TType& type = n->getType();
        if (integer != EbtInt && integer != EbtUint) {
            refuse(n->getLoc(), text, "this operation on 64-, 16- or 8-bit integer matrices is not supported");
            return;
        }
        TIntermTyped* value = nullptr;
        if (!type.isMatrix()) {
            value = integerValue(left, right, computed, integer, type.getVectorSize(), n->getLoc(), type.getBasicType());
        } else {
            if (isStore(op) && !isPure(left)) {
                refuse(n->getLoc(), text,
                    std::string("a store that computes '") + text
                        + "' into an integer matrix is supported only where the matrix is read without side "
                          "effects");
                return;
            }
            // Each operand is read once for each vector: an operand with
            // effects, or a call, is evaluated once into a temporary first.
            std::vector<TIntermTyped*> first;
            TIntermTyped* readLeft = once(left, first);
            TIntermTyped* readRight = once(right, first);
            TType column(type, 0);
            column.getQualifier().makeTemporary();
            auto* constructor = new TIntermAggregate(mapTypeToConstructorOp(type));
            for (int k = 0; k < type.getMatrixCols(); ++k)
                constructor->getSequence().push_back(integerValue(part(readLeft, k), part(readRight, k), computed,
                    integer, column.getVectorSize(), n->getLoc(), type.getBasicType()));
            constructor->setType(ofBasic(type, type.getBasicType()));
            constructor->setLoc(n->getLoc());
            value = withFirst(first, constructor);
        }
        if (isStore(op)) {
            if (!isPure(left)) {
                refuse(n->getLoc(), text,
                    std::string("a store that computes '") + text
                        + "' into an element of an integer matrix is supported only where the element is read "
                          "without side effects");
                return;
            }
            n->setOp(EOpAssign);
            n->setRight(value);
            return;
        }
        made_.insert(n);
        inPlace(n, value);
    }

    // The constructor of a matrix of `type`'s shape, of `basic` (float or
    // double), by default of type's own.
    static TOperator mapTypeToConstructorOp(const TType& type, TBasicType basic = EbtVoid)
    {
        static const TOperator floats[3][3] = {{EOpConstructMat2x2, EOpConstructMat2x3, EOpConstructMat2x4},
            {EOpConstructMat3x2, EOpConstructMat3x3, EOpConstructMat3x4},
            {EOpConstructMat4x2, EOpConstructMat4x3, EOpConstructMat4x4}};
        static const TOperator doubles[3][3] = {{EOpConstructDMat2x2, EOpConstructDMat2x3, EOpConstructDMat2x4},
            {EOpConstructDMat3x2, EOpConstructDMat3x3, EOpConstructDMat3x4},
            {EOpConstructDMat4x2, EOpConstructDMat4x3, EOpConstructDMat4x4}};
        const bool isDouble = (basic == EbtVoid ? type.getBasicType() : basic) == EbtDouble;
        return (isDouble ? doubles : floats)[type.getMatrixCols() - 2][type.getMatrixRows() - 2];
    }

    // `x += f` with a float f into an integer (or integer matrix) held as
    // a double: the program computes float(x) + f and the integer store
    // truncates, so `x = trunc(float(x) + f)`; x is evaluated twice, which
    // only a pure x allows.
    void compoundStore(TIntermBinary* n, TBasicType integer)
    {
        const char* text = operatorText(n->getOp());
        if (integer == EbtBool || !isPure(n->getLeft())) {
            refuse(n->getLoc(), text,
                "a float value added to, taken from or multiplied into an integer matrix or its element is "
                "supported only where it is written without side effects");
            return;
        }
        const TOperator op = n->getOp();
        const TOperator binary = op == EOpAddAssign ? EOpAdd
            : op == EOpSubAssign                    ? EOpSub
            : op == EOpMatrixTimesScalarAssign      ? EOpMatrixTimesScalar
            : op == EOpVectorTimesScalarAssign      ? EOpVectorTimesScalar
            : op == EOpDivAssign                    ? EOpDiv
                                                    : EOpMul;
        TIntermTyped* left = n->getLeft();
        const TBasicType standIn = left->getType().getBasicType();
        std::vector<TIntermTyped*> first;
        auto* value = new TIntermBinary(binary);
        value->setLeft(withBasic(left, EbtFloat, first));
        value->setRight(withBasic(n->getRight(), EbtFloat, first));
        value->setType(ofBasic(left->getType(), EbtFloat));
        value->setLoc(n->getLoc());
        n->setOp(EOpAssign);
        n->setRight(withFirst(first, withBasic(truncated(value, text, integer), standIn, first)));
    }

    void refuse(const TSourceLoc& loc, const char* what, const std::string& why)
    {
        std::ostringstream line;
        line << "ERROR: " << fileOf(loc) << ":" << loc.line << ": '" << what << "' : " << why << "\n";
        errors += line.str();
    }

    const std::map<Place, Counts>& compiled_;
    const std::map<Place, Counts>& typed_;
    const std::map<Place, TBasicType>& truncated_;
    const std::map<Place, TBasicType>& signChanged_;
    const std::set<Place>& floated_;
    const std::map<Place, std::vector<double>>& integerConstants_;
    const std::map<Place, std::vector<double>>& floatConstants_;
    const std::map<Place, std::vector<TIntermConstantUnion*>>& scalarConstants_; // of the typed tree
    // Nodes this step made to compute integers, and those it truncated.
    std::set<const TIntermNode*> made_;
    std::set<const TIntermNode*> converted_;
    // The conversions withSignOfProgram made; a node this step made to
    // compute in integers (a negation, a sum) still has its sign changed.
    std::set<const TIntermNode*> signed_;
    // The place of each operation visited, as the program has it: this step
    // makes a node computed in integers another operation in place (`a - b`
    // the copy of its columns' differences), which its parent still looks
    // up by the program's operation.
    std::map<const TIntermNode*, Place> placed_;

    Place programPlace(TIntermTyped* n) const
    {
        auto found = placed_.find(n);
        return found != placed_.end() ? found->second : placeOf(n);
    }
    int temporaries_ = 0;
};

// Products of a matrix and a vector (or of matrices) that the operator `*`
// or `*=` was made into: glslang holds a matrix of one row or one column as
// a vector, and multiplies a matrix by a vector as mul does, where Direct3D
// multiplies element by element on the shape the two have in common. mul's
// products have their operands turned round, the operator's keep them in
// the order written (as isElementProduct tells them); a product of
// matrices of one shape is the elements' (Exactness). The rewrite makes the products whose shapes it can
// tell element by element (VectorMatrices.h); those left are refused.
class OperatorProducts : public TIntermTraverser {
public:
    bool visitBinary(TVisit, TIntermBinary* n) override
    {
        const TType& a = n->getLeft()->getType();
        const TType& b = n->getRight()->getType();
        const bool sameShape = a.isMatrix() && b.isMatrix() && a.getMatrixCols() == b.getMatrixCols()
            && a.getMatrixRows() == b.getMatrixRows();
        switch (n->getOp()) {
        case EOpMatrixTimesVector:
        case EOpVectorTimesMatrix:
        case EOpVectorTimesMatrixAssign:
            break;
        case EOpMatrixTimesMatrix:
        case EOpMatrixTimesMatrixAssign:
            if (sameShape)
                return true; // element by element (see isElementProduct)
            break;
        default:
            return true;
        }
        const TSourceLoc& at = n->getLoc();
        const TSourceLoc& left = n->getLeft()->getLoc();
        const TSourceLoc& right = n->getRight()->getLoc();
        const bool operatorWritten = n->getOp() == EOpVectorTimesMatrixAssign
            || n->getOp() == EOpMatrixTimesMatrixAssign
            || (fileOf(left) == fileOf(right)
                && (left.line < right.line || (left.line == right.line && left.column < right.column)));
        if (operatorWritten && errors.empty()) {
            std::ostringstream line;
            line << "ERROR: " << fileOf(at) << ":" << at.line << ": '*' : the operator * between a matrix and a "
                 << "vector, or a matrix of one row or one column whose shape the layer cannot tell, is not "
                 << "supported (Direct3D multiplies element by element on the shape the two have in common); "
                 << "cast the operands to that shape, or call mul for the matrix product\n";
            errors = line.str();
        }
        return true;
    }

    std::string errors;
};

// What is left of integer and boolean matrices in the compiled tree: SPIR-V
// has none, so each is refused, once for each place.
class Leftovers : public TIntermTraverser {
public:
    std::string errors;

    bool visitBinary(TVisit, TIntermBinary* n) override
    {
        // An ordering of matrices gives a matrix of booleans, which glslang
        // does not compute.
        const TOperator op = n->getOp();
        const bool ordering = op == EOpLessThan || op == EOpGreaterThan || op == EOpLessThanEqual
            || op == EOpGreaterThanEqual;
        if (!ordering || !(n->getLeft()->getType().isMatrix() || n->getRight()->getType().isMatrix()))
            return check(n, n->getOp());
        return refuse(n, comparisonText(n->getOp()),
            "a comparison of matrices is supported only on variables and constants; compare row by row");
    }
    bool visitUnary(TVisit, TIntermUnary* n) override { return check(n, n->getOp()); }
    bool visitAggregate(TVisit, TIntermAggregate* n) override { return check(n, n->getOp()); }

private:
    bool check(TIntermTyped* n, TOperator op)
    {
        if (!n->getType().isMatrix() || numberClass(n->getType()) != NumberClass::Integer)
            return true;
        if (op == EOpFloatBitsToInt || op == EOpFloatBitsToUint)
            return refuse(n, op == EOpFloatBitsToInt ? "asint" : "asuint",
                "the bits of a float matrix as an integer matrix are not supported here; take the bits of each row");
        std::string text = operatorText(op);
        if (text.empty())
            text = comparisonText(op);
        if (const std::string function = functionName(op); text.empty() && !function.empty())
            return refuse(n, function, "this function of a matrix is not supported; apply it row by row");
        if (text.empty())
            text = "expression";
        return refuse(n, text, "this operation giving a matrix of integers or booleans is not supported here; compute "
                               "it row by row");
    }

    bool refuse(TIntermTyped* n, const std::string& text, const std::string& why)
    {
        Place at = placeOf(n);
        at.kind = 0;
        if (!reported_.insert(at).second)
            return false;
        std::ostringstream line;
        line << "ERROR: " << at.file << ":" << at.line << ": '" << text << "' : " << why << "\n";
        errors += line.str();
        return false;
    }

    // Built-in functions that give a boolean matrix of a float one.
    static const char* functionName(TOperator op)
    {
        switch (op) {
        case EOpIsNan:
            return "isnan";
        case EOpIsInf:
            return "isinf";
        case EOpIsFinite:
            return "isfinite";
        default:
            return "";
        }
    }

    static const char* comparisonText(TOperator op)
    {
        switch (op) {
        case EOpLessThan:
            return "<";
        case EOpGreaterThan:
            return ">";
        case EOpLessThanEqual:
            return "<=";
        case EOpGreaterThanEqual:
            return ">=";
        case EOpVectorEqual:
            return "==";
        case EOpVectorNotEqual:
            return "!=";
        case EOpLogicalNot:
            return "!";
        case EOpLogicalAnd:
            return "&&";
        case EOpLogicalOr:
            return "||";
        default:
            return "";
        }
    }

    std::set<Place> reported_;
};

// Operations glslang takes on integer and boolean matrices but not on the
// double or float matrices that stand in for them.
class StandInRefusals : public TIntermTraverser {
public:
    std::string errors;

    bool visitUnary(TVisit, TIntermUnary* n) override
    {
        if (n->getOp() == EOpBitwiseNot && isIntegerMatrix(&n->getOperand()->getType()))
            refuse(n, "~");
        return true;
    }

    bool visitBinary(TVisit, TIntermBinary* n) override
    {
        const char* text = n->getOp() == EOpLogicalAnd ? "&&" : n->getOp() == EOpLogicalOr ? "||" : nullptr;
        if (text && (isIntegerMatrix(&n->getLeft()->getType()) || isIntegerMatrix(&n->getRight()->getType())))
            refuse(n, text);
        return true;
    }

private:
    void refuse(TIntermTyped* n, const char* text)
    {
        std::ostringstream line;
        line << "ERROR: " << fileOf(n->getLoc()) << ":" << n->getLoc().line << ": '" << text
             << "' : this operation on an integer or boolean matrix is not supported; compute it row by row\n";
        errors += line.str();
    }
};

// An integer matrix is a double matrix in the compiled stage; a structured
// buffer (read or written) and a stage's inputs and outputs hold 32-bit
// integers there, which a double matrix would read or write as other bits.
// Each such variable is refused, once, naming it.
class StorageRefusals : public TIntermTraverser {
public:
    // `entry`: where the entry point is defined, the place of its inputs and
    // outputs, which glslang gives none.
    explicit StorageRefusals(const TSourceLoc& entry) : entry_(entry) {}

    std::string errors;

    void visitSymbol(TIntermSymbol* n) override
    {
        const TType& type = n->getType();
        const TStorageQualifier storage = type.getQualifier().storage;
        const char* where = storage == EvqBuffer ? "a structured buffer"
            : storage == EvqVaryingIn             ? "a stage input"
            : storage == EvqVaryingOut            ? "a stage output"
                                                  : nullptr;
        if (!where || !refused_.insert(n->getId()).second)
            return;
        const bool integers = type.contains([](const TType* t) {
            return t->isMatrix() && (t->getBasicType() == EbtInt || t->getBasicType() == EbtUint);
        });
        if (!integers)
            return;
        const TSourceLoc& loc = n->getLoc().line > 0 ? n->getLoc() : entry_;
        // glslang names a member of the entry point's result after it.
        std::string name = n->getName().c_str();
        static const std::string result = "@entryPointOutput";
        if (name.compare(0, result.size(), result) == 0)
            name = name.size() > result.size() + 1 ? name.substr(result.size() + 1) : "the result";
        std::ostringstream line;
        line << "ERROR: " << fileOf(loc) << ":" << loc.line << ": '" << name << "' : an integer matrix in " << where
             << " is not supported; use integer vectors (one per row) there\n";
        errors += line.str();
    }

private:
    TSourceLoc entry_;
    std::set<long long> refused_;
};

// The type a parameter has in the parse with stand-ins, as text: integer
// matrices are double matrices there, boolean and minimum-precision ones
// float matrices.
std::string standInKey(const TType& type)
{
    std::ostringstream key;
    const bool matrix = type.isMatrix() && numberClass(type) != NumberClass::None;
    int basic = type.getBasicType();
    if (matrix)
        basic = type.getBasicType() == EbtBool || type.getBasicType() == EbtFloat16 ? EbtFloat
            : numberClass(type) == NumberClass::Integer                               ? EbtDouble
                                                                                      : type.getBasicType();
    key << int(type.getQualifier().storage) << ":" << basic << ":"
        << type.getVectorSize() << ":" << type.getMatrixCols() << "x" << type.getMatrixRows();
    // Minimum-precision types and half are types of their own in a
    // signature, where no matrix stand-in replaces them.
    if (!matrix)
        key << ":" << int(type.getQualifier().precision);
    if (type.isStruct())
        key << ":" << type.getTypeName().c_str();
    if (const TArraySizes* sizes = type.getArraySizes())
        for (int d = 0; d < sizes->getNumDims(); ++d)
            key << "[" << sizes->getDimSize(d) << "]";
    return key.str();
}

// Overloads of one function whose parameters differ only in int against
// uint (or double) matrix types, or in boolean against float ones, are one
// function once the matrices are their stand-ins ("function already has a
// body"): refused, naming the function, at the later definition. The
// declarations of mul the front end adds (without a place in a file) are
// not the program's, nor are the layer's own functions (named d3d11gl_...),
// each parse declaring them of the types it holds.
std::string overloadsOfStandIns(TIntermediate& typed)
{
    TIntermAggregate* root = typed.getTreeRoot()->getAsAggregate();
    if (!root)
        return std::string();
    std::map<std::string, std::string> seen; // stand-in signature -> mangled name
    std::string errors;
    for (TIntermNode* node : root->getSequence()) {
        TIntermAggregate* function = node->getAsAggregate();
        if (!function || function->getOp() != EOpFunction || function->getSequence().empty()
            || (!function->getLoc().getFilename() && function->getLoc().string < 0))
            continue;
        const std::string mangled = function->getName().c_str();
        const std::string name = mangled.substr(0, mangled.find('('));
        if (name.rfind("d3d11gl_", 0) == 0)
            continue;
        std::string signature = name + "(";
        if (TIntermAggregate* parameters = function->getSequence()[0]->getAsAggregate();
            parameters && parameters->getOp() == EOpParameters)
            for (TIntermNode* p : parameters->getSequence())
                if (TIntermTyped* t = p->getAsTyped())
                    signature += standInKey(t->getType()) + ";";
        auto [at, added] = seen.emplace(signature, mangled);
        if (added || at->second == mangled)
            continue;
        std::ostringstream line;
        line << "ERROR: " << fileOf(function->getLoc()) << ":" << function->getLoc().line << ": '" << name
             << "' : overloads that differ only in int against uint (or double) matrix types, or in bool against "
                "float matrix types, are not supported; give them different names\n";
        errors += line.str();
    }
    return errors;
}

// HLSL's asfloat of floats gives the same bits; glslang makes it
// intBitsToFloat of the float operand, which SPIR-V takes for vectors as a
// bitcast of the same type but computes column by column for a matrix,
// where each column went through integers first (asfloat(m) of 1.5 gave
// 1.0). Each such node becomes a copy of its operand.
class IdentityBitcasts : public TIntermTraverser {
public:
    IdentityBitcasts() : TIntermTraverser(true, false, false) {}

    bool visitUnary(TVisit, TIntermUnary* n) override
    {
        const TOperator op = n->getOp();
        if ((op == EOpIntBitsToFloat || op == EOpUintBitsToFloat)
            && n->getOperand()->getType().getBasicType() == n->getType().getBasicType()
            && n->getOperand()->getType() == n->getType())
            n->setOp(EOpCopyObject);
        return true;
    }
};

class DoubleWords : public TIntermTraverser {
public:
    DoubleWords() : TIntermTraverser(true, false, false) {}

    bool visitAggregate(TVisit, TIntermAggregate* n) override
    {
        if (n->getOp() != EOpFunction)
            return true;
        const std::string name(n->getName().c_str());
        const std::string words = std::string(doubleWordsFunction) + "(";
        if (name.rfind(words, 0) != 0 || n->getSequence().size() < 2)
            return true;
        TIntermAggregate* parameters = n->getSequence()[0]->getAsAggregate();
        TIntermSymbol* d = parameters && parameters->getSequence().size() == 1
            ? parameters->getSequence()[0]->getAsSymbolNode()
            : nullptr;
        TIntermAggregate* body = n->getSequence()[1]->getAsAggregate();
        if (!d || !body)
            return false;
        for (TIntermNode* statement : body->getSequence()) {
            TIntermBinary* store = statement->getAsBinaryNode();
            if (!store || store->getOp() != EOpAssign)
                continue;
            auto* read = new TIntermSymbol(d->getId(), d->getName(), d->getType());
            read->getWritableType().getQualifier().makeTemporary();
            read->setLoc(d->getLoc());
            auto* unpacked = new TIntermUnary(EOpUnpackDouble2x32);
            unpacked->setOperand(read);
            unpacked->setType(TType(EbtUint, EvqTemporary, 2));
            unpacked->setLoc(store->getLoc());
            store->setRight(unpacked);
        }
        return false;
    }

    bool visitUnary(TVisit, TIntermUnary* n) override
    {
        const TType& operand = n->getOperand()->getType();
        if (n->getOp() == EOpUint64BitsToDouble && operand.getBasicType() == EbtUint && operand.isVector()
            && operand.getVectorSize() == 2)
            n->setOp(EOpPackDouble2x32);
        return true;
    }
};

void makeIdentityBitcastsCopies(TIntermediate& compiled)
{
    IdentityBitcasts identities;
    compiled.getTreeRoot()->traverse(&identities);
}

} // namespace

void makeDoubleWordsExact(TIntermediate& compiled)
{
    if (!compiled.getTreeRoot())
        return;
    DoubleWords words;
    compiled.getTreeRoot()->traverse(&words);
}

std::string makeFloatMatrixOperationsElementwise(TIntermediate& compiled)
{
    if (!compiled.getTreeRoot())
        return std::string();
    makeIdentityBitcastsCopies(compiled);
    // With no integer matrices in the program, both parses give the same
    // types: the step only computes built-in functions column by column
    // and compares matrices element by element.
    const std::map<Place, Counts> none;
    const std::map<Place, TBasicType> noneTruncated;
    const std::set<Place> noneFloated;
    const std::map<Place, TBasicType> noneSignChanged;
    const std::map<Place, std::vector<double>> noneConstants;
    const std::map<Place, std::vector<TIntermConstantUnion*>> noneScalars;
    Exactness exactness(
        none, none, noneTruncated, noneSignChanged, noneFloated, noneConstants, noneConstants, noneScalars);
    compiled.getTreeRoot()->traverse(&exactness);
    if (!exactness.errors.empty())
        return exactness.errors;
    Leftovers leftovers;
    compiled.getTreeRoot()->traverse(&leftovers);
    return leftovers.errors;
}

std::string operatorProductsRefused(TIntermediate& compiled)
{
    if (!compiled.getTreeRoot())
        return std::string();
    OperatorProducts products;
    compiled.getTreeRoot()->traverse(&products);
    return products.errors;
}

std::string integerMatrixOperationsRefused(TIntermediate& typed)
{
    if (!typed.getTreeRoot())
        return std::string();
    StandInRefusals refusals;
    typed.getTreeRoot()->traverse(&refusals);
    return overloadsOfStandIns(typed) + refusals.errors;
}

std::string integerMatricesInStorageRefused(TIntermediate& typed)
{
    if (!typed.getTreeRoot())
        return std::string();
    TSourceLoc entry;
    entry.init();
    if (TIntermAggregate* root = typed.getTreeRoot()->getAsAggregate())
        for (TIntermNode* node : root->getSequence())
            if (TIntermAggregate* function = node->getAsAggregate(); function && function->getOp() == EOpFunction
                && function->getName() == typed.getEntryPointMangledName().c_str())
                entry = function->getLoc();
    StorageRefusals storage(entry);
    typed.getTreeRoot()->traverse(&storage);
    return storage.errors;
}

// A scalar or vector the compiled tree folded from the stand-ins of integer
// matrices (`s[1][0] == 4294967295u` of a static const uint2x2 s = -1, whose
// stand-in folded through the double -1) holds the value the program's own
// types fold it to: where each tree holds one constant of one type and size
// at a place of the program, the compiled one takes the typed one's values.
void foldedAsTheProgramFolds(const std::map<Place, std::vector<TIntermConstantUnion*>>& compiled,
    const std::map<Place, std::vector<TIntermConstantUnion*>>& typed)
{
    for (const auto& [place, nodes] : compiled) {
        auto found = typed.find(place);
        if (nodes.size() != 1 || found == typed.end() || found->second.size() != 1)
            continue;
        TIntermConstantUnion* to = nodes.front();
        const TIntermConstantUnion* from = found->second.front();
        if (to->getType().getBasicType() != from->getType().getBasicType()
            || to->getConstArray().size() != from->getConstArray().size())
            continue;
        // A float folded from integers or booleans holds whole numbers in
        // both; one that does not is the value of a float computation,
        // which the two parses may make differently (the front end's
        // stand-ins of intrinsics are the compiled parse's alone).
        bool whole = true;
        if (to->getType().getBasicType() == EbtFloat)
            for (const TIntermConstantUnion* c : {static_cast<const TIntermConstantUnion*>(to), from})
                for (int k = 0; k < c->getConstArray().size(); ++k)
                    whole = whole && c->getConstArray()[k].getDConst() == std::trunc(c->getConstArray()[k].getDConst());
        if (!whole)
            continue;
        // A copy of its own: the compiled node's values may be shared.
        const TConstUnionArray& values = from->getConstArray();
        const_cast<TConstUnionArray&>(to->getConstArray()) = TConstUnionArray(values, 0, values.size());
    }
}

std::string makeIntegerMatricesExact(TIntermediate& compiled, TIntermediate& typed)
{
    if (!compiled.getTreeRoot() || !typed.getTreeRoot())
        return std::string();
    makeIdentityBitcastsCopies(compiled);
    Census compiledCensus;
    compiled.getTreeRoot()->traverse(&compiledCensus);
    Census typedCensus;
    typed.getTreeRoot()->traverse(&typedCensus);
    foldedAsTheProgramFolds(compiledCensus.scalarConstants, typedCensus.scalarConstants);
    Exactness exactness(compiledCensus.counts, typedCensus.counts, typedCensus.truncated, typedCensus.signChanged,
        typedCensus.floated, typedCensus.integerConstants, typedCensus.floatConstants, typedCensus.scalarConstants);
    compiled.getTreeRoot()->traverse(&exactness);
    if (!exactness.errors.empty())
        return exactness.errors;
    Leftovers leftovers;
    compiled.getTreeRoot()->traverse(&leftovers);
    return leftovers.errors;
}

} // namespace d3d11gl
