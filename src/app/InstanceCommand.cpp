/*
 * Parses the command line into one verb, converts verbs to and from the one-line requests of the
 * instance channel, picks the folder of the lock and socket, and answers requests in the running
 * instance by posting the matching action to the main loop. kVerbs is the single table every
 * conversion walks, so a verb's option and request name are defined in one place.
 */
#include "app/InstanceCommand.h"

#include <array>
#include <utility>

#include "core/QvUtils.h"

namespace {

struct VerbName {
  InstanceVerb verb;
  const char* option;
  const char* request;
};

constexpr std::array<VerbName, 3> kVerbs = {{
    {InstanceVerb::Show, "--show", "show"},
    {InstanceVerb::Quit, "--quit", "quit"},
    {InstanceVerb::Capture, "--capture", "capture"},
}};

// How a line from another process is quoted: printable ASCII only, and short.
std::string quoted(const std::string& line, std::size_t limit = 32) {
  std::string out;
  // Each byte outside printable ASCII, a newline included, becomes '?'; a 40-character line shows
  // its first 32 characters followed by "..." inside the quotes.
  for (char c : line.substr(0, limit)) out += (c >= 0x20 && c < 0x7F) ? c : '?';
  if (line.size() > limit) out += "...";
  return "\"" + out + "\"";
}

}  // namespace

// Arguments are read left to right; help and version only set flags. Repeating one verb is
// accepted, but a second, different verb or an unknown argument returns at once with error set and
// the rest unread. Example: {"--capture", "--capture"} gives Capture; {"--show", "--quit"} gives
// an error.
CommandLine parseCommandLine(const std::vector<std::string>& args) {
  CommandLine line;
  bool verbGiven = false;
  for (const std::string& arg : args) {
    if (arg == "--help" || arg == "-h") {
      line.help = true;
      continue;
    }
    if (arg == "--version") {
      line.version = true;
      continue;
    }
    bool known = false;
    for (const VerbName& v : kVerbs) {
      if (arg != v.option) continue;
      known = true;
      if (verbGiven && line.verb != v.verb) {
        line.error = "two verbs given: give one of --show, --quit and --capture, not both";
        return line;
      }
      line.verb = v.verb;
      verbGiven = true;
    }
    if (!known) {
      line.error = "unknown argument " + quoted(arg) + " (try --help)";
      return line;
    }
  }
  return line;
}

std::string usageText() {
  return "Usage: tessaly [--show | --quit | --capture]\n"
         "       tessaly --version\n"
         "Starts Tessaly, or, when it already runs in this session, shows its main window.\n"
         "  --show   bring the main window of the running program to the front\n"
         "           (starts the program when it does not run)\n"
         "  --quit   end the running program (does nothing when it does not run)\n"
         "  --capture  start a screen capture (starts the program when it does not run); bind\n"
         "           it to a desktop shortcut where the program's own keys cannot work\n"
         "  --version  print the version and end\n";
}

std::string instanceRequestLine(InstanceVerb verb) {
  for (const VerbName& v : kVerbs) {
    if (v.verb == verb) return v.request;
  }
  // Reached only for a verb missing from kVerbs.
  return "";
}

std::optional<InstanceVerb> parseInstanceRequest(const std::string& line) {
  for (const VerbName& v : kVerbs) {
    if (line == v.request) return v.verb;
  }
  return std::nullopt;
}

// Only an absolute runtime path is used. Trailing slashes are trimmed, so "/run/user/1000/"
// becomes "/run/user/1000" before the folder name is appended, and "/" alone becomes empty so the
// result has no double slash; otherwise uid 1000 gives a folder under /tmp ending in "-1000".
std::string instanceDirectory(const char* runtimeDir, unsigned uid) {
  if (runtimeDir && runtimeDir[0] == '/') {
    std::string dir = runtimeDir;
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return (dir == "/" ? "" : dir) + "/tessaly";
  }
  return "/tmp/tessaly-" + std::to_string(uid);
}

// Any reply other than exactly the ok line counts as a refusal, and no reply at all as an instance
// that exists but does not answer; the message is written only when a pointer is given.
int handOverStatus(const std::optional<std::string>& reply, std::string* message) {
  if (reply && *reply == kInstanceReplyOk) return 0;
  if (message) {
    *message = reply ? "tessaly: the running program refused the request: " + quoted(*reply, 80)
                     : "tessaly: another instance runs in this session but does not answer; end "
                       "it, or wait until it has started, and try again.";
  }
  return 1;
}

InstanceRequestHandler::InstanceRequestHandler(platform::Loop& mainLoop, Actions actions)
    : mainLoop_(mainLoop), actions_(std::move(actions)) {}

// The action is posted, not called, so the reply goes out before it runs. An unknown line is
// logged and refused with nothing posted; an empty action is skipped but still answered ok.
std::string InstanceRequestHandler::answer(const std::string& line) {
  const std::optional<InstanceVerb> verb = parseInstanceRequest(line);
  if (!verb) {
    std::string refusal = "unknown request " + quoted(line);
    QvUtils::M_LOG("instance channel: " + refusal);
    return refusal;
  }
  const std::function<void()>& action = *verb == InstanceVerb::Quit      ? actions_.quit
                                        : *verb == InstanceVerb::Capture ? actions_.capture
                                                                         : actions_.show;
  if (action) mainLoop_.post(action);
  return kInstanceReplyOk;
}
