#include "playfield/level_table.h"
#include "playfield/playfield.h"

namespace playfield {

void loadLevel(console::ConsoleDevice&, Playfield&, shell::GameProgress&, play::PlayState&) {}

}  // namespace playfield
