#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/Loop.h"

// One program per user session. A start finds out whether another instance already runs; if so
// it hands over its verb on the instance channel and ends, otherwise it becomes the instance.
// Desktop shortcuts can be bound to the verbs.

// What a start asks for. Plain start and --show: the main window comes to the front (a plain
// start with no instance running simply starts the program). --quit: the running one ends.
// --capture: the running one (or this start, when none runs) starts a screen capture.
enum class InstanceVerb { Show, Quit, Capture };

struct CommandLine {
  InstanceVerb verb = InstanceVerb::Show;
  bool help = false;
  bool version = false;  // --version: print the version and end
  std::string error;     // set for an argument the program does not know
};

// The arguments after the program's name.
CommandLine parseCommandLine(const std::vector<std::string>& args);
std::string usageText();

// One request is one short line: the verb's name. The reply is one line as well.
std::string instanceRequestLine(InstanceVerb verb);
std::optional<InstanceVerb> parseInstanceRequest(const std::string& line);
inline constexpr const char* kInstanceReplyOk = "ok";

// The folder of the instance lock and socket: $XDG_RUNTIME_DIR/tessaly, or, when the session has
// no runtime folder, one of the user's own under /tmp. Empty or relative runtime paths are
// ignored, as the XDG rules say.
std::string instanceDirectory(const char* runtimeDir, unsigned uid);

// What a start that handed over its verb ends with: 0 once the running instance said ok;
// otherwise 1 and a sentence for the terminal.
int handOverStatus(const std::optional<std::string>& reply, std::string* message);

// The running instance's side of the channel: answers each request line and runs the verb on the
// main loop after the answer has gone out (quitting first would lose the reply).
class InstanceRequestHandler {
 public:
  struct Actions {
    std::function<void()> show;
    std::function<void()> quit;
    std::function<void()> capture;
  };
  InstanceRequestHandler(platform::Loop& mainLoop, Actions actions);

  // The reply line: "ok", or a refusal naming the problem.
  std::string answer(const std::string& line);

 private:
  platform::Loop& mainLoop_;
  Actions actions_;
};
