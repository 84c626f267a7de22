#pragma once
// Script commands for journeys that a person drives from outside the app (a window test
// sending real mouse and keyboard events) and for runs that picture the app at several sizes:
//
//   locate NAME                   log where the visible widget NAME is on screen
//   locate-text "TEXT"            the same for the widget showing TEXT
//   wait-name NAME [TIMEOUT]      until a widget named NAME is on screen (default 10 s)
//   tap-if-shown "TEXT" [TIMEOUT [PICTURE]]
//                                 tap TEXT if it shows within TIMEOUT (default 3 s), first
//                                 saving PICTURE of it; else go on
//   resize W H                    resize the window (or the headless frame) to W x H pixels
//
// A located widget is logged as "[locate] WHAT X Y W H": its centre and size in pixels of
// the drawable with the origin at the top-left corner, the way a window system counts, so a
// driver outside the app can point at it. A widget that is not on screen fails the script.
namespace Velto {

void RegisterJourneyCommands();

}  // namespace Velto
