#pragma once
// Direct3D links the stages register by register: a pixel stage may read
// two components of a four-component output (`float4 t : TEXCOORD0` written,
// `float2 t : TEXCOORD0` read), or all four of a two-component one, whose
// others are undefined. OpenGL links varyings by name and insists on the same
// type. Each input of a stage whose type differs from the previous stage's
// output of the same name is declared with the output's type and converted,
// when main begins, to the type the stage reads.

#include <string>

namespace d3d11gl {

// The GLSL of a stage (`consumer`, its inputs still named with inputPrefix)
// with every input that `producer` (the previous stage's GLSL, its outputs
// named "S<producerStage>_...") writes with another scalar or vector type
// read through that type: the components it has in common, zeros after them,
// the bits of each where the two differ in integer against float; an array
// of inputs (one for each vertex of a primitive or patch), element by
// element. An input the previous stage does not write (nor names at all) is
// a variable of the stage that reads 0. Inputs of the same type, matrices and
// arrays of another length are left as they are.
// With registersOfArrays (a pixel stage, whose inputs and its previous
// stage's outputs are not per vertex), semantics are registers: an array
// takes one per element, and an input that no output of its name and length
// feeds reads each of its registers from the output that holds it (an
// element of an array, or one of several outputs), 0 where none does.
// Why `consumer` cannot be linked to `producer` (as above) so that it reads
// what Direct3D's registers hold: a matrix input fed by outputs of another
// type or shape (a matrix takes a register per column, or per row when it is
// row_major, which the GLSL does not tell), or an input that may read a
// register of a matrix output of another name. Empty when it can.
std::string unlinkableMatrixRegisters(
    const std::string& consumer, const std::string& producer, unsigned producerStage, bool registersOfArrays);

std::string withInputsOfPreviousStage(
    const std::string& consumer, const std::string& producer, unsigned producerStage, bool registersOfArrays);

} // namespace d3d11gl
