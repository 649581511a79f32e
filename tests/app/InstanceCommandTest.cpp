// One instance per session, the logic half: the command line, the request lines, the folder of
// the lock and socket, and what the running instance does with a request.
#include <gtest/gtest.h>

#include "ManualLoop.h"
#include "app/InstanceCommand.h"

namespace {

// An empty errorPart means the arguments must parse with no error, giving verb and help. Otherwise
// only the error text is checked.
struct ArgsCase {
  std::vector<std::string> args;
  InstanceVerb verb;
  bool help;
  std::string errorPart;  // empty: accepted
};

}  // namespace

// No arguments means Show, a repeated --quit is accepted, help may come with a verb, and --show
// with --quit is refused. Every error must contain its part and stay under 80 characters. The last
// case shows an escape character as "?" and a long argument cut short inside quotes.
TEST(InstanceCommand, CommandLine) {
  const std::vector<ArgsCase> cases = {
      {{}, InstanceVerb::Show, false, ""},
      {{"--show"}, InstanceVerb::Show, false, ""},
      {{"--quit"}, InstanceVerb::Quit, false, ""},
      {{"--quit", "--quit"}, InstanceVerb::Quit, false, ""},
      {{"--help"}, InstanceVerb::Show, true, ""},
      {{"-h", "--quit"}, InstanceVerb::Quit, true, ""},
      {{"--show", "--quit"}, InstanceVerb::Show, false, "not both"},
      {{"--qiut"}, InstanceVerb::Show, false, "unknown argument \"--qiut\""},
      {{"show"}, InstanceVerb::Show, false, "unknown argument \"show\""},
      // An argument from outside is quoted printable and short.
      {{"\x1b[2J" + std::string(100, 'x')}, InstanceVerb::Show, false, "\"?[2Jxxx"},
  };
  for (const ArgsCase& c : cases) {
    std::string shown;
    for (const std::string& a : c.args) shown += a + " ";
    SCOPED_TRACE(shown);
    const CommandLine line = parseCommandLine(c.args);
    if (c.errorPart.empty()) {
      EXPECT_EQ(line.error, "");
      EXPECT_EQ(line.verb, c.verb);
      EXPECT_EQ(line.help, c.help);
    } else {
      EXPECT_NE(line.error.find(c.errorPart), std::string::npos) << line.error;
      EXPECT_LT(line.error.size(), 80u) << line.error;
    }
  }
  EXPECT_NE(usageText().find("--quit"), std::string::npos);
  EXPECT_TRUE(parseCommandLine({"--version"}).version);
  EXPECT_FALSE(parseCommandLine({"--show"}).version);
  EXPECT_NE(usageText().find("--version"), std::string::npos);
}

// A line built from a verb parses back to that verb. A change of case, a trailing space or
// carriage return, a dash prefix or two lines in one give no verb.
TEST(InstanceCommand, RequestLinesRoundTripAndNothingElseIsAVerb) {
  for (InstanceVerb verb : {InstanceVerb::Show, InstanceVerb::Quit}) {
    EXPECT_EQ(parseInstanceRequest(instanceRequestLine(verb)), verb);
  }
  for (const char* line : {"", "Show", "show ", "quit\r", "--quit", "show\nquit"}) {
    EXPECT_EQ(parseInstanceRequest(line), std::nullopt) << line;
  }
}

// The folder is "tessaly" under the runtime folder, and a trailing slash there does not double the
// separator. With no runtime folder, an empty one or a relative one, it is "/tmp/tessaly-<uid>".
TEST(InstanceCommand, FolderOfTheLockAndSocket) {
  EXPECT_EQ(instanceDirectory("/run/user/1000", 1000), "/run/user/1000/tessaly");
  EXPECT_EQ(instanceDirectory("/run/user/1000/", 1000), "/run/user/1000/tessaly");
  // No runtime folder, or a relative one (which the XDG rules say to ignore): the user's own.
  EXPECT_EQ(instanceDirectory(nullptr, 1000), "/tmp/tessaly-1000");
  EXPECT_EQ(instanceDirectory("", 0), "/tmp/tessaly-0");
  EXPECT_EQ(instanceDirectory("run/user/5", 5), "/tmp/tessaly-5");
}

// Only the reply "ok" gives status 0 with an empty message. No reply gives 1 with "does not
// answer", and any other reply gives 1 with "refused".
TEST(InstanceCommand, LaterStartEndsWithTheInstancesAnswer) {
  std::string message;
  EXPECT_EQ(handOverStatus(std::string("ok"), &message), 0);
  EXPECT_EQ(message, "");
  EXPECT_EQ(handOverStatus(std::nullopt, &message), 1);
  EXPECT_NE(message.find("does not answer"), std::string::npos);
  EXPECT_EQ(handOverStatus(std::string("unknown request \"x\""), &message), 1);
  EXPECT_NE(message.find("refused"), std::string::npos);
}

// answer replies at once but only queues the action on the loop, so both actions run in request
// order when the loop runs. An unknown line is refused with its control character echoed as "?"
// and queues nothing.
TEST(InstanceCommand, TheInstanceAnswersFirstAndActsOnTheLoop) {
  testsupport::ManualLoop loop;
  std::vector<std::string> done;
  InstanceRequestHandler handler(
      loop, {[&] { done.push_back("show"); }, [&] { done.push_back("quit"); }});
  EXPECT_EQ(handler.answer("show"), "ok");
  EXPECT_EQ(handler.answer("quit"), "ok");
  EXPECT_TRUE(done.empty());  // the reply leaves before the program acts (and perhaps ends)
  loop.runUntilIdle();
  EXPECT_EQ(done, (std::vector<std::string>{"show", "quit"}));

  const std::string refused = handler.answer("rm -rf\x07");
  EXPECT_EQ(refused, "unknown request \"rm -rf?\"");
  loop.runUntilIdle();
  EXPECT_EQ(done.size(), 2u);
}
