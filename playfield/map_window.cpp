#include "playfield/playfield.h"

namespace playfield {

void drawLevelWindow(console::ConsoleDevice& con, Playfield&, play::PlayState&) { con.clearScreen(); }
void scrollRight(console::ConsoleDevice&, Playfield&, play::PlayState&) {}
void scrollLeft(console::ConsoleDevice&, Playfield&, play::PlayState&) {}

}  // namespace playfield
