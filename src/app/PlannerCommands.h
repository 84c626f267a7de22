#pragma once
// Script commands of the planner's room (app/Script.h):
//
//   planner-tap-product NAME|ID   tap the product where a finger would: the middle of its box's
//                                 front, through the gesture recogniser (the input handler hands
//                                 the tap to the product under it, which opens its menu)
//   tap-product-dot NAME|ID       tap where the resident's marker of the product stands (its front
//                                 centre), which opens the product's choices
//   planner-show-camera           log where the main camera stands and looks
namespace Velto {

void RegisterPlannerCommands();

}  // namespace Velto
