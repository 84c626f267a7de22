/*
 * Switches two wait displays on and off, an overlay with a text and a small indicator, and pulses
 * the dots of both. BuildLoader creates the objects, hands them to the component on the canvas and
 * leaves both displays inactive. The overlay is a plain switch, while the indicator follows
 * activeLoaders, the list of requesters that hold it. Update belongs to the canvas object, not to
 * the displays, and returns early while neither is visible.
 */
#include "ui/Loader.h"

#include <algorithm>
#include <cmath>

#include "platform/Engine.h"
#include "platform/SceneObject.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/UIBuild.h"

namespace Velto::UI {

using namespace Platform::UI;

void Loader::Show(const std::string& waitMessage) {
    if (waitTxt) waitTxt->text = waitMessage;
    _isShowing = true;
    if (window) window->SetActive(true);
}

void Loader::Hide() {
    _isShowing = false;
    if (window) window->SetActive(false);
}

void Loader::UpdateText(const std::string& waitMessage) {
    if (waitTxt) waitTxt->text = waitMessage;
}

// A requester is listed once however often it calls, so two shows with the same pointer need one
// hide.
void Loader::ShowBackgroundLoader(const void* p_reference) {
    if (std::find(activeLoaders.begin(), activeLoaders.end(), p_reference) == activeLoaders.end())
        activeLoaders.push_back(p_reference);
    if (backgroundLoader && !backgroundLoader->ActiveSelf()) backgroundLoader->SetActive(true);
}

// With A and B listed, hiding A leaves the indicator up and hiding B takes it down. A pointer that
// is not listed removes nothing.
void Loader::HideBackgroundLoader(const void* p_reference) {
    auto it = std::find(activeLoaders.begin(), activeLoaders.end(), p_reference);
    if (it != activeLoaders.end()) activeLoaders.erase(it);
    if (activeLoaders.empty() && backgroundLoader) backgroundLoader->SetActive(false);
}

void Loader::Update() {
    // Three dots that pulse one after another, in the overlay and in the indicator: while either
    // shows, every frame changes and the loop must not rest.
    const bool shown = (window && window->ActiveInHierarchy()) || (backgroundLoader && backgroundLoader->ActiveInHierarchy());
    if (!shown) return;
    Object().GetEngine().KeepAwake();
    double t = Object().GetEngine().Time();
    for (size_t i = 0; i < dots_.size(); ++i) {
        // Each dot runs 0.7 rad (about 0.23 s) behind the one before, in a pulse of about 2.1 s. i
        // % 3 restarts the lag for the indicator, whose dots follow the overlay's three in dots_.
        double phase = t * 3.0 - static_cast<double>(i % 3) * 0.7;
        // The sine is mapped to 0..1 and then to an alpha of 0.35..1, so a dot dims but does not
        // vanish; a sine of 0 gives 0.675.
        float a = 0.35f + 0.65f * static_cast<float>(0.5 + 0.5 * std::sin(phase));
        if (auto* img = dots_[i]->GetComponent<Image>()) img->color.a = a;
    }
}

Loader& BuildLoader(Platform::Engine& engine) {
    Platform::SceneObject& canvas = Build::CanvasRoot(engine, "LoaderCanvas", 90);
    Loader& loader = canvas.AddComponent<Loader>();

    Image& overlay = Build::Panel(canvas, "LoaderWindow", {0.5f, 0.5f}, {0, 0}, {0, 0}, {0.96f, 0.97f, 0.98f, 0.72f}, 0);
    overlay.Rect()->Stretch();
    // A low pill with pulsing dots and the text, so that a message shown during a wait does
    // not hide it.
    Image& card = Build::Panel(overlay.Object(), "LoaderCard", {0.5f, 0}, {0, 60}, {520, 130}, Style::Surface, 65);
    for (int i = 0; i < 3; ++i) {
        Image& dot = Build::Panel(card.Object(), "Dot", {0, 0.5f}, {60.0f + 48.0f * static_cast<float>(i), 0},
                                  {30, 30}, Style::Primary, 15);
        // The centre pivot makes the positions 60, 108 and 156 the middles of the dots.
        dot.Rect()->pivot = {0.5f, 0.5f};
        loader.dots_.push_back(&dot.Object());
    }
    Text& txt = Build::Label(card.Object(), "WaitText", "laden...", 42, TextAnchor::MiddleLeft, Style::Ink);
    txt.Rect()->Stretch(200, 0, 32, 0);
    txt.bestFit = true;
    txt.resizeTextMinSize = 20;
    loader.window = &overlay.Object();
    loader.waitTxt = &txt;

    Image& pill = Build::Panel(canvas, "BackgroundLoader", {1, 0}, {-40, 40}, {200, 80}, Style::Dark, 40);
    pill.raycastTarget = false;
    for (int i = 0; i < 3; ++i) {
        Image& dot = Build::Panel(pill.Object(), "Dot", {0.5f, 0.5f}, {-50.0f + 50.0f * static_cast<float>(i), 0},
                                  {26, 26}, Style::Surface, 13);
        dot.raycastTarget = false;
        loader.dots_.push_back(&dot.Object());
    }
    loader.backgroundLoader = &pill.Object();
    overlay.Object().SetActive(false);
    pill.Object().SetActive(false);
    return loader;
}

}  // namespace Velto::UI
