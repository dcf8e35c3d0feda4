#include "platform/d3d11/compiler/LineFixes.h"

#include "platform/d3d11/compiler/ArgumentTypes.h"
#include "platform/d3d11/compiler/Diagnostics.h"
#include "platform/d3d11/compiler/RewriteStep.h"
#include "platform/d3d11/compiler/RewriteTokens.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string_view>

namespace d3d11gl {

using namespace rewriting;

namespace {

// `switch (x)` -> `switch (int(x))`.
void integerSelectors(const std::vector<Token>& t, int line, std::vector<Edit>& edits)
{
    for (size_t i = 0; i + 1 < t.size(); ++i) {
        if (t[i].line != line || t[i].kind != Token::Ident || t[i].text != "switch" || !isPunct(t, i + 1, "("))
            continue;
        size_t close = matching(t, i + 1);
        if (close == std::string::npos || close == i + 2)
            continue;
        edits.push_back({t[i + 1].end, 0, "int("});
        edits.push_back({t[close].begin, 0, ")"});
    }
}

// The outputs GetDimensions gives on a texture of type `type` without a mip
// level (the form with one takes the level first and gives the level count
// last); 0 for a type not known.
size_t dimensionOutputs(std::string type)
{
    type = type.substr(0, type.find('<'));
    if (type.rfind("RW", 0) == 0)
        type.erase(0, 2);
    static const struct {
        const char* type;
        size_t outputs;
    } table[] = {{"Texture1D", 1}, {"Texture1DArray", 2}, {"Texture2D", 2}, {"Texture2DArray", 3},
        {"Texture2DMS", 3}, {"Texture2DMSArray", 4}, {"Texture3D", 3}, {"TextureCube", 2}, {"TextureCubeArray", 3},
        {"Buffer", 1}};
    for (const auto& row : table)
        if (type == row.type)
            return row.outputs;
    return 0;
}

// `t.GetDimensions(m, a, b, c);` ->
// `{ uint d3d11gl_dim1, d3d11gl_dim2, d3d11gl_dim3; t.GetDimensions(m, d3d11gl_dim1, ...); a = d3d11gl_dim1; ... }`
void dimensionsThroughUnsigned(const FileContext& file, int line, std::vector<Edit>& edits)
{
    const std::string& text = file.text;
    const std::vector<Token>& t = file.tokens;
    for (size_t i = 1; i + 1 < t.size(); ++i) {
        if (t[i].text != "GetDimensions" || !isPunct(t, i - 1, ".") || !isPunct(t, i + 1, "("))
            continue;
        size_t close = matching(t, i + 1);
        size_t start = i >= 2 ? postfixStart(t, i - 2) : std::string::npos;
        if (close == std::string::npos || start == std::string::npos || !isPunct(t, close + 1, ";"))
            continue;
        // glslang places the error anywhere from the name to the `;`.
        if (t[i].line > line || t[close + 1].line < line)
            continue;
        auto args = arguments(t, i + 1);
        if (args.empty())
            continue;
        // The texture's type where it stands (a parameter, a local, an
        // element, a member), as the table of names gives it.
        size_t outputs = 0;
        if (auto type = file.names.typeOf(t, start, i - 2); type && type->dims.empty())
            outputs = dimensionOutputs(file.names.resolved(type->type));
        bool level = outputs ? args.size() == outputs + 2
                             : args.size() >= 4 || (args.size() == 3 && t[args[0].first].kind == Token::Number);
        std::string locals, call = text.substr(t[start].begin, t[i + 1].end - t[start].begin), assignments;
        for (size_t k = 0; k < args.size(); ++k) {
            const auto& [b, e] = args[k];
            if (b >= e)
                return;
            std::string argument = text.substr(t[b].begin, t[e - 1].end - t[b].begin);
            call += k ? ", " : "";
            if (k == 0 && level) {
                call += argument;
                continue;
            }
            std::string local = "d3d11gl_dim" + std::to_string(k);
            locals += (locals.empty() ? "uint " : ", ") + local;
            call += local;
            assignments += " " + argument + " = " + local + ";";
        }
        // The statement may span lines: the lines after it stay in place.
        std::string span = text.substr(t[start].begin, t[close + 1].end - t[start].begin);
        std::string newlines(size_t(std::count(span.begin(), span.end(), '\n')), '\n');
        edits.push_back({t[start].begin, span.size(),
            "{ " + locals + "; " + call + ");" + assignments + " }" + newlines});
        i = close + 1;
    }
}

// What a built-in function does with an integer matrix: Direct3D computes
// the float functions in floats of the integers (their results are
// floats); the others keep integers (or give their bits, booleans).
enum class CallKind { Float, Min, Max, Clamp, Sign, Transpose, Determinant, Any, All, AsFloat, AsInt, AsUint, Mul };

struct CallFunction {
    const char* name;
    CallKind kind;
    int arguments;
};

const CallFunction callFunctions[] = {{"floor", CallKind::Float, 1}, {"ceil", CallKind::Float, 1},
    {"trunc", CallKind::Float, 1}, {"round", CallKind::Float, 1}, {"frac", CallKind::Float, 1},
    {"sqrt", CallKind::Float, 1}, {"rsqrt", CallKind::Float, 1}, {"rcp", CallKind::Float, 1},
    {"exp", CallKind::Float, 1}, {"exp2", CallKind::Float, 1}, {"log", CallKind::Float, 1},
    {"log2", CallKind::Float, 1}, {"log10", CallKind::Float, 1}, {"sin", CallKind::Float, 1},
    {"cos", CallKind::Float, 1}, {"tan", CallKind::Float, 1}, {"asin", CallKind::Float, 1},
    {"acos", CallKind::Float, 1}, {"atan", CallKind::Float, 1}, {"sinh", CallKind::Float, 1},
    {"cosh", CallKind::Float, 1}, {"tanh", CallKind::Float, 1}, {"saturate", CallKind::Float, 1},
    {"radians", CallKind::Float, 1}, {"degrees", CallKind::Float, 1}, {"pow", CallKind::Float, 2},
    {"step", CallKind::Float, 2}, {"atan2", CallKind::Float, 2}, {"fmod", CallKind::Float, 2},
    {"lerp", CallKind::Float, 3}, {"smoothstep", CallKind::Float, 3}, {"min", CallKind::Min, 2},
    {"max", CallKind::Max, 2}, {"clamp", CallKind::Clamp, 3}, {"sign", CallKind::Sign, 1},
    {"transpose", CallKind::Transpose, 1}, {"determinant", CallKind::Determinant, 1}, {"any", CallKind::Any, 1},
    {"all", CallKind::All, 1}, {"asfloat", CallKind::AsFloat, 1}, {"asint", CallKind::AsInt, 1},
    {"asuint", CallKind::AsUint, 1}, {"mul", CallKind::Mul, 2}};

const CallFunction* callFunction(std::string_view name)
{
    for (const CallFunction& f : callFunctions)
        if (name == f.name)
            return &f;
    return nullptr;
}

// Each call of `function` on `line` calls integerMatrixCallName(function).
void integerMatrixCalls(const std::vector<Token>& t, int line, const std::string& function, std::vector<Edit>& edits)
{
    for (size_t i = 0; i + 1 < t.size(); ++i) {
        if (t[i].line != line || t[i].kind != Token::Ident || t[i].text != function || !isPunct(t, i + 1, "(")
            || (i > 0 && isPunct(t, i - 1, ".")))
            continue;
        edits.push_back({t[i].begin, t[i].end - t[i].begin, integerMatrixCallName(function)});
    }
}

std::string vectorType(const std::string& element, int size)
{
    return size == 1 ? element : element + std::to_string(size);
}

std::string matrixType(const std::string& element, int rows, int cols)
{
    return element + std::to_string(rows) + "x" + std::to_string(cols);
}

// The functions of components that Direct3D gives matrices of different
// shapes, truncated to the shape they all have.
bool takesMatricesOfShapes(std::string_view name)
{
    static const std::set<std::string_view> functions = {"min", "max", "clamp", "lerp", "smoothstep", "step", "pow", "atan2", "fmod"};
    return functions.count(name) != 0;
}

// The element type of a matrix type ("float" of "float2x3"), and its rows
// and columns; nothing for another type.
struct MatrixShape {
    std::string element;
    int rows = 0;
    int cols = 0;
};

std::optional<MatrixShape> matrixShape(const std::string& type)
{
    const size_t n = type.size();
    if (n < 4 || type[n - 2] != 'x' || !std::isdigit(static_cast<unsigned char>(type[n - 3]))
        || !std::isdigit(static_cast<unsigned char>(type[n - 1])))
        return std::nullopt;
    return MatrixShape{type.substr(0, n - 3), type[n - 3] - '0', type[n - 1] - '0'};
}

// The rows and columns of a float matrix type ("float2x3"); nothing for
// another type.
std::optional<std::pair<int, int>> floatMatrixShape(const std::string& type)
{
    const auto shape = matrixShape(type);
    if (!shape || (shape->element != "float" && shape->element != "half"))
        return std::nullopt;
    return std::pair<int, int>(shape->rows, shape->cols);
}

// The shape of the call whose name is token i, if its arguments are float
// matrices and scalars (their types as the table of names tells them), one
// a matrix at least: the least rows and columns of the matrices, and each
// argument's shape. With `integers`, matrices of int or of uint (all of the
// one element type) are taken too, and matrices of the other element types
// (double, bool, min16float, min10float): the call then computes on float
// matrices, or on double ones where every matrix is of doubles.
struct CallShapes {
    std::vector<std::pair<size_t, size_t>> args;
    std::vector<std::optional<std::pair<int, int>>> shapes;
    std::vector<std::string> elements; // of each matrix argument
    std::string element = "float";
    int rows = 4;
    int cols = 4;
    // The text an argument is given in front of it to be of the common shape
    // and element type.
    std::string cast(size_t k) const
    {
        return !shapes[k] || (shapes[k]->first == rows && shapes[k]->second == cols && elements[k] == element)
            ? std::string()
            : "(" + matrixType(element, rows, cols) + ")";
    }
};

std::optional<CallShapes> callShapes(const FileContext& c, size_t i, bool integers = false)
{
    const std::vector<Token>& t = c.tokens;
    CallShapes out;
    out.args = arguments(t, i + 1);
    bool matrix = false, others = false, doubles = true;
    std::string integer;
    for (const auto& [b, e] : out.args) {
        auto type = b < e ? typeOfArgument(t, c.names, b, e) : std::nullopt;
        auto shape = type ? floatMatrixShape(c.names.resolved(*type)) : std::nullopt;
        const auto typed = type ? matrixShape(c.names.resolved(*type)) : std::nullopt;
        if (type && !shape && integers && typed) {
            if ((typed->element == "int" || typed->element == "uint")
                && (integer.empty() || integer == typed->element)) {
                integer = typed->element;
                shape = std::pair<int, int>(typed->rows, typed->cols);
            } else if (typed->element == "double" || typed->element == "bool" || typed->element == "min16float"
                || typed->element == "min10float") {
                others = true;
                shape = std::pair<int, int>(typed->rows, typed->cols);
            }
        }
        if (!type || (!shape && components(c.names.resolved(*type)) != 1))
            return std::nullopt;
        if (shape) {
            out.rows = std::min(out.rows, shape->first);
            out.cols = std::min(out.cols, shape->second);
            matrix = true;
            doubles = doubles && typed->element == "double";
        }
        out.shapes.push_back(shape);
        out.elements.push_back(!shape ? std::string() : typed->element == "half" ? "float" : typed->element);
    }
    if (others) {
        if (!integer.empty())
            return std::nullopt;
        out.element = doubles ? "double" : "float";
    }
    // Float matrices among integer ones: a product of floats, left as the
    // program writes it.
    if (!integer.empty()) {
        for (size_t k = 0; k < out.args.size(); ++k) {
            const auto type = typeOfArgument(t, c.names, out.args[k].first, out.args[k].second);
            if (out.shapes[k] && floatMatrixShape(c.names.resolved(*type)))
                return std::nullopt;
        }
        out.element = integer;
    }
    if (out.args.empty() || !matrix)
        return std::nullopt;
    return out;
}

// The call whose name is token i, as callShapes tells it: the matrices of
// another shape than the smallest rows and columns are cast to it.
void matrixShapeCall(const FileContext& c, size_t i, std::vector<Edit>& edits)
{
    const std::vector<Token>& t = c.tokens;
    const auto call = callShapes(c, i);
    if (!call)
        return;
    for (size_t k = 0; k < call->args.size(); ++k) {
        const std::string cast = call->cast(k);
        if (cast.empty())
            continue;
        edits.push_back({t[call->args[k].first].begin, 0, cast + "("});
        edits.push_back({t[call->args[k].second - 1].end, 0, ")"});
    }
}

// Whether token i names a call of `function`.
bool callOf(const std::vector<Token>& t, size_t i, std::string_view function)
{
    return i + 1 < t.size() && t[i].kind == Token::Ident && t[i].text == function && isPunct(t, i + 1, "(")
        && !(i > 0 && isPunct(t, i - 1, "."));
}

// Each call of `function` on `line`, as matrixShapeCall.
void matrixShapeCalls(const FileContext& c, int line, const std::string& function, std::vector<Edit>& edits)
{
    for (size_t i = 0; i + 1 < c.tokens.size(); ++i)
        if (c.tokens[i].line == line && callOf(c.tokens, i, function))
            matrixShapeCall(c, i, edits);
}

// `result name(type a0, type a1...) { body }`.
std::string definition(const std::string& result, const std::string& name, const std::vector<std::string>& parameters,
    const std::string& body)
{
    std::string out = result + " " + name + "(";
    for (size_t k = 0; k < parameters.size(); ++k)
        out += (k ? ", " : "") + parameters[k] + " a" + std::to_string(k);
    return out + ") { " + body + " }\n";
}

// The call of built-in `function` on a0, a1..., each argument cast to `cast`
// where it is not empty.
std::string builtInCall(const std::string& function, int arguments, const std::string& cast = std::string())
{
    std::string out = function + "(";
    for (int k = 0; k < arguments; ++k)
        out += std::string(k ? ", " : "") + (cast.empty() ? "" : "(" + cast + ")") + "a" + std::to_string(k);
    return out + ")";
}

// The 32 bits of row `i` of a0, a double matrix of integers (either int or
// uint values), as uints.
std::string rowBits(int i, int cols)
{
    const std::string row = "a0[" + std::to_string(i) + "]";
    return "(" + row + " < 0 ? (" + vectorType("uint", cols) + ")(" + vectorType("int", cols) + ")" + row + " : ("
        + vectorType("uint", cols) + ")" + row + ")";
}

// The function of the double matrix stand-ins, rows x cols.
std::string standInFunction(const CallFunction& f, const std::string& name, int rows, int cols)
{
    const std::string m = matrixType("double", rows, cols), floats = matrixType("float", rows, cols);
    const std::string row = vectorType("double", cols);
    const std::vector<std::string> same(size_t(f.arguments), m);
    auto eachRow = [&](const std::string& result, const std::function<std::string(const std::string&)>& value) {
        std::string body = result + " r; ";
        for (int i = 0; i < rows; ++i)
            body += "r[" + std::to_string(i) + "] = " + value(std::to_string(i)) + "; ";
        return definition(result, name, same, body + "return r;");
    };
    auto rowsJoined = [&](const char* test, const char* join) {
        std::string body = "return ";
        for (int i = 0; i < rows; ++i)
            body += std::string(i ? join : "") + test + "(a0[" + std::to_string(i) + "] != 0)";
        return definition("bool", name, same, body + ";");
    };
    switch (f.kind) {
    case CallKind::Float:
        return definition(floats, name, same, "return " + builtInCall(f.name, f.arguments, floats) + ";");
    case CallKind::Min:
    case CallKind::Max: {
        const char* order = f.kind == CallKind::Min ? " < " : " > ";
        return eachRow(m, [&](const std::string& i) {
            return "a0[" + i + "]" + order + "a1[" + i + "] ? a0[" + i + "] : a1[" + i + "]";
        });
    }
    case CallKind::Clamp:
        // Direct3D's clamp is min(max(x, lo), hi).
        return eachRow(m, [&](const std::string& i) {
            const std::string low = "(a0[" + i + "] > a1[" + i + "] ? a0[" + i + "] : a1[" + i + "])";
            return low + " < a2[" + i + "] ? " + low + " : a2[" + i + "]";
        });
    case CallKind::Sign:
        return eachRow(m, [&](const std::string& i) {
            return "(" + row + ")(a0[" + i + "] > 0) - (" + row + ")(a0[" + i + "] < 0)";
        });
    case CallKind::Transpose: {
        std::string elements;
        for (int c = 0; c < cols; ++c)
            for (int r = 0; r < rows; ++r)
                elements += std::string(elements.empty() ? "" : ", ") + "a0[" + std::to_string(r) + "]["
                    + std::to_string(c) + "]";
        const std::string result = matrixType("double", cols, rows);
        return definition(result, name, same, "return " + result + "(" + elements + ");");
    }
    case CallKind::Determinant:
        return rows == cols ? definition("float", name, same, "return determinant((" + floats + ")a0);")
                            : std::string();
    case CallKind::Any:
        return rowsJoined("any", " || ");
    case CallKind::All:
        return rowsJoined("all", " && ");
    case CallKind::AsFloat:
        return eachRow(floats, [&](const std::string& i) { return "asfloat(" + rowBits(std::stoi(i), cols) + ")"; });
    case CallKind::AsInt:
        return eachRow(m, [&](const std::string& i) { return "(" + row + ")asint(" + rowBits(std::stoi(i), cols) + ")"; });
    case CallKind::AsUint:
        return eachRow(m, [&](const std::string& i) { return "(" + row + ")" + rowBits(std::stoi(i), cols); });
    case CallKind::Mul: {
        // Never run: the compiled tree's call becomes the product (see
        // IntegerMatrixCheck), computed in integers or floats as the
        // program's types say.
        std::string out = definition(vectorType("double", rows), name, {m, row},
            "return (" + vectorType("double", rows) + ")0;");
        out += definition(row, name, {vectorType("double", rows), m}, "return (" + row + ")0;");
        for (int k = 2; k <= 4; ++k) {
            const std::string result = matrixType("double", rows, k);
            out += definition(result, name, {m, matrixType("double", cols, k)}, "return (" + result + ")0;");
        }
        return out;
    }
    }
    return std::string();
}

// The declaration of the function of `element` (int or uint) matrices,
// rows x cols, with the result type Direct3D gives.
std::string typedFunction(const CallFunction& f, const std::string& name, const std::string& element, int rows, int cols)
{
    const std::string m = matrixType(element, rows, cols), floats = matrixType("float", rows, cols);
    const std::vector<std::string> same(size_t(f.arguments), m);
    auto declared = [&](const std::string& result) {
        return definition(result, name, same, "return (" + result + ")0;");
    };
    switch (f.kind) {
    case CallKind::Float:
    case CallKind::AsFloat:
        return declared(floats);
    case CallKind::Min:
    case CallKind::Max:
    case CallKind::Clamp:
    case CallKind::Sign:
        return declared(m);
    case CallKind::Transpose:
        return declared(matrixType(element, cols, rows));
    case CallKind::Determinant:
        return rows == cols ? declared("float") : std::string();
    case CallKind::Any:
    case CallKind::All:
        return declared("bool");
    case CallKind::AsInt:
        return declared(matrixType("int", rows, cols));
    case CallKind::AsUint:
        return declared(matrixType("uint", rows, cols));
    case CallKind::Mul: {
        // Integers of two integer operands, floats where either is a float.
        std::string out;
        auto declare = [&](const std::string& result, const std::string& a, const std::string& b) {
            out += definition(result, name, {a, b}, "return (" + result + ")0;");
        };
        for (const std::string& other : {element, std::string("float")}) {
            const std::string result = other == element ? element : "float";
            declare(vectorType(result, rows), m, vectorType(other, cols));
            declare(vectorType(result, cols), vectorType(other, rows), m);
            for (int k = 2; k <= 4; ++k) {
                declare(matrixType(result, rows, k), m, matrixType(other, cols, k));
                if (other != element)
                    declare(matrixType(result, rows, k), matrixType(other, rows, cols), matrixType(element, cols, k));
            }
        }
        return out;
    }
    }
    return std::string();
}

// The functions of `f` for the types the built-in takes itself: each
// calls the built-in.
std::string passedOn(const CallFunction& f, const std::string& name)
{
    std::string out;
    auto each = [&](const std::string& result, const std::string& type) {
        out += definition(result, name, std::vector<std::string>(size_t(f.arguments), type),
            "return " + builtInCall(f.name, f.arguments) + ";");
    };
    std::vector<std::string> elements = {"float"};
    if (f.kind == CallKind::Min || f.kind == CallKind::Max || f.kind == CallKind::Clamp || f.kind == CallKind::Sign
        || f.kind == CallKind::Any || f.kind == CallKind::All || f.kind == CallKind::AsFloat || f.kind == CallKind::AsInt
        || f.kind == CallKind::AsUint)
        elements = {"float", "int", "uint"};
    for (const std::string& element : elements) {
        for (int n = 1; n <= 4; ++n) {
            const std::string type = vectorType(element, n);
            switch (f.kind) {
            case CallKind::Float:
            case CallKind::Min:
            case CallKind::Max:
            case CallKind::Clamp:
                each(type, type);
                break;
            case CallKind::Sign:
                each(vectorType("int", n), type);
                break;
            case CallKind::Any:
            case CallKind::All:
                each("bool", type);
                break;
            case CallKind::AsFloat:
                each(vectorType("float", n), type);
                break;
            case CallKind::AsInt:
                each(vectorType("int", n), type);
                break;
            case CallKind::AsUint:
                each(vectorType("uint", n), type);
                break;
            default:
                break;
            }
        }
    }
    for (int rows = 2; rows <= 4; ++rows) {
        for (int cols = 2; cols <= 4; ++cols) {
            const std::string m = matrixType("float", rows, cols);
            switch (f.kind) {
            case CallKind::Float:
            case CallKind::Min:
            case CallKind::Max:
            case CallKind::Clamp:
                each(m, m);
                break;
            case CallKind::Transpose:
                each(matrixType("float", cols, rows), m);
                break;
            case CallKind::Determinant:
                if (rows == cols)
                    each("float", m);
                break;
            case CallKind::Any:
            case CallKind::All:
                each("bool", m);
                break;
            case CallKind::Mul: {
                auto product = [&](const std::string& result, const std::string& a, const std::string& b) {
                    out += definition(result, name, {a, b}, "return mul(a0, a1);");
                };
                product(vectorType("float", rows), m, vectorType("float", cols));
                product(vectorType("float", cols), vectorType("float", rows), m);
                for (int k = 2; k <= 4; ++k)
                    product(matrixType("float", rows, k), m, matrixType("float", cols, k));
                break;
            }
            default:
                break;
            }
        }
    }
    return out;
}

// Direct3D computes a function of components (min, max, clamp, lerp,
// pow...) that is given an integer matrix beside a float, whether a float
// matrix of its shape or a float scalar, in floats: its result is a float
// matrix; beside int or uint scalars only, min, max and clamp compute in
// integers. These overloads take each such mix exactly, so that glslang
// neither truncates the floats to integers (as the overload of integer
// matrices would) nor takes a float overload for integer scalars. With
// `standIns` the integer matrix is the double matrix that stands in for it.
std::string mixedWithScalars(const CallFunction& f, const std::string& name, const std::string& integer, int rows,
    int cols, bool standIns)
{
    if (f.arguments < 2
        || (f.kind != CallKind::Float && f.kind != CallKind::Min && f.kind != CallKind::Max && f.kind != CallKind::Clamp))
        return std::string();
    const std::string floats = matrixType("float", rows, cols), doubles = matrixType("double", rows, cols);
    const std::string choices[] = {integer, "int", "uint", "float", floats};
    std::string out;
    int combinations = 1;
    for (int k = 0; k < f.arguments; ++k)
        combinations *= 5;
    for (int c = 0; c < combinations; ++c) {
        std::vector<std::string> parameters;
        bool hasMatrix = false, hasOther = false, hasFloat = false;
        for (int k = 0, rest = c; k < f.arguments; ++k, rest /= 5) {
            parameters.push_back(choices[rest % 5]);
            hasMatrix = hasMatrix || rest % 5 == 0;
            hasOther = hasOther || rest % 5 != 0;
            hasFloat = hasFloat || rest % 5 >= 3;
        }
        if (!hasMatrix || !hasOther)
            continue;
        const bool inFloats = hasFloat || f.kind == CallKind::Float;
        const std::string result = inFloats ? floats : integer;
        std::string body;
        if (!standIns) {
            body = "return (" + result + ")0;";
        } else if (!inFloats) {
            // The overload of the stand-ins, each scalar spread over a matrix.
            body = "return " + name + "(";
            for (int k = 0; k < f.arguments; ++k) {
                const std::string a = "a" + std::to_string(k);
                std::string spread = a;
                if (parameters[size_t(k)] != integer) {
                    spread = doubles + "(";
                    for (int e = 0; e < rows * cols; ++e)
                        spread += std::string(e ? ", " : "") + "(double)" + a;
                    spread += ")";
                }
                body += std::string(k ? ", " : "") + spread;
            }
            body += ");";
        } else if (f.kind == CallKind::Clamp) {
            // Direct3D's clamp is min(max(x, lo), hi).
            body = "return min(max((" + floats + ")a0, (" + floats + ")a1), (" + floats + ")a2);";
        } else {
            body = "return " + builtInCall(f.name, f.arguments, floats) + ";";
        }
        out += definition(result, name, parameters, body);
    }
    return out;
}

} // namespace

// Each call of atan2 (unless the program defines one) takes its numerator
// through the front end's function that makes a zero +0 (intrinsicStandIns),
// float matrices of different shapes cast to their common one.
// Written in the program's text, not as a macro: a macro's tokens share the
// place of its call, where the compiled tree's check would take one
// constant argument's folded value for the other's.
void unsignedZeroNumerators(const FileContext& c, std::vector<Edit>& edits)
{
    const std::vector<Token>& t = c.tokens;
    if (c.shapes.functions.count("atan2"))
        return;
    for (size_t i = 0; i + 1 < t.size(); ++i) {
        if (!callOf(t, i, "atan2"))
            continue;
        const auto args = arguments(t, i + 1);
        if (args.size() != 2 || args[0].first >= args[0].second || args[1].first >= args[1].second)
            continue;
        // Float matrices of different shapes are cast to the shape they
        // have in common here, as matrixShapeCall would cast them.
        const auto call = callShapes(c, i);
        const std::string cast[2] = {call ? call->cast(0) : std::string(), call ? call->cast(1) : std::string()};
        edits.push_back({t[args[0].first].begin, 0,
            std::string(unsignedZeroName) + "(" + (cast[0].empty() ? "" : cast[0] + "(")});
        edits.push_back({t[args[0].second - 1].end, 0, cast[0].empty() ? ")" : "))"});
        if (!cast[1].empty()) {
            edits.push_back({t[args[1].first].begin, 0, cast[1] + "("});
            edits.push_back({t[args[1].second - 1].end, 0, ")"});
        }
    }
}

std::vector<Edit> standInShapeCallEdits(const FileContext& c)
{
    const std::vector<Token>& t = c.tokens;
    std::vector<Edit> edits;
    // The text between the arguments: x * 2^e, a * b + c.
    const struct {
        const char* name;
        size_t arguments;
        std::vector<std::string> between;
    } standIns[] = {{"ldexp", 2, {" * exp2("}}, {"mad", 3, {" * ", " + "}}};
    for (const auto& f : standIns) {
        if (c.shapes.functions.count(f.name))
            continue;
        for (size_t i = 0; i + 1 < t.size(); ++i) {
            if (!callOf(t, i, f.name))
                continue;
            // Arguments whose types the tokens do not tell (`a + b`, a
            // call's result) are written without casts: what `*` of them
            // computes is the compiled tree's to tell (an element product of
            // matrices of one shape, see IntegerMatrixCheck.h), as it does
            // for the operator written in the program.
            auto call = callShapes(c, i, true);
            if (!call || call->rows < 2 || call->cols < 2) {
                call = CallShapes{};
                call->args = arguments(t, i + 1);
                call->shapes.assign(call->args.size(), std::nullopt);
                call->elements.assign(call->args.size(), std::string());
            }
            if (call->args.size() != f.arguments)
                continue;
            // ldexp takes floats only (mad doubles too).
            if (call->element == "double" && std::string_view(f.name) == "ldexp")
                call->element = "float";
            // name( a, b ) becomes ((cast)(a) * exp2((cast)(b))), the
            // product written in the program, of the operands' elements.
            edits.push_back({t[i].begin, t[i].end - t[i].begin, "("});
            edits.push_back({t[i + 1].begin, 1, call->cast(0) + "("});
            for (size_t k = 1; k < f.arguments; ++k)
                edits.push_back({t[call->args[k - 1].second].begin, 1,
                    ")" + f.between[k - 1] + call->cast(k) + "("});
            const size_t close = call->args.back().second;
            edits.push_back({t[close].begin, 1, std::string(f.arguments == 2 ? ")))" : "))")});
        }
    }
    unsignedZeroNumerators(c, edits);
    return edits;
}

std::string integerMatrixCallName(const std::string& function)
{
    return "d3d11gl_imat_" + function;
}

std::string integerMatrixCallFunctions(const std::vector<std::string>& functions, bool standIns)
{
    std::string out;
    for (const std::string& function : functions) {
        const CallFunction* f = callFunction(function);
        if (!f)
            continue;
        const std::string name = integerMatrixCallName(function);
        out += passedOn(*f, name);
        for (int rows = 2; rows <= 4; ++rows) {
            for (int cols = 2; cols <= 4; ++cols) {
                if (standIns) {
                    out += standInFunction(*f, name, rows, cols);
                    out += mixedWithScalars(*f, name, matrixType("double", rows, cols), rows, cols, true);
                    continue;
                }
                for (const char* element : {"int", "uint"}) {
                    out += typedFunction(*f, name, element, rows, cols);
                    out += mixedWithScalars(*f, name, matrixType(element, rows, cols), rows, cols, false);
                }
            }
        }
    }
    return out;
}

std::vector<LineFix> lineFixesFor(const std::string& infoLog)
{
    static const struct {
        const char* text;
        LineFix::Kind kind;
    } kinds[] = {
        {"'switch' : condition must be a scalar integer expression", LineFix::Kind::IntegerSwitchSelector},
        {"'__BI_GetDimensions' : ambiguous best function", LineFix::Kind::DimensionsThroughUnsigned},
        {"'[' :  array index out of range", LineFix::Kind::ConstantIndex},
    };
    std::vector<LineFix> out;
    std::istringstream in(infoLog);
    std::string line;
    while (std::getline(in, line)) {
        for (const auto& k : kinds) {
            size_t at = errorMessageAt(line, k.text);
            if (at == std::string::npos)
                continue;
            auto location = logLineLocation(line, at - 2);
            if (!location)
                continue;
            out.push_back({k.kind, location->first, location->second, std::string()});
        }
        // A built-in function glslang finds no overload of: one called with
        // an integer matrix's stand-in, or called wrongly (the parse after
        // the rewrite then fails too, and the first parse's error stands).
        static const std::string unmatched = "' : no matching overloaded function found";
        const size_t end = line.find(unmatched);
        const size_t open = end == std::string::npos ? std::string::npos : line.rfind(": '", end);
        if (open == std::string::npos || errorMessageAt(line, line.substr(open + 2)) != open + 2)
            continue;
        const std::string name = line.substr(open + 3, end - open - 3);
        auto location = logLineLocation(line, open);
        if (callFunction(name) && location)
            out.push_back({LineFix::Kind::IntegerMatrixCall, location->first, location->second, name});
        if (takesMatricesOfShapes(name) && location)
            out.push_back({LineFix::Kind::MatrixShapeCall, location->first, location->second, name});
    }
    return out;
}

// An index past the array's end that glslang refuses at once, where
// Direct3D's compiler refuses it only in code it keeps: each integer
// literal index on the line goes through constantIndexName, which glslang
// does not fold and legalization does; what stays out of range after it is
// refused then (constantIndexOutOfRange, ConstantOffsets.h).
static void constantIndices(const std::vector<Token>& t, int line, std::vector<Edit>& edits)
{
    for (size_t k = 0; k + 2 < t.size(); ++k)
        if (t[k].line == line && isPunct(t, k, "[") && t[k + 1].kind == Token::Number && isPunct(t, k + 2, "]")
            && t[k + 1].text.find_first_of(".eEfFhH") == std::string::npos)
            edits.push_back({t[k + 1].begin, t[k + 1].end - t[k + 1].begin,
                constantIndexName + "(" + t[k + 1].text + ")"});
}

std::vector<Edit> lineFixEdits(const FileContext& c, const std::string& file, const std::vector<LineFix>& fixes)
{
    std::vector<Edit> edits;
    for (const LineFix& f : fixes) {
        if (f.file != file)
            continue;
        if (f.kind == LineFix::Kind::IntegerSwitchSelector)
            integerSelectors(c.tokens, f.line, edits);
        else if (f.kind == LineFix::Kind::IntegerMatrixCall)
            integerMatrixCalls(c.tokens, f.line, f.function, edits);
        else if (f.kind == LineFix::Kind::MatrixShapeCall)
            matrixShapeCalls(c, f.line, f.function, edits);
        else if (f.kind == LineFix::Kind::ConstantIndex)
            constantIndices(c.tokens, f.line, edits);
        else
            dimensionsThroughUnsigned(c, f.line, edits);
    }
    return edits;
}

} // namespace d3d11gl
