// Storing a script's commands in eight bytes each.
#include <algorithm>

#include "console/script/script.h"

namespace console {

Input repeatInput(const RepeatTiming& timing) {
  Input input;
  input.kind = Input::Kind::repeat;
  input.repeat = timing;
  return input;
}

namespace {

// Where the parts of a command sit in its eight bytes, above the kind's low byte.
constexpr int kValueShift = ScriptCommands::kValueShift;
constexpr int kPathLengthShift = 40;  // shot, dump: the offset in the pool below
constexpr std::uint64_t kPathOffsetMask = (std::uint64_t{1} << kPathLengthShift) - 1;
constexpr std::size_t kMaxPathBytes = 0xFFFF;

std::uint64_t packed(ScriptCommand::Kind kind, std::uint64_t value) {
  return static_cast<std::uint64_t>(kind) | value << kValueShift;
}

}  // namespace

void ScriptCommands::push_back(const ScriptCommand& command) {
  using Kind = ScriptCommand::Kind;
  std::uint64_t value = 0;
  switch (command.kind) {
    case Kind::wait: {
      std::int64_t us = std::clamp<std::int64_t>(command.waitUs, 0, kMaxStoredWaitUs);
      if (!packed_.empty() && kindOf(packed_.back()) == Kind::wait) {
        const auto before = static_cast<std::int64_t>(packed_.back() >> kValueShift);
        const std::int64_t added = std::min(us, kMaxStoredWaitUs - before);
        packed_.back() = packed(Kind::wait, static_cast<std::uint64_t>(before + added));
        us -= added;
      }
      // A wait of nothing does nothing.
      if (us == 0) return;
      value = static_cast<std::uint64_t>(us);
      break;
    }
    case Kind::input: {
      const Input& input = command.input;
      value = static_cast<std::uint64_t>(input.kind);
      if (input.kind == Input::Kind::speed) {
        value |= speeds_.size() << 8;
        speeds_.push_back(input.speed);
      } else if (input.kind == Input::Kind::repeat) {
        value |= static_cast<std::uint64_t>(input.repeat.delayMs) << 8 |
                 static_cast<std::uint64_t>(input.repeat.intervalMs) << 24;
      } else if (input.kind == Input::Kind::savedGame) {
        value |= savedGames_.size() << 8;
        savedGames_.push_back(input.savedGame ? *input.savedGame : SavedGameNote{});
      } else {
        const KeyDown& key = input.key;
        value |= static_cast<std::uint64_t>(key.key) << 8 |
                 static_cast<std::uint64_t>(static_cast<unsigned char>(key.character)) << 16 |
                 std::uint64_t{key.shift} << 24 | std::uint64_t{key.ctrl} << 25 |
                 std::uint64_t{key.alt} << 26;
      }
      break;
    }
    case Kind::answer:
      value = command.yes ? 1 : 0;
      break;
    case Kind::shot:
    case Kind::dump: {
      const std::string_view path = command.path.substr(0, kMaxPathBytes);
      value = paths_.size() | static_cast<std::uint64_t>(path.size()) << kPathLengthShift;
      paths_ += path;
      break;
    }
    case Kind::state:
      break;
  }
  packed_.push_back(packed(command.kind, value));
}

SavedGameNote* ScriptCommands::lastSavedGameNote() {
  if (packed_.empty() || kindOf(packed_.back()) != ScriptCommand::Kind::input) return nullptr;
  const std::uint64_t value = packed_.back() >> kValueShift;
  if (static_cast<Input::Kind>(value & 0xFF) != Input::Kind::savedGame) return nullptr;
  return &savedGames_[value >> 8];
}

ScriptCommand ScriptCommands::operator[](std::size_t i) const {
  using Kind = ScriptCommand::Kind;
  const std::uint64_t bits = packed_[i];
  const std::uint64_t value = bits >> kValueShift;
  ScriptCommand command;
  command.kind = kindOf(bits);
  switch (command.kind) {
    case Kind::wait:
      command.waitUs = static_cast<std::int64_t>(value);
      break;
    case Kind::input: {
      Input& input = command.input;
      input.kind = static_cast<Input::Kind>(value & 0xFF);
      if (input.kind == Input::Kind::speed) {
        input.speed = speeds_[value >> 8];
      } else if (input.kind == Input::Kind::repeat) {
        input.repeat.delayMs = static_cast<int>(value >> 8 & 0xFFFF);
        input.repeat.intervalMs = static_cast<int>(value >> 24 & 0xFFFF);
      } else if (input.kind == Input::Kind::savedGame) {
        input.savedGame = &savedGames_[value >> 8];
      } else {
        input.key.key = static_cast<Key>(value >> 8 & 0xFF);
        input.key.character = static_cast<char>(value >> 16 & 0xFF);
        input.key.shift = (value >> 24 & 1) != 0;
        input.key.ctrl = (value >> 25 & 1) != 0;
        input.key.alt = (value >> 26 & 1) != 0;
      }
      break;
    }
    case Kind::answer:
      command.yes = (value & 1) != 0;
      break;
    case Kind::shot:
    case Kind::dump:
      command.path =
          std::string_view(paths_).substr(value & kPathOffsetMask, value >> kPathLengthShift);
      break;
    case Kind::state:
      break;
  }
  return command;
}

}  // namespace console
