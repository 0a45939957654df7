// A run as a link: every script comes back byte for byte, and a link that is cut, altered, of
// an unknown version or too large is one line and no script.
#include "console/script/link.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "console/deflate/link_deflate.h"

namespace {

namespace fs = std::filesystem;

// A link made by version 1 and what it carries: links already shared must go on reading.
constexpr const char* kSmallScript =
    "# a run to share\nstart-time 08:30:00\nrepeat 250 33\nsaved-game none\nwait 300.125\n"
    "key down\nstate\nwait 99.875\nkey enter\nstate\nwait 1000\npress right\nstate\n"
    "wait 640.003\nrelease right\nanswer no\nclose\n";
constexpr const char* kSmallLink =
    "#run=1eNpj4GJg4GJPST3UxMbC3rAmuTmjiYGldo0tA4OqgLJCokJRaZ5CSb5CcUZiUapwcUliUYluSWZuqoKBhZWxg"
    "ZWBAQAp9BIA";

std::string fileText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Packed and unpacked, and made into a link and read back.
void expectRoundTrip(const std::string& text) {
  std::string back, error, link;
  EXPECT_TRUE(console::unpackScript(console::packScript(text), back, error)) << error;
  EXPECT_EQ(back, text);
  ASSERT_TRUE(console::deflate::linkOf(text, link, error)) << error;
  EXPECT_EQ(link.rfind("#run=1", 0), 0u) << link;
  EXPECT_EQ(
      link.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_", 6),
      std::string::npos)
      << link;
  back.clear();
  EXPECT_TRUE(console::deflate::scriptOfLink(link, back, error)) << error;
  EXPECT_EQ(back, text);
}

TEST(Link, EveryLevelScriptComesBackByteForByte) {
  int scripts = 0;
  for (const auto& entry : fs::directory_iterator(KERBO2_LEVEL_SCRIPTS)) {
    SCOPED_TRACE(entry.path().filename().string());
    expectRoundTrip(fileText(entry.path()));
    ++scripts;
  }
  EXPECT_EQ(scripts, 24);
}

TEST(Link, AnyScriptComesBackByteForByte) {
  std::string manyNames;
  for (char c = 'a'; c <= 'z'; ++c)
    manyNames += "wait 1.500\nkey " + std::string(1, c) + "\nstate\n";
  const std::string cases[] = {
      "",
      "\n",
      "\n\n\n",
      "state",
      "wait 1",
      "wait 300\nkey space\nstate",
      "wait 1\r\nkey space\r\nstate\r\n",
      "key down up enter\nwait 0.5\nwait 007\nwait 1.2345\nwait 1.23\nwait 00.100\n",
      "wait 86400000\nwait 86400000.000\nwait 86400000.001\nwait 86400001\nwait 0.000\n",
      "key  space\nkey space \npress right\nstate\nstate\nrelease right\nstate\nkey\npress \n",
      "# comment\n\n  wait 5\n\tkey a\nsaved-game file 1\\r\\n3\\r\\n0\\r\\n\nsaved-game more x\n",
      std::string("key \0\xff\n", 6) + std::string(3, '\0') + "\n\xff\xfe",
      "key " + std::string(64, 'x') + "\nstate\nkey " + std::string(65, 'y') + "\nstate\n",
      manyNames,
      std::string(8192, 'w') + "\n" + std::string(100000, '\n'),
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE(text.substr(0, 60));
    expectRoundTrip(text);
  }
}

TEST(Link, ALinkOfTheFirstVersionReadsAsTheScriptItWasMadeOf) {
  std::string script, error;
  ASSERT_TRUE(console::deflate::scriptOfLink(kSmallLink, script, error)) << error;
  EXPECT_EQ(script, kSmallScript);
  // The whole address, or the part from #run=, with spaces and a line end around it.
  for (const std::string& around :
       {"https://example.org/kerbo2/index.html" + std::string(kSmallLink),
        "  index.html" + std::string(kSmallLink) + "\r\n", "\n" + std::string(kSmallLink) + "\n"}) {
    script.clear();
    EXPECT_TRUE(console::deflate::scriptOfLink(around, script, error)) << error;
    EXPECT_EQ(script, kSmallScript);
  }
}

std::string zlibOf(const std::string& bytes) {
  uLongf size = compressBound(static_cast<uLong>(bytes.size()));
  std::string out(size, '\0');
  EXPECT_EQ(
      compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uLong>(bytes.size()), 9),
      Z_OK);
  out.resize(size);
  return out;
}

void putVarint(std::string& out, std::uint64_t value) {
  for (; value >= 0x80; value >>= 7) out += static_cast<char>((value & 0x7F) | 0x80);
  out += static_cast<char>(value);
}

TEST(Link, AHostileLinkIsOneLineAndNoScript) {
  const std::string link = kSmallLink;
  const std::size_t n = link.size();
  const auto altered = [&link](std::size_t at, char c) {
    std::string changed = link;
    changed[at] = c;
    return changed;
  };
  // A packed script of twelve million `state` lines: 72 MB of script from 12 MB of bytes.
  std::string states(1, '\0');
  putVarint(states, 12u << 20);
  states.append(12u << 20, '\x03');
  states.append(4, '\0');
  struct Case {
    std::string link, message;
  };
  const Case cases[] = {
      {link.substr(0, n - 1), "link cut short"},
      {link.substr(0, n - 2), "link cut short"},
      {link.substr(0, n - 3), "link cut short"},
      {link.substr(0, n - 6), "link cut short"},
      {link.substr(0, n / 2), "link cut short"},
      {link.substr(0, 8), "link cut short"},
      {link.substr(0, 7), "link cut short"},
      {link.substr(0, 6), "link cut short"},
      {altered(20, 'A'), "link damaged"},
      {altered(40, '-'), "link damaged"},
      {altered(n - 5, 'z'), "link damaged"},
      {link + "AAAA", "link damaged"},
      {"#run=2" + link.substr(6), "link of an unknown version"},
      {"#run=" + link.substr(6), "link of an unknown version"},
      {link + "=", "link damaged: '=' at character"},
      {link + "==", "link damaged: '=' at character"},
      {altered(30, '+'), "link damaged: '+' at character 31"},
      {altered(30, '/'), "link damaged: '/' at character 31"},
      {altered(30, '%'), "link damaged: '%' at character 31"},
      {link.substr(0, 30) + " " + link.substr(30), "link damaged: ' ' at character 31"},
      {altered(30, '\xc3'), "link damaged: '\\xC3' at character 31"},
      {"#run=", "link empty"},
      {"https://example.org/index.html#run=", "link empty"},
      {"https://example.org/index.html", "not a link"},
      {"", "not a link"},
      {"#run=1" + std::string(console::kMaxLinkBytes, 'A'), "link longer than 2 MiB"},
      {console::linkOfDeflated(zlibOf(std::string(65u << 20, '\0'))), "link unpacks past 64 MiB"},
      {console::linkOfDeflated(zlibOf(states)), "link unpacks past 64 MiB"},
      {console::linkOfDeflated(zlibOf("\x04this is no packed script")), "link damaged"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link.substr(0, 100));
    std::string script = "left over", error;
    EXPECT_FALSE(console::deflate::scriptOfLink(c.link, script, error));
    EXPECT_EQ(error.rfind(c.message, 0), 0u) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    EXPECT_LT(error.size(), 100u) << error;
    EXPECT_TRUE(script.empty());
  }
}

TEST(Link, APackedScriptThatDoesNotCheckOutIsRefused) {
  // Each breaks one rule of the packed form: unknown flags, a raw text that says it is
  // unterminated, sections that run past the end or leave bytes over, an operation past the
  // table, a name or a wait not given, microseconds of 1000, a wait past a day.
  const std::string cases[] = {
      std::string("\x04", 1),
      std::string("\x03wait 1", 7),
      std::string("\x00\x05\x03", 3),
      std::string("\x00\x00\x00\x00\x00\x00\x00", 7),
      std::string("\x00\x01\x0f\x00\x00\x00\x00", 7),
      std::string("\x00\x01\x18\x00\x00\x00\x00", 7),
      std::string("\x00\x01\x01\x00\x00\x00\x00", 7),
      std::string("\x00\x01\x01\x01\x00\x02\xe8\x03\x00\x00", 10),
      std::string("\x00\x01\x02\x06\xc0\xff\xff\xff\xff\x0f\x00\x00\x00", 13),
      std::string("\x01\x00\x00\x00\x00\x00", 6),
  };
  for (const std::string& packed : cases) {
    std::string text, error;
    EXPECT_FALSE(console::unpackScript(packed, text, error)) << text;
    EXPECT_EQ(error, "link damaged: its run does not check out");
    EXPECT_TRUE(text.empty());
  }
}

}  // namespace
