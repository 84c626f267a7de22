#pragma once
// The planner floor's templates:
//   "PlannerAreaSelection"     the choice of dwelling and room after login
//   "PlannerProductPlacement"  the room screen: builds the room, the toolbar, the product filter,
//                              the variation list, the product menu and the close-up
namespace Velto {
void RegisterPlannerTemplates();
}
