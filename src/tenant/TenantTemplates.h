#pragma once

namespace Velto {

// The resident's configuration screen ("TenantConfig"). Call after RegisterProductsTemplates.
void RegisterTenantTemplates();

}  // namespace Velto
