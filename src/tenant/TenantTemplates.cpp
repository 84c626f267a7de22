#include "tenant/TenantTemplates.h"

#include "platform/SceneObject.h"
#include "platform/Templates.h"
#include "tenant/TenantConfig.h"

namespace Velto {

void RegisterTenantTemplates() {
    auto& t = Platform::Templates::Instance();
    t.Register("TenantConfig", [](Platform::SceneObject& o) { o.AddComponent<Velto::UI::TenantConfig>(); });
}

}  // namespace Velto
