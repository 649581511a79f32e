// Characters per second typed into tessaly-xtarget on a private Xvfb, by our XTestKeyboard and
// by `xdotool type` at --delay 0 and --delay 30, on the same texts in the same run; and whether
// either lost, garbled or reordered characters (what the target recorded against what was typed).
// At the end it prints, per text, each side's rate and errors and our rate over xdotool's.
//
// The time of one round runs from the start of typing to the arrival of the last character at
// the target. Counters: chars_per_s, and over all rounds: dropped (typed, never arrived), wrong
// (arrived, never typed), out_of_order (arrived, but not in the order typed), exact (1 when the
// target recorded exactly the text typed).
#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "TempDir.h"
#include "XTargetProcess.h"
#include "XvfbServer.h"
#include "platform/linux/XTestKeyboard.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Dictation-like text: ASCII words, doubled letters, CJK with full-width punctuation.
std::string mixedText() {
  std::string text;
  const char* const pieces[] = {
      "bookkeeper aa Mississippi coffee ",
      "今天天气很好，我们一起去公园散步吧。",
      "Hello, World! 1234 ",
      "语音输入测试，键盘键盘。",
      "happy yellow balloon ",
      "谢谢你的帮助！明天见。",
  };
  for (int round = 0; round < 3; ++round) {
    for (const char* piece : pieces) text += piece;
  }
  return text;
}

std::string asciiText() {
  std::string text;
  for (int round = 0; round < 6; ++round) {
    text += "The quick brown fox jumps over the lazy dog; bookkeeper aa Mississippi. ";
  }
  return text;
}

std::size_t fileSize(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? static_cast<std::size_t>(info.st_size) : 0;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Waits until the file holds `until` bytes, or nothing new arrived for a second and a half
// (characters were lost). Returns when the last byte arrived.
Clock::time_point waitForArrival(const std::string& path, std::size_t until) {
  std::size_t size = fileSize(path);
  Clock::time_point lastGrowth = Clock::now();
  while (size < until && Clock::now() - lastGrowth < std::chrono::milliseconds(1500)) {
    std::this_thread::sleep_for(std::chrono::microseconds(500));
    const std::size_t now = fileSize(path);
    if (now != size) {
      size = now;
      lastGrowth = Clock::now();
    }
  }
  return lastGrowth;
}

struct Mismatch {
  std::size_t dropped = 0;
  std::size_t wrong = 0;
  std::size_t outOfOrder = 0;
};

// Characters typed and received as code points: the multiset difference gives the lost and the
// garbled ones; of those that arrived, the ones outside a longest common subsequence are
// reordered.
Mismatch compare(const std::u32string& typed, const std::u32string& received) {
  std::map<char32_t, long> count;
  for (char32_t c : typed) ++count[c];
  std::size_t common = 0;
  for (char32_t c : received) {
    if (count[c] > 0) {
      --count[c];
      ++common;
    }
  }
  std::vector<std::size_t> previous(received.size() + 1, 0), current(received.size() + 1, 0);
  for (std::size_t i = 1; i <= typed.size(); ++i) {
    for (std::size_t j = 1; j <= received.size(); ++j) {
      current[j] = typed[i - 1] == received[j - 1] ? previous[j - 1] + 1
                                                   : std::max(previous[j], current[j - 1]);
    }
    std::swap(previous, current);
  }
  const std::size_t inOrder = previous[received.size()];
  return {typed.size() - common, received.size() - common, common - inOrder};
}

// One X server for the whole program.
testsupport::XvfbServer& xserver() {
  static testsupport::XvfbServer server;
  return server;
}

bool runXdotool(const std::string& display, const std::string& text, int delayMs) {
  std::string displayVar = "DISPLAY=" + display;
  std::string locale = "LC_ALL=C.UTF-8";  // xdotool reads its argument in the locale's encoding
  char* envp[] = {displayVar.data(), locale.data(), nullptr};
  std::string args[] = {"xdotool", "type", "--delay", std::to_string(delayMs), "--", text};
  char* argv[] = {args[0].data(), args[1].data(), args[2].data(), args[3].data(),
                  args[4].data(), args[5].data(), nullptr};
  pid_t pid = -1;
  if (::posix_spawnp(&pid, "xdotool", nullptr, nullptr, argv, envp) != 0) return false;
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// xdotool's --delay; negative: our keyboard.
constexpr int kOurs = -1;

struct Outcome {
  double charsPerSecond = 0;
  Mismatch errors;
};
// Per text, per typist (kOurs or xdotool's delay): filled as the benchmarks run.
std::map<std::string, std::map<int, Outcome>> outcomes;

void typeInto(benchmark::State& state, int typist, const std::string& name,
              const std::string& text) {
  testsupport::XvfbServer& x = xserver();
  if (!x.running()) {
    state.SkipWithError("Xvfb did not start");
    return;
  }
  testsupport::TempDir dir;
  const std::string out = dir.file("typed.txt");
  testsupport::XTargetProcess target(TESSALY_XTARGET, x.display(), out);
  if (!target.ready()) {
    state.SkipWithError("the target did not get the focus");
    return;
  }
  std::unique_ptr<platform::XTestKeyboard> keyboard;
  if (typist == kOurs) {
    keyboard = std::make_unique<platform::XTestKeyboard>(x.display());
    if (!keyboard->isAvailable()) {
      state.SkipWithError("XTest is not available");
      return;
    }
  }
  std::string typed;
  double seconds = 0;
  for (auto _ : state) {
    const std::size_t before = fileSize(out);
    const auto start = Clock::now();
    const bool ok = keyboard ? keyboard->typeText(text) : runXdotool(x.display(), text, typist);
    if (!ok) {
      state.SkipWithError("typing failed");
      return;
    }
    const auto end = waitForArrival(out, before + text.size());
    const double round = std::chrono::duration<double>(end - start).count();
    state.SetIterationTime(round);
    seconds += round;
    typed += text;
    // Let the keymap settle between rounds: a late client must not see the next round's keys.
    std::this_thread::sleep_for(std::chrono::milliseconds(typist == kOurs ? 1300 : 300));
  }
  const std::u32string sent = platform::XTestKeyboard::codePoints(typed);
  const std::u32string got = platform::XTestKeyboard::codePoints(readFile(out));
  const Mismatch m = compare(sent, got);
  state.counters["chars_per_s"] = static_cast<double>(sent.size()) / seconds;
  state.counters["chars"] = static_cast<double>(sent.size());
  state.counters["distinct"] =
      static_cast<double>(std::set<char32_t>(sent.begin(), sent.end()).size());
  state.counters["dropped"] = static_cast<double>(m.dropped);
  state.counters["wrong"] = static_cast<double>(m.wrong);
  state.counters["out_of_order"] = static_cast<double>(m.outOfOrder);
  state.counters["exact"] = sent == got ? 1 : 0;
  outcomes[name][typist] = {static_cast<double>(sent.size()) / seconds, m};
}

void printComparison() {
  std::printf("\n%-6s %-16s %10s %8s %8s %8s %12s\n", "text", "typist", "chars/s", "dropped",
              "wrong", "reorder", "ours/theirs");
  for (const auto& [name, byTypist] : outcomes) {
    const auto ours = byTypist.find(kOurs);
    for (const auto& [typist, outcome] : byTypist) {
      const std::string who =
          typist == kOurs ? "XTestKeyboard" : "xdotool -d " + std::to_string(typist);
      char ratio[32] = "";
      if (typist != kOurs && ours != byTypist.end() && outcome.charsPerSecond > 0) {
        std::snprintf(ratio, sizeof ratio, "%.2f",
                      ours->second.charsPerSecond / outcome.charsPerSecond);
      }
      std::printf("%-6s %-16s %10.0f %8zu %8zu %8zu %12s\n", name.c_str(), who.c_str(),
                  outcome.charsPerSecond, outcome.errors.dropped, outcome.errors.wrong,
                  outcome.errors.outOfOrder, ratio);
    }
  }
}

void BM_XTestKeyboard_Mixed(benchmark::State& state) {
  typeInto(state, kOurs, "mixed", mixedText());
}
void BM_Xdotool_Mixed(benchmark::State& state) {
  typeInto(state, static_cast<int>(state.range(0)), "mixed", mixedText());
}
void BM_XTestKeyboard_Ascii(benchmark::State& state) {
  typeInto(state, kOurs, "ascii", asciiText());
}
void BM_Xdotool_Ascii(benchmark::State& state) {
  typeInto(state, static_cast<int>(state.range(0)), "ascii", asciiText());
}

}  // namespace

// Rounds per benchmark: xdotool at --delay 30 takes seconds per round.
BENCHMARK(BM_XTestKeyboard_Mixed)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Xdotool_Mixed)
    ->Arg(0)
    ->Arg(30)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XTestKeyboard_Ascii)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Xdotool_Ascii)
    ->Arg(0)
    ->Arg(30)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  printComparison();
  return 0;
}
