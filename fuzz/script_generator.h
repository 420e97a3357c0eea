// Turns fuzz input into a job script that calls the script functions and members with hostile
// values. The script first collects every function reachable from the globals (two tables
// deep) and every table it passes, and a pool of values: NaN, the infinities, the edges of the
// 32-bit integers and beyond, huge numbers, empty, NUL and 64 KiB strings, controller and host
// paths (among them paths into `outside`, the folder around the controller root), tables, nil,
// booleans and functions. Then every step the input describes runs under pcall, one per line:
// a function called with values from the pool, a member of a table or of an object read,
// written or called as a method. Whatever a call returns joins the pool, objects join the
// tables, so later steps use the objects earlier ones made.
#ifndef VANTREL_FUZZ_SCRIPT_GENERATOR_H_
#define VANTREL_FUZZ_SCRIPT_GENERATOR_H_

#include <cstddef>
#include <cstdint>
#include <string>

namespace vantrel::fuzz {

std::string GenerateJobScript(const uint8_t* data, size_t size, const std::string& outside);

}  // namespace vantrel::fuzz

#endif  // VANTREL_FUZZ_SCRIPT_GENERATOR_H_
