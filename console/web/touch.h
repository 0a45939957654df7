// What the page's touch controls do for the game: functions of console/web/touch.js.
#pragma once

extern "C" {

// Sets up the touch controls: shown from the first touch (or at once on a touch screen),
// each finger's press and release on a button sent to kerbo2_touch; and the picture's place
// beside or above them.
void kerbo2_touch_start();
}
