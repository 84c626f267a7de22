#pragma once
// The one writer of numbers into JSON text, for the records and the demo backend alike:
// shortest round-trip digits in fixed notation (never an exponent), -0 written as 0.
#include <string>

namespace Platform {

// Appends the number and returns true; returns false and appends nothing for NaN and
// infinities, which JSON cannot hold (the caller writes its own stand-in).
bool AppendJsonNumber(std::string& out, double value);

}  // namespace Platform
