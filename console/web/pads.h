// What the page does for the game pads: console/web/pads.js, called from C++. The page calls
// back kerbo2_pad_connected and kerbo2_pad (app.cpp) while the game sleeps.
#pragma once

extern "C" {

// Follows the page's game pads: looks at them once a display frame while one is connected.
void kerbo2_page_pads();
}
