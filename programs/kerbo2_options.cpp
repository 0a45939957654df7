#include "programs/kerbo2_options.h"

#include <getopt.h>

#include "console/files/line_file.h"

namespace programs {

namespace {

// getopt_long's values of the options that have no short form.
enum : int { kRecord = 256, kReplay, kTrace };

const char* longName(int value) {
  switch (value) {
    case kRecord:
      return "--record";
    case kReplay:
      return "--replay";
    case kTrace:
      return "--trace";
    case 'h':
      return "--help";
    case 'V':
      return "--version";
    default:
      return nullptr;
  }
}

// The option as written on the command line, without an "=VALUE".
std::string writtenOption(const char* argument) {
  const std::string text = argument ? argument : "";
  return text.substr(0, text.find('='));
}

}  // namespace

bool parseProgramOptions(int argc, char** argv, ProgramOptions& options, std::string& error) {
  static const option kOptions[] = {
      {"record", required_argument, nullptr, kRecord},
      {"replay", required_argument, nullptr, kReplay},
      {"trace", required_argument, nullptr, kTrace},
      {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, 'V'},
      {nullptr, 0, nullptr, 0},
  };
  // Our own messages instead of getopt's; optind 0 starts a fresh scan.
  opterr = 0;
  optind = 0;
  for (;;) {
    const int c = getopt_long(argc, argv, ":hV", kOptions, nullptr);
    if (c == -1) break;
    switch (c) {
      case kRecord:
      case kReplay:
      case kTrace:
        if (!optarg[0]) {
          error = std::string("option ") + longName(c) + " needs a file name";
          return false;
        }
        (c == kRecord   ? options.recordPath
         : c == kReplay ? options.replayPath
                        : options.tracePath) = optarg;
        break;
      case 'h':
        options.help = true;
        break;
      case 'V':
        options.version = true;
        break;
      case ':':
        error = std::string("option ") + longName(optopt) + " needs a file name";
        return false;
      default:
        if (longName(optopt)) {
          // A known option given a value it does not take ("--help=1").
          error = std::string("option ") + longName(optopt) + " takes no value";
        } else if (optopt) {
          error = "unknown option -" +
                  console::printableText(std::string(1, static_cast<char>(optopt)));
        } else {
          error = "unknown option " + console::printableText(writtenOption(argv[optind - 1]));
        }
        return false;
    }
  }
  if (optind < argc) {
    error = "unexpected argument '" + console::printableText(argv[optind]) + "'";
    return false;
  }
  if (!options.recordPath.empty() && !options.replayPath.empty()) {
    error = "--record and --replay cannot be used together";
    return false;
  }
  return true;
}

const char* programHelpText() {
  return "Usage: kerbo2 [OPTION]...\n"
         "KERBO 2, a keyboard platform game of twelve levels, in a window.\n"
         "\n"
         "Options:\n"
         "  --record FILE   write the session's keys as a kerbo2-headless script\n"
         "  --replay FILE   watch a kerbo2-headless script, or the run of a link FILE\n"
         "                  holds, in the window's replay viewer (keys below); the\n"
         "                  player's keys do not reach the game\n"
         "  --trace FILE    write the session's trace as kerbo2-headless --trace does\n"
         "  -h, --help      show this help and exit\n"
         "  -V, --version   show the version and exit\n"
         "\n"
         "Keys of the game:\n"
         "  title menu      Up and Down arrows choose, Enter takes the choice\n"
         "  level banner    Space starts the level\n"
         "  play            Right and Left arrows walk, Space jumps (SET KEYS changes\n"
         "                  these three until the game ends), S saves the game,\n"
         "                  Esc gives the game up and goes back to the title menu\n"
         "  any time        Pause or Scroll Lock pauses the game until the next key;\n"
         "                  so does leaving the window\n"
         "  A held key repeats after 0.25 s, ten times a second for three steps, then\n"
         "  faster the longer it is held, up to 30 times a second, whatever the\n"
         "  desktop's own setting; keys held together all repeat.\n"
         "\n"
         "Game pad (standard layout; plugged in or pulled out at any time):\n"
         "  d-pad, left stick   walk with the keys SET KEYS chose; Up and Down in menus\n"
         "  A (south)           jump with the key SET KEYS chose; Yes in an error report\n"
         "  B (east)            Esc; No in an error report\n"
         "  X (west)            Space (starts a level)\n"
         "  Start               Enter\n"
         "  Back (Select)       Pause\n"
         "  Its buttons repeat when held and are recorded as keys.\n"
         "\n"
         "Replay viewer (a timeline shows over the picture while the pointer moves\n"
         "or after a key below; a click or a drag on it goes to that moment):\n"
         "  Space, K, Enter, Pause   pause and go on\n"
         "  , / .                    a frame back / on\n"
         "  Left / Right             5 seconds back / on\n"
         "  Up, PgUp / Down, PgDn    previous / next mark (level start, life lost,\n"
         "                           save, level end, game over)\n"
         "  Home / End               the start / the end\n"
         "  - / +                    slower / faster (0.25x ... 16x; Ctrl+F11 / F12 too)\n"
         "  Esc                      leave the replay for a fresh game\n"
         "\n"
         "Window shortcuts:\n"
         "  Alt+Enter            full screen on/off\n"
         "  Ctrl+F9 / Ctrl+F10   zoom out / in (whole factors, up to what fits the screen)\n"
         "  Ctrl+F11 / Ctrl+F12  play speed down / up (0.25x ... 4x)\n"
         "  Ctrl+F6 / Ctrl+F7    volume down / up (steps of 10%)\n"
         "  Ctrl+F8              sound off/on\n"
         "  Alt+F4, Ctrl+Break   close (Ctrl+Scroll Lock on keyboards without Break)\n"
         "\n"
         "Files:\n"
         "  $XDG_DATA_HOME/kerbo2/SAVED.BAS\n"
         "      the saved game (default ~/.local/share/kerbo2/SAVED.BAS)\n"
         "  $XDG_CONFIG_HOME/kerbo2/settings.conf\n"
         "      zoom, full screen, speed, volume and mute, restored at the next start\n"
         "      (default ~/.config/kerbo2/settings.conf)\n";
}

const char* programVersionText() { return "kerbo2 " KERBO2_VERSION "\n"; }

}  // namespace programs
