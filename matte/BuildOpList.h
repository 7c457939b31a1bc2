#pragma once
// Turns a model file into the op list the matte evaluates. Refuses, with a
// message naming the operator, any model that holds an operation, option or
// tensor layout it does not evaluate, so a model the matte would get wrong
// never reaches the module.
//
// Called by the build's network generator and by tests, on any thread.

#include "matte/ModelFile.h"
#include "matte/OpList.h"

#include <string>

namespace nuvmatte
{

bool BuildOpList(const ModelFile& model, OwnedNetwork* out, std::string* error);

// Reads and converts in one step: the bytes of a .tflite file in, an op list out.
bool BuildOpListFromBytes(const uint8_t* data, size_t size, OwnedNetwork* out, std::string* error);

float HalfToFloat(uint16_t h);

} // namespace nuvmatte
