#include "platform/d3d11/compiler/MatrixSplats.h"

#include <glslang/Include/intermediate.h>
#include <glslang/MachineIndependent/localintermediate.h>

#include <cmath>
#include <map>

namespace d3d11gl {

glslang::TOperator scalarConversion(glslang::TBasicType from, glslang::TBasicType to)
{
    using namespace glslang;
    static const TBasicType types[] = {EbtInt, EbtUint, EbtFloat, EbtDouble, EbtBool};
    static const TOperator ops[5][5] = {
        {EOpNull, EOpConvIntToUint, EOpConvIntToFloat, EOpConvIntToDouble, EOpConvIntToBool},
        {EOpConvUintToInt, EOpNull, EOpConvUintToFloat, EOpConvUintToDouble, EOpConvUintToBool},
        {EOpConvFloatToInt, EOpConvFloatToUint, EOpNull, EOpConvFloatToDouble, EOpConvFloatToBool},
        {EOpConvDoubleToInt, EOpConvDoubleToUint, EOpConvDoubleToFloat, EOpNull, EOpConvDoubleToBool},
        {EOpConvBoolToInt, EOpConvBoolToUint, EOpConvBoolToFloat, EOpConvBoolToDouble, EOpNull}};
    int f = 5, t = 5;
    for (int k = 0; k < 5; ++k) {
        f = types[k] == from ? k : f;
        t = types[k] == to ? k : t;
    }
    return f < 5 && t < 5 ? ops[f][t] : EOpNull;
}

namespace {

using namespace glslang;

bool spreadFloating(TBasicType t) { return t == EbtFloat || t == EbtDouble || t == EbtFloat16; }

// A folded element of another type than its constant's, as that type. A
// float constant holds its value as a double.
TConstUnion spreadElement(const TConstUnion& v, TBasicType to)
{
    const TBasicType from = v.getType();
    double value = 0;
    switch (from) {
    case EbtInt: value = v.getIConst(); break;
    case EbtUint: value = v.getUConst(); break;
    case EbtBool: value = v.getBConst() ? 1 : 0; break;
    case EbtDouble:
    case EbtFloat: value = v.getDConst(); break;
    default: return v;
    }
    TConstUnion out;
    const double t = std::trunc(value);
    switch (to) {
    case EbtFloat:
    case EbtDouble:
    case EbtFloat16: out.setDConst(to == EbtDouble ? value : double(float(value))); break;
    case EbtInt:
        if (from == EbtUint)
            out.setIConst(int(v.getUConst()));
        else
            out.setIConst(std::isnan(value) ? 0 : t >= 2147483647.0 ? 2147483647 : t <= -2147483648.0 ? -2147483647 - 1 : int(t));
        break;
    case EbtUint:
        if (from == EbtInt)
            out.setUConst(unsigned(v.getIConst()));
        else
            out.setUConst(std::isnan(value) || t <= 0 ? 0u : t >= 4294967295.0 ? 4294967295u : unsigned(t));
        break;
    case EbtBool: out.setBConst(value != 0 || std::isnan(value)); break;
    default: return v;
    }
    return out;
}

bool spreadSameClass(TBasicType element, TBasicType stored)
{
    return element == stored || (spreadFloating(element) && (stored == EbtDouble || stored == EbtFloat));
}

class SpreadScalars : public TIntermTraverser {
public:
    SpreadScalars() : TIntermTraverser(true, false, false) {}

    bool visitAggregate(TVisit, TIntermAggregate* n) override
    {
        const TType& type = n->getType();
        if (!n->isConstructor() || !type.isMatrix())
            return true;
        const TBasicType element = type.getBasicType();
        // glslang puts the one scalar in every element: convert it once.
        std::map<TIntermNode*, TIntermTyped*> made;
        for (TIntermNode*& argument : n->getSequence()) {
            TIntermTyped* t = argument->getAsTyped();
            if (!t || !t->getType().isScalarOrVec1() || t->getType().getBasicType() == element)
                continue;
            if (auto m = made.find(argument); m != made.end()) {
                argument = m->second;
                continue;
            }
            const TOperator op = scalarConversion(t->getType().getBasicType(), element);
            if (op == EOpNull)
                continue;
            auto* c = new TIntermUnary(op);
            c->setOperand(t);
            c->setType(TType(element, EvqTemporary));
            c->setLoc(t->getLoc());
            made[argument] = c;
            argument = c;
        }
        return true;
    }

    void visitConstantUnion(TIntermConstantUnion* n) override
    {
        const TBasicType element = n->getBasicType();
        auto& values = const_cast<TConstUnionArray&>(n->getConstArray());
        for (int k = 0; k < values.size(); ++k)
            if (!spreadSameClass(element, values[k].getType()))
                values[k] = spreadElement(values[k], element);
    }
};

} // namespace

void convertSpreadScalars(TIntermediate& tree)
{
    if (TIntermNode* root = tree.getTreeRoot()) {
        SpreadScalars pass;
        root->traverse(&pass);
    }
}

} // namespace d3d11gl
