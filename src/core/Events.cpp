/*
 * Enters the event classes into the class registry under dotted text names, so that text such as
 * the "event" of a flow rule can be resolved to a class. RegisterApplicationEvents runs its list
 * once, and Reg passes each row to the registry.
 */
#include "core/Events.h"

namespace ArvoTools::GlobalEvents {
namespace {
constexpr const char* kGlobalEvent = "ArvoTools.GlobalEvents.GlobalEvent";
constexpr const char* kInputEvent = "ArvoTools.Input.InputEvent";

// Nothing ties the class T to the text, so a row whose two halves disagree still compiles. A new
// event needs its class in Events.h and a row below.
template <class T>
void Reg(const char* fullName, const char* base = kGlobalEvent) {
    Platform::ClassRegistry::Instance().Register<T, void>(fullName, base);
}
}  // namespace

void RegisterApplicationEvents() {
    // Later calls return here, so callers need not know whether another has registered the events
    // already.
    static bool done = false;
    if (done) return;
    done = true;
    // The two base classes hang directly under the registry's root; the rows after them take
    // kGlobalEvent as their base by default.
    Reg<GlobalEvent>(kGlobalEvent, Platform::ClassRegistry::kRootName);
    Reg<ArvoTools::Input::InputEvent>(kInputEvent, Platform::ClassRegistry::kRootName);
    Reg<AppStartedEvent>("ArvoTools.GlobalEvents.AppStartedEvent");
    Reg<AppStoppedEvent>("ArvoTools.GlobalEvents.AppStoppedEvent");
    Reg<FlowStateChangedEvent>("ArvoTools.GlobalEvents.FlowStateChangedEvent");
    Reg<ArvoTools::UnsavedChangesEvent>("ArvoTools.UnsavedChangesEvent");
    // Names without a prefix belong to classes in the global namespace.
    Reg<CameraMovedEvent>("CameraMovedEvent");
    Reg<ConfigurationLoadedEvent>("ConfigurationLoadedEvent");
    Reg<EnterVariationMenuEvent>("EnterVariationMenuEvent");
    Reg<EnterVresEditEvent>("EnterVresEditEvent");
    // Stored data must use this exact spelling, since the text is the key.
    Reg<EnviromentChangedEvent>("EnviromentChangedEvent");
    Reg<ExitVariationMenuEvent>("ExitVariationMenuEvent");
    Reg<ProductPlacementFilterEvent>("ProductPlacementFilterEvent");
    Reg<ProductSelectedEvent>("ProductSelectedEvent");
    Reg<RequestFreezeCameraEvent>("RequestFreezeCameraEvent");
    Reg<RequestUnfreezeCameraEvent>("RequestUnfreezeCameraEvent");
    Reg<RequestResetCameraEvent>("RequestResetCameraEvent");
    Reg<RequestHideProductFilterEvent>("RequestHideProductFilterEvent");
    Reg<RequestShowProductFilterEvent>("RequestShowProductFilterEvent");
    Reg<SaveMenuChangedEvent>("SaveMenuChangedEvent");
    Reg<SubAreaBuildEvent>("SubAreaBuildEvent");
    Reg<TenantAreaSelectedEvent>("TenantAreaSelectedEvent");
    Reg<TenantLocationDataReceivedEvent>("TenantLocationDataReceivedEvent");
    Reg<VariationChangedEvent>("VariationChangedEvent");
    Reg<VariationEnabledChangedEvent>("VariationEnabledChangedEvent");
    Reg<PreviewProductEvent>("PreviewProductEvent");
    Reg<ExitPreviewProductEvent>("ExitPreviewProductEvent");
    Reg<FinishedEditingEvent>("FinishedEditingEvent");
    Reg<OpenProductEditorEvent>("OpenProductEditorEvent");
    // Velto:: in the class becomes "Velto." in the text; flow files need the prefix too.
    Reg<Velto::BlueprintSelectedEvent>("Velto.BlueprintSelectedEvent");
    Reg<Velto::LogInFailedEvent>("Velto.LogInFailedEvent");
    Reg<Velto::LogOutEvent>("Velto.LogOutEvent");
    Reg<Velto::PlannerLoggedInEvent>("Velto.PlannerLoggedInEvent");
    Reg<Velto::TenantLoggedInEvent>("Velto.TenantLoggedInEvent");
    Reg<Velto::PlayUIAudioEvent>("Velto.PlayUIAudioEvent");
    Reg<Velto::QuestionAnsweredEvent>("Velto.QuestionAnsweredEvent");
    Reg<Velto::RequestHideProductMenuEvent>("Velto.RequestHideProductMenuEvent");
    Reg<Velto::ScreenshotEvent>("Velto.ScreenshotEvent");
    Reg<Velto::TotalPriceChangedEvent>("Velto.TotalPriceChangedEvent");
    Reg<Velto::SubAreaSelectedEvent>("Velto.SubAreaSelectedEvent");
}

}  // namespace ArvoTools::GlobalEvents
