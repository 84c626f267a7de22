#include "session/AppComponent.h"

#include "catalogue/ProductCatalogue.h"

namespace Velto {

void AppComponent::Start() {
    // Kept so the catalogue always has a listener to raise its ready notification to.
    readyHandler_ = ProductCatalogue::Instance().Ready.Add([] {});
}

void AppComponent::OnDestroy() {
    readyHandler_.Disconnect();
}

void AppComponent::EnableDisableRotateAround() {
    if (Platform::Component* component = rotateAround.Get()) component->SetEnabled(!component->Enabled());
}

}  // namespace Velto
