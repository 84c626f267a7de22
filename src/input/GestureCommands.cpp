/*
 * Turns a gesture command's text arguments into calls on the recogniser. Start picks the branch by
 * name, parses the arguments with Numbers, narrows the whole-number ones with Count, and passes
 * the gesture on only when its checks have succeeded, so a refused command injects nothing.
 * Finished is then polled until the injector and the recogniser are both idle.
 */
#include "input/GestureCommands.h"

#include <charconv>
#include <cmath>

#include "platform/Gesture.h"

namespace ArvoTools::Input::GestureCommands {

namespace {

// On failure out may hold the numbers parsed so far, so callers use it only after true.
bool Numbers(const std::vector<std::string>& args, size_t min, size_t max, std::vector<float>& out,
             std::string& error) {
    if (args.size() < min || args.size() > max) {
        error = min == max ? "expects " + std::to_string(min) + " arguments"
                           : "expects " + std::to_string(min) + " to " + std::to_string(max) + " arguments";
        return false;
    }
    out.clear();
    for (const std::string& a : args) {
        float v = 0;
        auto [end, ec] = std::from_chars(a.data(), a.data() + a.size(), v);
        // from_chars stops at the first character it can't use, so the end test refuses '12px'; it
        // also accepts 'inf' and 'nan', which isfinite turns away.
        if (ec != std::errc() || end != a.data() + a.size() || !std::isfinite(v)) {
            error = "'" + a + "' is not a number";
            return false;
        }
        out.push_back(v);
    }
    return true;
}

bool Count(float v, int lo, int hi, const char* what, int& out, std::string& error) {
    // With limits 1 and 3, 2 passes while 2.5 and 4 are refused. The range is tested before the
    // cast because converting a float too large for int is undefined.
    if (v != std::floor(v) || v < lo || v > hi) {
        error = std::string(what) + " must be a whole number from " + std::to_string(lo) + " to " + std::to_string(hi);
        return false;
    }
    out = static_cast<int>(v);
    return true;
}

}  // namespace

const std::vector<std::string>& Names() {
    static const std::vector<std::string> names = {"gesture-tap",   "gesture-long-press", "gesture-drag",
                                                   "gesture-pinch", "gesture-twist",      "gesture-scroll"};
    return names;
}

bool Start(const std::string& name, const std::vector<std::string>& args, Platform::GestureRecognizer& rec,
           std::string& error) {
    std::vector<float> n;
    auto& inj = rec.Injector();
    using Platform::Vector2;
    if (name == "gesture-tap") {
        if (!Numbers(args, 2, 2, n, error)) return false;
        inj.Tap({n[0], n[1]});
    } else if (name == "gesture-long-press") {
        if (!Numbers(args, 2, 3, n, error)) return false;
        if (n.size() == 3 && n[2] < 0) {
            error = "the time must not be negative";
            return false;
        }
        // -1 stands for a time that was not given, which is why a negative one is refused above.
        inj.LongPress({n[0], n[1]}, n.size() == 3 ? n[2] : -1.0);
    } else if (name == "gesture-drag") {
        if (!Numbers(args, 4, 6, n, error)) return false;
        int frames = 20, fingers = 1;
        if (n.size() > 4 && !Count(n[4], 1, 10000, "FRAMES", frames, error)) return false;
        if (n.size() > 5 && !Count(n[5], 1, 3, "FINGERS", fingers, error)) return false;
        inj.Drag({n[0], n[1]}, {n[2], n[3]}, frames, fingers);
    } else if (name == "gesture-pinch") {
        if (!Numbers(args, 4, 5, n, error)) return false;
        int frames = 20;
        if (n.size() > 4 && !Count(n[4], 1, 10000, "FRAMES", frames, error)) return false;
        if (n[2] <= 0 || n[3] <= 0) {
            error = "finger distances must be positive";
            return false;
        }
        inj.Pinch({n[0], n[1]}, n[2], n[3], frames);
    } else if (name == "gesture-twist") {
        if (!Numbers(args, 4, 5, n, error)) return false;
        int frames = 20;
        if (n.size() > 4 && !Count(n[4], 1, 10000, "FRAMES", frames, error)) return false;
        if (n[2] <= 0) {
            error = "the radius must be positive";
            return false;
        }
        inj.Twist({n[0], n[1]}, n[2], n[3], frames);
    } else if (name == "gesture-scroll") {
        if (!Numbers(args, 3, 3, n, error)) return false;
        // The wheel bypasses the injector: the pointer is moved to the point first, then the
        // notches are fed in there.
        rec.MouseMove({n[0], n[1]});
        rec.Scroll({n[0], n[1]}, n[2]);
    } else {
        error = "unknown gesture command '" + name + "'";
        return false;
    }
    return true;
}

bool Finished(const Platform::GestureRecognizer& rec) {
    // Scrolling does not go through the injector, so its Busy state alone could not tell when that
    // command is over.
    return !rec.Injector().Busy() && !rec.HasPendingInput() && rec.ActivePointers().empty();
}

}  // namespace ArvoTools::Input::GestureCommands
