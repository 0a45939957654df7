// The packed form of a script and the text of a link. A recording is mostly waits with
// microseconds and key lines, each key followed by `state`: those take a byte each in a stream
// of operations, with the wait's milliseconds in a stream of their own and its microseconds in
// ten bits each in a third, so that deflate finds the operations' repeats and the digits cost
// little more than what they say. Every other line is kept as it is. Everything here belongs
// to version 1 of the link and never changes: a new form is a new version.
#include "console/script/link.h"

#include <algorithm>
#include <array>
#include <optional>

#include "console/files/line_file.h"

namespace console {

namespace {

// The packed form's first byte.
constexpr unsigned kUnterminated = 1;  // the text's last line has no line end
constexpr unsigned kRaw = 2;           // the text follows as it is

// The operations, one byte each: a line kept as it is, a wait alone, a line of kFixedLines,
// or a key line (with the wait before it and the `state` after it).
constexpr unsigned kLiteral = 0;
constexpr unsigned kWaitExact = 1;  // `wait 523.417`
constexpr unsigned kWaitWhole = 2;  // `wait 300`
constexpr unsigned kFixedFirst = 3;
constexpr unsigned kInputFirst = 16;
// A key line's operation is kInputFirst + (wait form * 5 + kind) * kNameSlots + name, the wait
// form 0 for none, 1 or 2 for kWaitExact or kWaitWhole.
constexpr unsigned kNameSlots = 16;
constexpr unsigned kInputKinds = 5;

// The lines a recording or a script often holds whole.
constexpr std::string_view kFixedLines[] = {
    "state",
    "close",
    "answer yes",
    "answer no",
    "saved-game none",
    "saved-game read-failed",
    "speed 1",
    "repeat 250 33",
    "start-time 12:00:00",
    "",
    "# the session ended here",
    "# kerbo2 recording: replay with kerbo2-headless FILE or kerbo2 --replay FILE",
};
static_assert(kFixedFirst + std::size(kFixedLines) <= kInputFirst);

// The key names that need no spelling out; a link names up to kNameSlots in all, the others
// in order of their first use.
constexpr std::string_view kFixedNames[] = {"space", "left",  "right", "up",
                                            "down",  "enter", "esc",   "pause"};
constexpr std::size_t kLongestName = 64;

// A key line's verb, and whether a `state` line follows it.
struct InputKind {
  std::string_view verb;
  bool state;
};
constexpr InputKind kInputKindTable[kInputKinds] = {
    {"key", true}, {"press", true}, {"release", false}, {"key", false}, {"press", false}};
static_assert(kInputFirst + 3 * kInputKinds * kNameSlots == 256);

// The last wait of a day: the most a script's wait may be.
constexpr std::int64_t kMaxWaitMs = kMaxWaitUs / 1000;
// Milliseconds take one byte below 128, two below kLongWaitMs, and a varint after a marker
// byte beyond that.
constexpr std::int64_t kLongWaitMs = 128 + (64 << 8);

void putVarint(std::string& out, std::uint64_t value) {
  for (; value >= 0x80; value >>= 7) out += static_cast<char>((value & 0x7F) | 0x80);
  out += static_cast<char>(value);
}

void putMs(std::string& out, std::int64_t ms) {
  if (ms < 128) {
    out += static_cast<char>(ms);
  } else if (ms < kLongWaitMs) {
    out += static_cast<char>(0x80 | (ms - 128) >> 8);
    out += static_cast<char>((ms - 128) & 0xFF);
  } else {
    out += static_cast<char>(0xC0);
    putVarint(out, static_cast<std::uint64_t>(ms - kLongWaitMs));
  }
}

// A whole number of up to `most` digits without leading zeros, as the recorder writes it.
bool plainNumber(std::string_view digits, std::size_t most, std::int64_t& value) {
  if (digits.empty() || digits.size() > most || (digits[0] == '0' && digits.size() > 1))
    return false;
  value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return true;
}

struct Wait {
  unsigned op = kWaitExact;
  std::int64_t ms = 0;
  int micros = 0;
};

// A wait as a recording writes it ("wait 523.417") or in whole milliseconds ("wait 300").
std::optional<Wait> waitOf(std::string_view line) {
  constexpr std::string_view kVerb = "wait ";
  if (line.substr(0, kVerb.size()) != kVerb) return std::nullopt;
  line.remove_prefix(kVerb.size());
  Wait wait;
  const std::size_t dot = line.find('.');
  if (dot == std::string_view::npos) {
    wait.op = kWaitWhole;
  } else {
    // Three digits after the point, leading zeros among them.
    const std::string_view micros = line.substr(dot + 1);
    if (micros.size() != 3) return std::nullopt;
    for (const char c : micros) {
      if (c < '0' || c > '9') return std::nullopt;
      wait.micros = wait.micros * 10 + (c - '0');
    }
  }
  if (!plainNumber(line.substr(0, dot), 8, wait.ms)) return std::nullopt;
  if (wait.ms * 1000 + wait.micros > kMaxWaitUs) return std::nullopt;
  return wait;
}

// The names a link's key lines use: the fixed ones, then its own.
struct Names {
  std::array<std::string_view, kNameSlots> slots{};
  std::size_t count = 0;
  Names() {
    for (const std::string_view name : kFixedNames) slots[count++] = name;
  }
  static constexpr std::size_t fixed() { return std::size(kFixedNames); }
  // The slot of `name`, taking a free one for a new name; nothing when they are all taken.
  std::optional<unsigned> slotOf(std::string_view name) {
    for (std::size_t i = 0; i < count; ++i) {
      if (slots[i] == name) return static_cast<unsigned>(i);
    }
    if (count == kNameSlots) return std::nullopt;
    slots[count] = name;
    return static_cast<unsigned>(count++);
  }
};

struct KeyLine {
  unsigned kind = 0;
  unsigned name = 0;
  std::size_t lines = 1;  // the lines it takes, its `state` line among them
};

// A key line with one name, and whether the line after it is its `state`.
std::optional<KeyLine> inputOf(std::string_view line, std::optional<std::string_view> next,
                               Names& names) {
  for (unsigned kind = 0; kind < kInputKinds; ++kind) {
    const InputKind& k = kInputKindTable[kind];
    if (k.state && next != "state") continue;
    if (line.size() <= k.verb.size() + 1 || line.substr(0, k.verb.size()) != k.verb ||
        line[k.verb.size()] != ' ')
      continue;
    const std::string_view name = line.substr(k.verb.size() + 1);
    if (name.size() > kLongestName) return std::nullopt;
    const std::optional<unsigned> slot = names.slotOf(name);
    if (!slot) return std::nullopt;
    return KeyLine{kind, *slot, k.state ? 2u : 1u};
  }
  return std::nullopt;
}

// A text's lines, without their line ends, one after the other.
class Lines {
 public:
  explicit Lines(std::string_view text) : text_(text) {}
  bool more() const { return at_ < text_.size(); }
  // The line at `skip` lines from here, or nothing past the text's end.
  std::optional<std::string_view> peek(std::size_t skip = 0) const {
    std::size_t at = at_;
    for (; skip > 0 && at < text_.size(); --skip) {
      const std::size_t end = text_.find('\n', at);
      at = end == std::string_view::npos ? text_.size() : end + 1;
    }
    if (at >= text_.size()) return std::nullopt;
    const std::size_t end = text_.find('\n', at);
    return text_.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
  }
  void skip(std::size_t count) {
    for (; count > 0 && at_ < text_.size(); --count) {
      const std::size_t end = text_.find('\n', at_);
      at_ = end == std::string_view::npos ? text_.size() : end + 1;
    }
  }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
};

struct Streams {
  std::string ops, waits, micros, names, literals;
};

// Microseconds, ten bits each, the first in the lowest bits of the first byte.
class BitWriter {
 public:
  explicit BitWriter(std::string& out) : out_(out) {}
  void put(unsigned value) {
    bits_ |= static_cast<std::uint32_t>(value) << count_;
    for (count_ += 10; count_ >= 8; count_ -= 8, bits_ >>= 8) out_ += static_cast<char>(bits_);
  }
  void finish() {
    if (count_ > 0) out_ += static_cast<char>(bits_);
  }

 private:
  std::string& out_;
  std::uint32_t bits_ = 0;
  int count_ = 0;
};

// ---- Reading the packed form; nothing in it is trusted.

class Reader {
 public:
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}
  bool done() const { return at_ == bytes_.size(); }
  bool byte(unsigned& out) {
    if (done()) return false;
    out = static_cast<unsigned char>(bytes_[at_++]);
    return true;
  }
  bool varint(std::uint64_t& out) {
    out = 0;
    for (int shift = 0; shift < 64; shift += 7) {
      unsigned b = 0;
      if (!byte(b)) return false;
      if (shift == 63 && b > 1) return false;
      out |= static_cast<std::uint64_t>(b & 0x7F) << shift;
      if (b < 0x80) return true;
    }
    return false;
  }
  bool take(std::size_t count, std::string_view& out) {
    if (count > bytes_.size() - at_) return false;
    out = bytes_.substr(at_, count);
    at_ += count;
    return true;
  }
  // A piece that a varint before it gives the length of.
  bool piece(std::string_view& out) {
    std::uint64_t count = 0;
    return varint(count) && count <= bytes_.size() - at_ &&
           take(static_cast<std::size_t>(count), out);
  }
  bool ms(std::int64_t& out) {
    unsigned b = 0;
    if (!byte(b)) return false;
    if (b < 0x80) {
      out = b;
    } else if (b < 0xC0) {
      unsigned low = 0;
      if (!byte(low)) return false;
      out = 128 + ((b & 0x3F) << 8 | low);
    } else {
      std::uint64_t rest = 0;
      if (b != 0xC0 || !varint(rest) || rest > static_cast<std::uint64_t>(kMaxWaitMs)) return false;
      out = kLongWaitMs + static_cast<std::int64_t>(rest);
    }
    return out <= kMaxWaitMs;
  }

 private:
  std::string_view bytes_;
  std::size_t at_ = 0;
};

class BitReader {
 public:
  explicit BitReader(std::string_view bytes) : bytes_(bytes) {}
  bool get(int& value) {
    if (at_ + 10 > bytes_.size() * 8) return false;
    value = 0;
    for (int i = 0; i < 10; ++i, ++at_) {
      value |= ((static_cast<unsigned char>(bytes_[at_ / 8]) >> (at_ % 8)) & 1) << i;
    }
    return true;
  }
  // Every byte read, and the bits after the last value zero, as the packer leaves them.
  bool finished() const {
    if ((at_ + 7) / 8 != bytes_.size()) return false;
    return at_ % 8 == 0 || (static_cast<unsigned char>(bytes_.back()) >> (at_ % 8)) == 0;
  }

 private:
  std::string_view bytes_;
  std::size_t at_ = 0;
};

std::string waitText(const Wait& wait) {
  std::string text = "wait " + std::to_string(wait.ms);
  if (wait.op == kWaitExact) {
    const char micros[] = {'.', static_cast<char>('0' + wait.micros / 100),
                           static_cast<char>('0' + wait.micros / 10 % 10),
                           static_cast<char>('0' + wait.micros % 10)};
    text.append(micros, sizeof micros);
  }
  return text;
}

enum class Unpacked { ok, damaged, tooLarge };

Unpacked unpackTokens(Reader& in, bool terminated, std::string& text) {
  std::string_view ops, waitBytes, microBytes, nameBytes, literalBytes;
  if (!in.piece(ops) || !in.piece(waitBytes) || !in.piece(microBytes) || !in.piece(nameBytes) ||
      !in.piece(literalBytes) || !in.done())
    return Unpacked::damaged;
  Names names;
  for (Reader list(nameBytes); !list.done();) {
    std::string_view name;
    if (names.count == kNameSlots || !list.piece(name) || name.empty() ||
        name.size() > kLongestName || name.find('\n') != std::string_view::npos)
      return Unpacked::damaged;
    names.slots[names.count++] = name;
  }
  Reader waits(waitBytes), literals(literalBytes);
  BitReader micros(microBytes);
  // Appends one line and its end, within a script's most (the last line end may go again).
  const auto line = [&text](std::string_view piece) {
    if (piece.size() + 1 > static_cast<std::size_t>(kMaxScriptBytes) + 1 - text.size())
      return false;
    text.append(piece);
    text += '\n';
    return true;
  };
  const auto wait = [&](unsigned form, Wait& out) {
    out.op = form;
    out.micros = 0;
    return waits.ms(out.ms) && (form == kWaitWhole || micros.get(out.micros)) &&
           out.micros < 1000 && out.ms * 1000 + out.micros <= kMaxWaitUs;
  };
  bool fits = true;
  for (const char c : ops) {
    const unsigned op = static_cast<unsigned char>(c);
    std::string_view literal;
    Wait before;
    if (op == kLiteral) {
      if (!literals.piece(literal) || literal.find('\n') != std::string_view::npos)
        return Unpacked::damaged;
      fits = line(literal);
    } else if (op == kWaitExact || op == kWaitWhole) {
      if (!wait(op, before)) return Unpacked::damaged;
      fits = line(waitText(before));
    } else if (op < kInputFirst) {
      if (op - kFixedFirst >= std::size(kFixedLines)) return Unpacked::damaged;
      fits = line(kFixedLines[op - kFixedFirst]);
    } else {
      const unsigned value = op - kInputFirst;
      const unsigned form = value / (kInputKinds * kNameSlots);
      const InputKind& kind = kInputKindTable[value / kNameSlots % kInputKinds];
      const unsigned name = value % kNameSlots;
      if (name >= names.count) return Unpacked::damaged;
      if (form != 0) {
        if (!wait(form == 1 ? kWaitExact : kWaitWhole, before)) return Unpacked::damaged;
        fits = line(waitText(before));
      }
      fits = fits && line(std::string(kind.verb) + ' ' + std::string(names.slots[name]));
      if (kind.state) fits = fits && line("state");
    }
    if (!fits) return Unpacked::tooLarge;
  }
  if (!waits.done() || !literals.done() || !micros.finished()) return Unpacked::damaged;
  if (!terminated) {
    // A text without a line end at its end has at least one line.
    if (text.empty()) return Unpacked::damaged;
    text.pop_back();
  }
  return text.size() <= static_cast<std::size_t>(kMaxScriptBytes) ? Unpacked::ok
                                                                  : Unpacked::tooLarge;
}

constexpr char kBase64Url[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

int base64UrlValue(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '-') return 62;
  if (c == '_') return 63;
  return -1;
}

constexpr std::string_view kSpaces = " \t\n\v\f\r";
constexpr std::string_view kRunMark = "#run=";

}  // namespace

std::string linkFaultMessage(LinkFault fault) {
  switch (fault) {
    case LinkFault::notALink:
      return "not a link: it holds no #run=";
    case LinkFault::empty:
      return "link empty: nothing follows its #run=";
    case LinkFault::unknownVersion:
      return std::string("link of an unknown version: this program reads links of version ") +
             kLinkVersion;
    case LinkFault::tooLong:
      return "link longer than 2 MiB, the most a link may be";
    case LinkFault::cut:
      return "link cut short: it ends before its run does";
    case LinkFault::damaged:
      return "link damaged: its run does not check out";
    case LinkFault::tooLarge:
      return "link unpacks past 64 MiB, the most a script may hold";
  }
  return "not a link";
}

std::string packScriptTokens(std::string_view text) {
  Streams s;
  BitWriter micros(s.micros);
  Names names;
  const auto putWait = [&](const Wait& wait) {
    putMs(s.waits, wait.ms);
    if (wait.op == kWaitExact) micros.put(static_cast<unsigned>(wait.micros));
  };
  Lines lines(text);
  while (lines.more()) {
    const std::string_view line = *lines.peek();
    const std::optional<Wait> wait = waitOf(line);
    // A key line, after the wait before it when there is one.
    const std::size_t at = wait ? 1 : 0;
    const std::optional<std::string_view> keyLine = lines.peek(at);
    if (const std::optional<KeyLine> input =
            keyLine ? inputOf(*keyLine, lines.peek(at + 1), names) : std::nullopt) {
      const unsigned form = !wait ? 0 : wait->op == kWaitExact ? 1 : 2;
      s.ops += static_cast<char>(kInputFirst + (form * kInputKinds + input->kind) * kNameSlots +
                                 input->name);
      if (wait) putWait(*wait);
      lines.skip(at + input->lines);
      continue;
    }
    if (wait) {
      s.ops += static_cast<char>(wait->op);
      putWait(*wait);
    } else if (const auto* fixed = std::find(std::begin(kFixedLines), std::end(kFixedLines), line);
               fixed != std::end(kFixedLines)) {
      s.ops += static_cast<char>(kFixedFirst + (fixed - std::begin(kFixedLines)));
    } else {
      s.ops += static_cast<char>(kLiteral);
      putVarint(s.literals, line.size());
      s.literals.append(line);
    }
    lines.skip(1);
  }
  micros.finish();
  for (std::size_t i = Names::fixed(); i < names.count; ++i) {
    putVarint(s.names, names.slots[i].size());
    s.names.append(names.slots[i]);
  }
  std::string packed(1,
                     static_cast<char>(!text.empty() && text.back() != '\n' ? kUnterminated : 0));
  for (const std::string* stream : {&s.ops, &s.waits, &s.micros, &s.names, &s.literals}) {
    putVarint(packed, stream->size());
    packed += *stream;
  }
  return packed;
}

std::string packScript(std::string_view text) {
  std::string packed = packScriptTokens(text);
  std::string back, error;
  // The token form only when it is smaller and gives back every byte.
  if (packed.size() <= text.size() && unpackScript(packed, back, error) && back == text)
    return packed;
  packed.assign(1, static_cast<char>(kRaw));
  packed.append(text);
  return packed;
}

bool unpackScript(std::string_view packed, std::string& text, std::string& error) {
  text.clear();
  Reader in(packed);
  unsigned flags = 0;
  Unpacked result = Unpacked::damaged;
  if (!in.byte(flags) || (flags & ~(kUnterminated | kRaw)) != 0) {
    result = Unpacked::damaged;
  } else if (flags & kRaw) {
    if (flags & kUnterminated) {
      result = Unpacked::damaged;
    } else if (packed.size() - 1 > static_cast<std::size_t>(kMaxScriptBytes)) {
      result = Unpacked::tooLarge;
    } else {
      text.assign(packed.substr(1));
      result = Unpacked::ok;
    }
  } else {
    result = unpackTokens(in, !(flags & kUnterminated), text);
  }
  if (result == Unpacked::ok) return true;
  text.clear();
  error = linkFaultMessage(result == Unpacked::tooLarge ? LinkFault::tooLarge : LinkFault::damaged);
  return false;
}

std::string linkOfDeflated(std::string_view deflated) {
  std::string link(kRunMark);
  link += kLinkVersion;
  std::uint32_t bits = 0;
  int count = 0;
  for (const char c : deflated) {
    bits = bits << 8 | static_cast<unsigned char>(c);
    for (count += 8; count >= 6; count -= 6) link += kBase64Url[(bits >> (count - 6)) & 0x3F];
  }
  if (count > 0) link += kBase64Url[(bits << (6 - count)) & 0x3F];
  return link;
}

bool looksLikeLink(std::string_view word) { return word.find(kRunMark) != std::string_view::npos; }

bool deflatedOfLink(std::string_view text, std::string& deflated, std::string& error) {
  deflated.clear();
  const std::size_t start = text.find_first_not_of(kSpaces);
  text = start == std::string_view::npos ? std::string_view{} : text.substr(start);
  text = text.substr(0, text.find_last_not_of(kSpaces) + 1);
  std::optional<LinkFault> fault;
  const std::size_t mark = text.find(kRunMark);
  const std::string_view data =
      mark == std::string_view::npos ? std::string_view{} : text.substr(mark + kRunMark.size());
  if (text.size() > kMaxLinkBytes) {
    fault = LinkFault::tooLong;
  } else if (mark == std::string_view::npos) {
    fault = LinkFault::notALink;
  } else if (data.empty()) {
    fault = LinkFault::empty;
  } else if (data[0] != kLinkVersion) {
    fault = LinkFault::unknownVersion;
  }
  if (fault) {
    error = linkFaultMessage(*fault);
    return false;
  }
  std::uint32_t bits = 0;
  int count = 0;
  for (std::size_t i = 1; i < data.size(); ++i) {
    const int value = base64UrlValue(data[i]);
    if (value < 0) {
      error = "link damaged: '" + printableText(data.substr(i, 1)) + "' at character " +
              std::to_string(mark + kRunMark.size() + i + 1) + " is not one a link holds";
      deflated.clear();
      return false;
    }
    bits = bits << 6 | static_cast<std::uint32_t>(value);
    count += 6;
    if (count >= 8) {
      count -= 8;
      deflated += static_cast<char>(bits >> count);
    }
  }
  // Four characters carry three bytes, and one alone carries none: only a cut leaves one.
  if (data.size() % 4 == 2) {
    error = linkFaultMessage(LinkFault::cut);
    deflated.clear();
    return false;
  }
  // The low bits of the last character that make no byte are not read: a cut there is seen
  // by the zlib stream's end, and a change there changes nothing.
  return true;
}

}  // namespace console
