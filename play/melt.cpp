#include "play/play.h"

namespace play {

void meltScreen(console::ConsoleDevice&, console::SpriteBlock&) {}

}  // namespace play
