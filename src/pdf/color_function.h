#pragma once

#include <memory>
#include <span>
#include <string>
#include <vector>

#include <qpdf/QPDFObjectHandle.hh>

namespace pdf {

// PDF functions, as far as colour detection needs them: the tint transforms of Separation
// and DeviceN colour spaces and the colour functions of shadings. Types 0 (sampled),
// 2 (exponential), 3 (stitching) and 4 (PostScript calculator), and an array of
// one-output functions read as one function.
//
// A type 4 program comes from the file, so its evaluation is bounded: at most
// kMaxPsOperations operators run and the stack holds at most kMaxPsStack values per
// evaluation; a program that breaks a bound or a rule (a type error, a stack underflow)
// yields no result rather than a guess.

struct PdfFunction;
using FunctionPtr = std::shared_ptr<const PdfFunction>;

inline constexpr int kMaxPsOperations = 100000;
inline constexpr int kMaxPsStack = 1000;

/// Reads the function `obj` (a dictionary or stream with /FunctionType 0, 2, 3 or 4, or an
/// array of such functions with one output each). Nothing when it is not a function this
/// reader knows or its entries are unusable. Throws what the library throws.
FunctionPtr ReadFunction(QPDFObjectHandle obj);

/// Evaluates `f` at `in` (clipped to the domain; outputs clipped to the range when one is
/// given). Nothing when the evaluation fails (a type 4 program that breaks its bounds).
std::vector<double> Evaluate(const PdfFunction& f, std::span<const double> in);

/// The number of inputs `f` takes and its domain as (min, max) pairs.
std::vector<double> DomainOf(const PdfFunction& f);

/// Reads a type 4 program `text` ("{ ... }") into a function of `inputs` inputs, for tests
/// and for ReadFunction. Nothing when the text is not a well-formed program.
FunctionPtr ReadPostScriptFunction(const std::string& text, std::vector<double> domain,
                                   std::vector<double> range);

}  // namespace pdf
