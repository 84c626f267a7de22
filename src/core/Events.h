#pragma once
// Every application event. Events carry their payload in public fields, are
// made by their raiser, raised once and not kept. Each class is registered
// under its full name (Events.cpp) so that stored data can name it.
#include <string>

#include "core/GlobalEventsManager.h"
#include "platform/Math.h"
#include "platform/Object.h"

namespace Velto {
class Product;
namespace Data {
class VariationGroup;
}
}  // namespace Velto

// Sound effect categories.
enum class SoundCategory { product_unpack = 0, product_appear = 1, ui_radial_appear = 2, ui_radial_click = 3, ui_click = 4, ui_swipe = 5 };

namespace ArvoTools::GlobalEvents {

class AppStartedEvent : public GlobalEvent {};
class AppStoppedEvent : public GlobalEvent {};
class FlowStateChangedEvent : public GlobalEvent {
public:
    explicit FlowStateChangedEvent(std::string state) : FlowState(std::move(state)) {}
    std::string FlowState;
};

}  // namespace ArvoTools::GlobalEvents

namespace ArvoTools {
class UnsavedChangesEvent : public GlobalEvents::GlobalEvent {
public:
    UnsavedChangesEvent(bool hasUnsavedChanges, int count) : HasUnsavedChanges(hasUnsavedChanges), Count(count) {}
    bool HasUnsavedChanges;
    int Count;
};
}  // namespace ArvoTools

#define TRALVO_EMPTY_EVENT(Name) \
    class Name : public ArvoTools::GlobalEvents::GlobalEvent {}

TRALVO_EMPTY_EVENT(CameraMovedEvent);
TRALVO_EMPTY_EVENT(ConfigurationLoadedEvent);
class EnterVariationMenuEvent : public ArvoTools::GlobalEvents::GlobalEvent {
public:
    // The product whose variations the planner edits; empty once it is gone, so a listener
    // that keeps it can never reach a destroyed product (raisers pass product.MakeRef<Product>()).
    Platform::Ref<Velto::Product> Product;
};
TRALVO_EMPTY_EVENT(EnterVresEditEvent);
class EnviromentChangedEvent : public ArvoTools::GlobalEvents::GlobalEvent {
public:
    std::string enviromentName;
};
TRALVO_EMPTY_EVENT(ExitVariationMenuEvent);
class ProductPlacementFilterEvent : public ArvoTools::GlobalEvents::GlobalEvent {
public:
    std::string ProductCategory;
    bool Exclude = false;
};
TRALVO_EMPTY_EVENT(ProductSelectedEvent);
TRALVO_EMPTY_EVENT(RequestFreezeCameraEvent);
TRALVO_EMPTY_EVENT(RequestUnfreezeCameraEvent);
TRALVO_EMPTY_EVENT(RequestResetCameraEvent);
TRALVO_EMPTY_EVENT(RequestHideProductFilterEvent);
TRALVO_EMPTY_EVENT(RequestShowProductFilterEvent);
class SaveMenuChangedEvent : public ArvoTools::GlobalEvents::GlobalEvent {
public:
    bool IsActive = false;
};
class SubAreaBuildEvent : public ArvoTools::GlobalEvents::GlobalEvent {
public:
    explicit SubAreaBuildEvent(Platform::Vector3 size) : SizeInSceneUnits(size) {}
    Platform::Vector3 SizeInSceneUnits;
};
TRALVO_EMPTY_EVENT(TenantAreaSelectedEvent);
TRALVO_EMPTY_EVENT(TenantLocationDataReceivedEvent);
class VariationChangedEvent : public ArvoTools::GlobalEvents::GlobalEvent {
public:
    const Velto::Data::VariationGroup* VariationGroup = nullptr;
    std::string VariationName;
    // Text form of the asking product's unique id: product id, "#", position.
    std::string IdOfProductCalled;
};
class VariationEnabledChangedEvent : public ArvoTools::GlobalEvents::GlobalEvent {
public:
    std::string VariationName;
    bool IsEnabled = false;
};
TRALVO_EMPTY_EVENT(PreviewProductEvent);
TRALVO_EMPTY_EVENT(ExitPreviewProductEvent);
TRALVO_EMPTY_EVENT(FinishedEditingEvent);
// A planner asks for the product editor (its selection of test products).
TRALVO_EMPTY_EVENT(OpenProductEditorEvent);

namespace Velto {
TRALVO_EMPTY_EVENT(BlueprintSelectedEvent);
TRALVO_EMPTY_EVENT(LogInFailedEvent);
TRALVO_EMPTY_EVENT(LogOutEvent);
TRALVO_EMPTY_EVENT(PlannerLoggedInEvent);
TRALVO_EMPTY_EVENT(TenantLoggedInEvent);
class PlayUIAudioEvent : public ArvoTools::GlobalEvents::GlobalEvent {
public:
    SoundCategory Category = SoundCategory::product_unpack;
};
TRALVO_EMPTY_EVENT(QuestionAnsweredEvent);
TRALVO_EMPTY_EVENT(RequestHideProductMenuEvent);
class ScreenshotEvent : public ArvoTools::GlobalEvents::GlobalEvent {
public:
    bool takingScreenshots = false;
};
class TotalPriceChangedEvent : public ArvoTools::GlobalEvents::GlobalEvent {
public:
    float TotalPrice = 0;
};
TRALVO_EMPTY_EVENT(SubAreaSelectedEvent);
}  // namespace Velto

namespace ArvoTools::GlobalEvents {
// Registers every event class above with the class registry; idempotent.
// Called by the app at start and by anything that resolves events by name.
void RegisterApplicationEvents();
}  // namespace ArvoTools::GlobalEvents
