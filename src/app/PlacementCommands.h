#pragma once
// Script commands that move products in the room as a planner's finger does (app/Script.h):
//
//   wait-products [TIMEOUT]              until the room's design products are in place (default 20 s)
//   product-pick NAME|ID                 pick a product up (drag mode) by its object name, record
//                                        name or record id ("NAME#2": the second that matches); it
//                                        is the held product from then on
//   product-drag-to X Y Z [FRAMES]       move the held product's pointer to the room point (metres)
//                                        over FRAMES frames (default 20): each frame a ray from the
//                                        main camera towards the point (from the room's middle when
//                                        the camera cannot see it), its nearest hit handed to the
//                                        product as the input handler hands a finger's
//   product-drop                         end the drag: put down, or sent back when invalid
//   product-size-x NAME|ID "TEXT"        the width dialog's answer in millimetres, as typed
//   product-show NAME|ID                 log the product's pose, scale and validity
//   expect-product NAME|ID X Y Z [TOL]   fail unless the product stands there (default 0.02 m)
//   expect-product-valid NAME|ID yes|no  fail unless its pose is (or is not) valid
//   expect-product-placed NAME|ID yes|no fail unless it is (or is not) out of drag mode and placed
//   expect-product-scale NAME|ID SX SY SZ [TOL]
//
// The product's pointer starts at the back of the product (where the finger holds it).
namespace Velto {

void RegisterPlacementCommands();

}  // namespace Velto
