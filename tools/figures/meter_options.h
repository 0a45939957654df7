// What the window's meter and the sound's meter share: a failure as one line and exit status 1,
// a sleep, and the command line after the sub-command ("--name value" pairs, and what follows
// "--").
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace meter {

// The name failures begin with; each meter sets its own in main.
inline const char* programName = "meter";

[[noreturn]] inline void fail(const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", programName, message.c_str());
  std::exit(1);
}

inline void sleepMs(double ms) {
  std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(ms));
}

struct Options {
  std::map<std::string, std::string> values;
  std::vector<std::string> rest;

  std::optional<std::string> get(const std::string& name) const {
    const auto at = values.find(name);
    if (at == values.end()) return std::nullopt;
    return at->second;
  }
  std::string need(const std::string& name) const {
    const auto value = get(name);
    if (!value) fail("--" + name + " is needed");
    return *value;
  }
  long number(const std::string& name, long otherwise) const {
    const auto value = get(name);
    if (!value) return otherwise;
    char* end = nullptr;
    const long n = std::strtol(value->c_str(), &end, 0);
    if (value->empty() || *end != '\0' || n < 0) fail("--" + name + " takes a number");
    return n;
  }
};

// Reads argv[first] on.
inline Options parseOptions(int argc, char** argv, int first) {
  Options options;
  for (int i = first; i < argc; ++i) {
    const std::string word = argv[i];
    if (word == "--") {
      options.rest.assign(argv + i + 1, argv + argc);
      break;
    }
    if (word.rfind("--", 0) != 0 || i + 1 >= argc) fail("unexpected argument: " + word);
    options.values[word.substr(2)] = argv[++i];
  }
  return options;
}

}  // namespace meter
