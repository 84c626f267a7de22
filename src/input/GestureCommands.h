#pragma once
// Gestures for scripted runs, independent of the script runner that reads them: a command names
// a gesture at screen points (pixels, bottom-left origin); Start queues it on the recogniser's
// injector, and the command is over once Finished says the injected pointers have all been
// released and reported. The runner calls Start on a command's first frame and Finished on every
// frame after it.
//
//   gesture-tap X Y
//   gesture-long-press X Y [SECONDS]          held for SECONDS (default: the long-press time)
//   gesture-drag X1 Y1 X2 Y2 [FRAMES] [FINGERS]   default 20 frames, 1 finger
//   gesture-pinch X Y FROM TO [FRAMES]        two fingers FROM px apart to TO px (spread: TO > FROM)
//   gesture-twist X Y RADIUS DEGREES [FRAMES] two fingers turned counter-clockwise by DEGREES
//   gesture-scroll X Y NOTCHES                the mouse wheel (positive zooms in)
#include <string>
#include <vector>

namespace Platform {
class GestureRecognizer;
}

namespace ArvoTools::Input::GestureCommands {

const std::vector<std::string>& Names();
// Queues the gesture; false with the reason in `error` for an unknown name or bad arguments.
bool Start(const std::string& name, const std::vector<std::string>& args, Platform::GestureRecognizer& recognizer,
           std::string& error);
bool Finished(const Platform::GestureRecognizer& recognizer);

}  // namespace ArvoTools::Input::GestureCommands
