/*
 * Holds the VR and gyroscope switches as state shared by the whole program, and reads the pointer
 * axes afresh from the current gesture recogniser. A switch goes on only once its device is there,
 * so SetAvailable or SetSource has to come before SetOn or SetEnabled. Without a recogniser the
 * axes read as zero, false or empty.
 */
#include "input/DeviceSensors.h"

#include <vector>

#include "platform/Gesture.h"
#include "platform/Log.h"

namespace ArvoTools::Control {

namespace {
bool g_vrAvailable = false;
bool g_vrOn = false;
bool g_gyroOn = false;
bool g_gyroWarned = false;
std::function<Platform::Vector3()> g_gyroSource;
}  // namespace

bool VRMode::IsAvailable() { return g_vrAvailable; }
bool VRMode::IsOn() { return g_vrAvailable && g_vrOn; }
void VRMode::SetAvailable(bool available) {
    g_vrAvailable = available;
    // Losing the device also clears the switch, so a view that becomes available again starts off
    // instead of resuming.
    if (!available) g_vrOn = false;
}
void VRMode::SetOn(bool on) {
    if (on && !g_vrAvailable) {
        Platform::Log::Info("[VRMode] not available");
        return;
    }
    g_vrOn = on;
}

bool Gyroscope::IsAvailable() { return static_cast<bool>(g_gyroSource); }
bool Gyroscope::IsEnabled() { return g_gyroOn && IsAvailable(); }
void Gyroscope::SetEnabled(bool on) {
    if (on && !IsAvailable()) {
        if (!g_gyroWarned) Platform::Log::Info("[Gyroscope] not available");
        // Set once and kept, so later failed attempts stay silent even after a source has come and
        // gone.
        g_gyroWarned = true;
        return;
    }
    g_gyroOn = on;
}
// The source is called only while enabled, since calling an empty std::function throws.
Platform::Vector3 Gyroscope::RotationRate() { return IsEnabled() ? g_gyroSource() : Platform::Vector3(0.0f); }
void Gyroscope::SetSource(std::function<Platform::Vector3()> source) {
    g_gyroSource = std::move(source);
    if (!g_gyroSource) g_gyroOn = false;
}

float InputAxes::MouseX() {
    auto* r = Platform::GestureRecognizer::Current();
    // A frame delta of 30 pixels reads as 3.
    return r ? r->FramePointerDelta().x * kPixelsToAxis : 0.0f;
}
float InputAxes::MouseY() {
    auto* r = Platform::GestureRecognizer::Current();
    return r ? r->FramePointerDelta().y * kPixelsToAxis : 0.0f;
}
float InputAxes::MouseScrollWheel() {
    auto* r = Platform::GestureRecognizer::Current();
    return r ? r->FrameScroll() * kPixelsToAxis : 0.0f;
}
bool InputAxes::PrimaryHeld() {
    auto* r = Platform::GestureRecognizer::Current();
    return r && r->PrimaryHeld();
}
bool InputAxes::PrimaryWentDown() {
    auto* r = Platform::GestureRecognizer::Current();
    return r && r->PrimaryWentDown();
}
int InputAxes::TouchCount() {
    auto* r = Platform::GestureRecognizer::Current();
    return r ? static_cast<int>(r->ActivePointers().size()) : 0;
}
std::vector<Platform::Vector2> InputAxes::TouchPositions() {
    std::vector<Platform::Vector2> out;
    if (auto* r = Platform::GestureRecognizer::Current())
        for (const auto& p : r->ActivePointers()) out.push_back(p.position);
    return out;
}

}  // namespace ArvoTools::Control
