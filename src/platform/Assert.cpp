#include "platform/Assert.h"

namespace Platform {

std::string FunctionName(std::string_view sig) {
    // "... [with T = X]" follows the parameters of a template's signature.
    if (size_t with = sig.find(" [with "); with != std::string_view::npos) sig = sig.substr(0, with);
    // The name ends at the first '(' outside template brackets that is not part of "operator()".
    int angle = 0;
    size_t open = std::string_view::npos;
    for (size_t i = 0; i < sig.size(); ++i) {
        char c = sig[i];
        if (c == '<') ++angle;
        else if (c == '>' && angle > 0) --angle;
        else if (c == '(' && angle == 0) {
            std::string_view before = sig.substr(0, i);
            if (before.size() >= 8 && before.substr(before.size() - 8) == "operator" && i + 1 < sig.size() &&
                sig[i + 1] == ')') {
                ++i;  // skip the "()" of the operator's own name
                continue;
            }
            open = i;
            break;
        }
    }
    if (open == std::string_view::npos) return std::string(sig);
    // The name starts after the last space outside template brackets (return type, "static", ...).
    size_t start = 0;
    angle = 0;
    for (size_t i = 0; i < open; ++i) {
        char c = sig[i];
        if (c == '<') ++angle;
        else if (c == '>' && angle > 0) --angle;
        else if (c == ' ' && angle == 0) start = i + 1;
    }
    std::string name(sig.substr(start, open - start));
    while (!name.empty() && (name.front() == '*' || name.front() == '&')) name.erase(name.begin());
    return name + "()";
}

void FailAssertion(std::string_view prettyFunction, std::string_view message) {
    throw AssertionFailure(FunctionName(prettyFunction) + ": " + std::string(message));
}

}  // namespace Platform
