// tessaly-devsim: a simulated device served over a local socket to the program started with
// TESSALY_DEVSIM=<socket>. Steps come from --script and then from standard input, one per line.
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

#include "DevsimServer.h"
#include "ScriptRunner.h"
#include "StdoutTrace.h"
#include "platform/std/StdLoop.h"

namespace {

constexpr const char* kUsage =
    "usage: tessaly-devsim --socket PATH [--model a5|c4|c4-b5|kp1|kp5pro|c5|c5pro|none]\n"
    "                      [--battery N] [--dpi N]\n"
    "                      [--version A.B.C.D] [--ble] [--unplugged] [--script STEPS]\n"
    "                      [--script-file FILE] [--pcm] [--exit-on-eof]\n"
    "Steps (';' or newline separated): device N, plug, unplug, replug, press|release "
    "left|right|nav,\n"
    "std-press|std-release left|right, screenshot, hold|wait MS, until said, battery N, dpi N,\n"
    "version A.B.C.D, model a5|c4|c4-b5|kp1|kp5pro|c5|c5pro|none, go silent, wake, sleep,\n"
    "connect, info, firmware stall N, firmware fail STATUS, firmware ok,\n"
    "say TEXT (tone-coded speech), speak FILE.wav (16 kHz mono), pcm on|off, quit\n"
    "Speech is heard while the device records (between start-record and stop-record): encoded\n"
    "reports 0x1B every 15 ms, or with pcm on four PCM reports 0x1C every 7 ms. 'until said'\n"
    "waits until all of it was recorded, or recording stopped.\n";

struct Options {
  std::string socket;
  std::string setup;  // steps that configure device 1 before it is plugged
  std::string script;
  bool unplugged = false;
  bool ble = false;
  bool exitOnEof = false;
};

// Turns the arguments into step text. For example, --dpi 800 becomes "dpi 800;" in setup, because
// the option name without its dashes is also the step's name. Each --script and --script-file adds
// to the script in order, separated by newlines. It returns false on an unknown argument, a
// missing value, an unreadable script file, or no socket.
bool parseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) return false;
      out = argv[++i];
      return true;
    };
    std::string v;
    if (arg == "--socket") {
      if (!value(options.socket)) return false;
    } else if (arg == "--model" || arg == "--battery" || arg == "--dpi" || arg == "--version") {
      if (!value(v)) return false;
      options.setup += arg.substr(2) + " " + v + ";";
    } else if (arg == "--script") {
      if (!value(v)) return false;
      options.script += v + "\n";
    } else if (arg == "--script-file") {
      if (!value(v)) return false;
      std::ifstream file(v);
      if (!file) return false;
      std::stringstream text;
      text << file.rdbuf();
      options.script += text.str() + "\n";
    } else if (arg == "--pcm") {
      options.setup += "pcm on;";
    } else if (arg == "--unplugged") {
      options.unplugged = true;
    } else if (arg == "--ble") {
      options.ble = true;
    } else if (arg == "--exit-on-eof") {
      options.exitOnEof = true;
    } else {
      return false;
    }
  }
  return !options.socket.empty();
}

// Bad step text ends the program with status 2 and the usage text, before any socket is opened.
std::vector<devsim::ScriptStep> stepsOrDie(const std::string& text) {
  std::string error;
  auto steps = devsim::DevsimScript::parse(text, error);
  if (!steps) {
    std::cerr << "tessaly-devsim: " << error << "\n" << kUsage;
    std::exit(2);
  }
  return *steps;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!parseOptions(argc, argv, options)) {
    std::cerr << kUsage;
    return 2;
  }
  // Both texts are parsed before anything starts, so a bad step stops the program before it
  // listens.
  const auto setup = stepsOrDie(options.setup);
  const auto script = stepsOrDie(options.script);

  // Signals are taken by a thread of their own, so the loop can end cleanly.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  // Blocked here, before any thread starts, so every thread inherits the mask and SIGINT and
  // SIGTERM wait for the sigwait thread instead of killing the process.
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  platform::StdLoop loop;
  devsim::DevsimServer server(loop, options.socket, devsim::printLine);
  // Device 1 is configured with the other ids before it is started and plugged, so the first plug
  // already shows them.
  if (options.ble) {
    devsim::SimDeviceSettings settings;
    settings.description.productId = 0x8266;
    settings.description.vendorId = 0x248B;
    server.configure(1, settings);
  }
  if (!server.start()) {
    std::cerr << "tessaly-devsim: cannot listen on " << options.socket << "\n";
    return 1;
  }
  devsim::ScriptRunner runner(loop, server, [&loop] { loop.quit(); });
  // Setup steps are queued before device 1 is plugged, then the script steps after it. This order
  // is what lets setup configure the device before the plug.
  loop.post([&] {
    runner.add(setup);
    if (!options.unplugged) server.plug(1);
    runner.add(script);
  });

  std::thread([&loop, &runner, exitOnEof = options.exitOnEof] {
    // Each input line is parsed on this thread. A bad line is reported and skipped, and the others
    // are still read.
    for (std::string line; std::getline(std::cin, line);) {
      std::string error;
      auto steps = devsim::DevsimScript::parse(line, error);
      if (!steps) {
        devsim::printLine("error " + error);
        continue;
      }
      // Steps are handed to the runner on the loop, the only thread that touches the runner.
      loop.post([&runner, s = *steps] { runner.add(s); });
    }
    // The quit is posted after the last line's steps, so the runner has been given them before the
    // loop ends.
    if (exitOnEof) loop.post([&loop] { loop.quit(); });
  }).detach();
  std::thread([&loop, signals] {
    int signal = 0;
    sigwait(&signals, &signal);
    loop.quit();
  }).detach();

  devsim::printLine("listening " + options.socket);
  loop.run();
  server.stop();
  devsim::printLine("bye");
  std::_Exit(0);  // the input and signal threads may still be blocked
}
