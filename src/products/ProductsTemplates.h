#pragma once

namespace Velto {

// The room object ("SubArea", replacing the room floor's stand-in), the product controller
// ("ProductController"), the product carousel ("ProductCarousel") and the unpacking box
// ("NullBox"). Call after RegisterRoomTemplates.
void RegisterProductsTemplates();

}  // namespace Velto
