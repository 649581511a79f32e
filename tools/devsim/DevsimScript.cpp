/*
 * Turns simulator script text into ScriptStep values. parse splits the text into lines and each
 * line at ';', trims each step and drops empty ones and ones starting with '#', then hands each to
 * parseStep. parseStep sends firmware steps to parseFirmware and say and speak to parseSpeech, and
 * reads everything else as a verb with at most one argument. Numeric arguments go through number
 * and key names through keyCode; the first step that matches no form makes the whole parse fail.
 */
#include "DevsimScript.h"

#include <cstdio>
#include <map>
#include <sstream>

namespace devsim {

namespace {

using Op = ScriptStep::Op;

// Accepts only 1 to 9 decimal digits, so signs, blanks and hex are rejected and std::stoll can
// neither throw nor overflow; the value must then lie within [low, high] inclusive.
std::optional<int64_t> number(const std::string& word, int64_t low, int64_t high) {
  if (word.empty() || word.size() > 9) return std::nullopt;
  for (char c : word) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  const int64_t value = std::stoll(word);
  if (value < low || value > high) return std::nullopt;
  return value;
}

// Gives the first code of the pair for a press and the second for a release, from the standard
// table for std- verbs and the vendor table otherwise; a key missing from the chosen table, such
// as nav for std-press, gives no code.
std::optional<int64_t> keyCode(const std::string& key, bool down, bool standard) {
  static const std::map<std::string, std::pair<int, int>> vendor = {
      {"left", {0x30, 0x39}}, {"right", {0x31, 0x40}}, {"nav", {0x33, 0x42}}};
  static const std::map<std::string, std::pair<int, int>> plain = {{"left", {0x21, 0x20}},
                                                                   {"right", {0x11, 0x10}}};
  const auto& table = standard ? plain : vendor;
  auto it = table.find(key);
  if (it == table.end()) return std::nullopt;
  return down ? it->second.first : it->second.second;
}

// Steps whose argument is the rest of the step, spaces included.
std::optional<ScriptStep> parseSpeech(const std::string& verb, const std::string& text) {
  // The text starts with the verb, so skipping blanks after it finds the argument; a say or speak
  // with nothing after it is rejected. Because parse has already split at ';', TEXT cannot contain
  // one.
  const auto begin = text.find_first_not_of(" \t", verb.size());
  if (begin == std::string::npos) return std::nullopt;
  ScriptStep step;
  step.op = verb == "say" ? Op::say : Op::speak;
  step.text = text.substr(begin);
  return step;
}

// "firmware stall N", "firmware fail STATUS", "firmware ok".
std::optional<ScriptStep> parseFirmware(const std::string& text) {
  std::istringstream words(text);
  std::string verb, what, arg, extra;
  // Reading a fourth word detects surplus arguments; missing words stay empty.
  words >> verb >> what >> arg >> extra;
  if (!extra.empty()) return std::nullopt;
  ScriptStep step;
  if (what == "ok" && arg.empty()) {
    step.op = Op::firmwareOk;
    return step;
  }
  const bool stall = what == "stall";
  if (!stall && what != "fail") return std::nullopt;
  // A stall count may be 0 to 65536 packets; a fail status must be 1 to 255.
  const auto value = number(arg, stall ? 0 : 1, stall ? 65536 : 255);
  if (!value) return std::nullopt;
  step.op = stall ? Op::firmwareStall : Op::firmwareFail;
  step.value = *value;
  return step;
}

std::optional<ScriptStep> parseStep(const std::string& text) {
  // rfind at position 0 is a prefix test.
  if (text.rfind("firmware ", 0) == 0) return parseFirmware(text);
  for (const char* verb : {"say", "speak"}) {
    const std::string v = verb;
    // The verb must end the step or be followed by a blank, so a word such as sayhello falls
    // through to the generic verbs and is rejected there.
    if (text.compare(0, v.size(), v) == 0 &&
        (text.size() == v.size() || text[v.size()] == ' ' || text[v.size()] == '\t')) {
      return parseSpeech(v, text);
    }
  }
  std::istringstream words(text);
  std::string verb, arg, extra;
  // As in parseFirmware, a third word means too many arguments.
  words >> verb >> arg >> extra;
  if (!extra.empty()) return std::nullopt;
  ScriptStep step;
  // simple requires no argument and valued requires one in range; both fill the shared step.
  auto simple = [&](Op op) -> std::optional<ScriptStep> {
    if (!arg.empty()) return std::nullopt;
    step.op = op;
    return step;
  };
  auto valued = [&](Op op, int64_t low, int64_t high) -> std::optional<ScriptStep> {
    const auto value = number(arg, low, high);
    if (!value) return std::nullopt;
    step.op = op;
    step.value = *value;
    return step;
  };
  if (verb == "plug") return simple(Op::plug);
  if (verb == "unplug") return simple(Op::unplug);
  if (verb == "replug") return simple(Op::replug);
  if (verb == "wake") return simple(Op::wake);
  if (verb == "sleep") return simple(Op::sleep);
  if (verb == "connect") return simple(Op::connect);
  if (verb == "info") return simple(Op::info);
  if (verb == "quit") return simple(Op::quit);
  if (verb == "screenshot") {
    if (!arg.empty()) return std::nullopt;
    step.op = Op::vendorKey;
    step.value = 0x41;
    return step;
  }
  // go silent and silent give the same step.
  if (verb == "silent" || (verb == "go" && arg == "silent")) {
    step.op = Op::silent;
    return step;
  }
  if (verb == "until" && arg == "said") {
    step.op = Op::untilSaid;
    return step;
  }
  if (verb == "pcm" && (arg == "on" || arg == "off")) {
    step.op = Op::pcm;
    // Stores 1 for on and 0 for off.
    step.value = arg == "on";
    return step;
  }
  if (verb == "device") return valued(Op::selectDevice, 1, 64);
  if (verb == "hold" || verb == "wait") return valued(Op::wait, 0, 3'600'000);
  if (verb == "battery") return valued(Op::battery, 0, 255);
  if (verb == "dpi") return valued(Op::dpi, 0, 65535);
  if (verb == "press" || verb == "release" || verb == "std-press" || verb == "std-release") {
    // The std- prefix picks the standard report; a verb containing press means key down, otherwise
    // key up.
    const bool standard = verb.rfind("std-", 0) == 0;
    const bool down = verb.find("press") != std::string::npos;
    const auto code = keyCode(arg, down, standard);
    if (!code) return std::nullopt;
    step.op = standard ? Op::standardKey : Op::vendorKey;
    step.value = *code;
    return step;
  }
  if (verb == "model") {
    static const std::map<std::string, int64_t> models = {
        {"a5", 0xA5},     {"c4", 0xB0}, {"c4-b5", 0xB5}, {"kp1", 0xC1},
        {"kp5pro", 0xC2}, {"c5", 0xC3}, {"c5pro", 0xC4}, {"none", -1}};
    auto it = models.find(arg);
    if (it == models.end()) return std::nullopt;
    step.op = Op::model;
    step.value = it->second;
    return step;
  }
  if (verb == "version") {
    unsigned parts[4];
    char tail = 0;
    // A fifth conversion succeeds only when characters follow the fourth number, so the != 4 test
    // rejects trailing text as well as too few parts.
    if (std::sscanf(arg.c_str(), "%u.%u.%u.%u%c", &parts[0], &parts[1], &parts[2], &parts[3],
                    &tail) != 4) {
      return std::nullopt;
    }
    for (unsigned p : parts) {
      if (p > 15) return std::nullopt;
    }
    step.op = Op::version;
    step.versionHigh = static_cast<uint8_t>(parts[0] << 4 | parts[1]);
    step.versionLow = static_cast<uint8_t>(parts[2] << 4 | parts[3]);
    return step;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::vector<ScriptStep>> DevsimScript::parse(const std::string& text,
                                                           std::string& error) {
  std::vector<ScriptStep> steps;
  std::string piece;
  std::istringstream stream(text);
  while (std::getline(stream, piece, '\n')) {
    std::istringstream parts(piece);
    for (std::string step; std::getline(parts, step, ';');) {
      const auto begin = step.find_first_not_of(" \t\r");
      // Blank steps and comments are skipped; a '#' ends only the step it starts, so a later ';'
      // on the same line begins a new step.
      if (begin == std::string::npos || step[begin] == '#') continue;
      const auto end = step.find_last_not_of(" \t\r");
      const std::string trimmed = step.substr(begin, end - begin + 1);
      const auto parsed = parseStep(trimmed);
      // Stops at the first bad step with error naming it; steps parsed before it are discarded.
      if (!parsed) {
        error = "unknown step: " + trimmed;
        return std::nullopt;
      }
      steps.push_back(*parsed);
    }
  }
  return steps;
}

}  // namespace devsim
