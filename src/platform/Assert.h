#pragma once
// Checks of what our own code guarantees: a null that cannot be, a state that cannot happen.
// Bad outside data is not a case for these (it gets an error value and a log line).
//
//   TRALVO_ASSERT(it != products.end(), "product not in room");
//
// A failed check throws Platform::AssertionFailure with a message that names the function,
// "Velto::ProductController::Remove(): product not in room". In the frame loop it is handled
// like any error that escapes a component: one log line, the component disabled, the frame
// goes on. Checks stay on in every build type.
#include <stdexcept>
#include <string>
#include <string_view>

namespace Platform {

class AssertionFailure : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// The qualified name of a function with empty parentheses, from the compiler's full signature:
// "void Velto::ProductController::Remove(Velto::Product*)" -> "Velto::ProductController::Remove()".
// Inside a lambda it is the enclosing function.
std::string FunctionName(std::string_view prettyFunction);

[[noreturn]] void FailAssertion(std::string_view prettyFunction, std::string_view message);

}  // namespace Platform

#define TRALVO_ASSERT(condition, message)                                                  \
    do {                                                                                   \
        if (!(condition)) ::Platform::FailAssertion(__PRETTY_FUNCTION__, (message));       \
    } while (0)
