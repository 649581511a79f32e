// The real program binary: without a display it says so and stops; under Xvfb it shows its main
// window; on a desktop with a window manager it never takes the focus from the application the
// user is typing into.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "ChildProcess.h"
#include "DesktopSession.h"
#include "ProgramEnvironment.h"
#include "ServiceEmulator.h"
#include "TempDir.h"
#include "XvfbServer.h"

extern char** environ;

namespace {

using testsupport::envOr;
using testsupport::readFile;
using testsupport::runCommand;

constexpr auto kLimit = std::chrono::seconds(40);

std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += line + "\n";
  return out;
}

// A program started by the test with its output in a file; it can be waited for with a limit.
class Started {
 public:
  Started(std::vector<std::string> argv, std::vector<std::string> env, const std::string& log)
      : log_(log) {
    std::vector<char*> cargv, cenv;
    for (auto& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    for (auto& v : env) cenv.push_back(v.data());
    cenv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    if (::posix_spawn(&pid_, cargv[0], &actions, nullptr, cargv.data(), cenv.data()) != 0)
      pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Started() {
    if (pid_ > 0) kill(SIGKILL);
    waitExit();
  }
  Started(const Started&) = delete;
  Started& operator=(const Started&) = delete;

  void kill(int signal) const {
    if (pid_ > 0) ::kill(pid_, signal);
  }
  // The exit status once it has ended, or nothing while it still runs after the limit.
  std::optional<int> waitExit(std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    if (status_) return status_;
    if (pid_ <= 0) return std::nullopt;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return status_;
      }
      if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  bool running() { return !waitExit(std::chrono::milliseconds(0)); }
  std::string output() const { return readFile(log_); }

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
  std::string log_;
};

// The command `make run` runs for this build folder, as make itself prints it.
std::string makeRunCommand() {
  const std::string plan = runCommand("make -n --no-print-directory -C " TESSALY_SOURCE_DIR
                                      " run BUILD=" TESSALY_BUILD_DIR " 2>&1")
                               .output;
  std::istringstream lines(plan);
  for (std::string line; std::getline(lines, line);) {
    if (line.find("run-app") != std::string::npos) return line;
  }
  return "";
}

}  // namespace

TEST(Program, WithoutADisplayItSaysSoInOneSentence) {
  // The program itself, and `make run`'s command for this build.
  const std::string makeRun = makeRunCommand();
  ASSERT_NE(makeRun.find("run-app"), std::string::npos) << makeRun;
  for (const std::string& command :
       {std::string(TESSALY_BINARY), "cd " TESSALY_SOURCE_DIR " && " + makeRun}) {
    SCOPED_TRACE(command);
    const auto ran = runCommand("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM sh -c '" +
                                command + "' 2>&1");
    const std::string& output = ran.output;
    ASSERT_LT(ran.status, 128) << "ended by a signal";
    EXPECT_EQ(ran.status, 1);
    EXPECT_NE(output.find("tessaly: "), std::string::npos) << output;
    EXPECT_NE(output.find("display"), std::string::npos) << output;
    EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << output;
    EXPECT_EQ(output.find("Aborted"), std::string::npos) << output;
  }
}

// Arguments are read before anything else: no display, session or device is touched for them.
TEST(Program, ArgumentsAreCheckedFirst) {
  struct Case {
    const char* args;
    int status;
    const char* said;
  };
  const Case cases[] = {{"--help", 0, "Usage: tessaly [--show | --quit | --capture]"},
                        {"--frobnicate", 2, "tessaly: unknown argument \"--frobnicate\""},
                        {"--show --quit", 2, "not both"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const auto ran =
        runCommand("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " TESSALY_BINARY " " +
                   std::string(c.args) + " 2>&1");
    const std::string& output = ran.output;
    ASSERT_LT(ran.status, 128) << "ended by a signal";
    EXPECT_EQ(ran.status, c.status);
    EXPECT_NE(output.find(c.said), std::string::npos) << output;
  }
}

TEST(Program, ShowsItsMainWindowUnderXvfb) {
  testsupport::XvfbServer x;
  ASSERT_TRUE(x.running()) << "Xvfb did not start";
  testsupport::TempDir home;
  const std::string env = "env DISPLAY=" + x.display() +
                          " XDG_CONFIG_HOME=" + home.path().string() + " QT_QPA_PLATFORM=xcb ";
  ChildProcess app({TESSALY_BINARY}, testsupport::programEnvironment(x.display(), home.path()));
  ASSERT_TRUE(app.started());

  // Wait (bounded) for a 704 x 448 top-level window titled Tessaly.
  bool shown = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!shown && std::chrono::steady_clock::now() < deadline) {
    const std::string tree = runCommand(env + "xwininfo -root -tree 2>/dev/null").output;
    shown = tree.find("\"Tessaly\": (\"tessaly\"") != std::string::npos &&
            tree.find("704x448") != std::string::npos;
    if (!shown) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_TRUE(shown);
  // The settings file was written with the start-up resets.
  EXPECT_TRUE(std::filesystem::exists(home.path() / "tessaly" / "settings.json"));
}

// The user is typing into their application while the program starts and an utterance runs: the
// start-up, the voice windows and the typing never move the focus, not even for a moment.
TEST(Program, LeavesTheFocusWithTheUsersApplication) {
  testsupport::DesktopSession desktop;
  ASSERT_TRUE(desktop.ready()) << "Xvfb with openbox did not start";
  testsupport::TempDir dir;
  ServiceEmulator dictation;
  ASSERT_NE(dictation.port(), 0) << dictation.startError();
  const std::string servicesFile = dictation.writeServicesFile(dir.file("services.json"));
  std::filesystem::create_directories(dir.path() / "tessaly");
  std::ofstream(dir.file("tessaly/settings.json")) << R"({"wave_mode": "0"})";
  const std::string path = "PATH=" + envOr("PATH");
  const std::string socket = dir.file("devsim.sock");
  ChildProcess sim({DEVSIM_BINARY, "--socket", socket, "--model", "a5"}, {path});
  ASSERT_NE(sim.waitFor("listening", 0, kLimit), std::string::npos) << sim.output();

  const std::string typed = dir.file("typed.txt");
  ChildProcess target({XTARGET_BINARY, "--out", typed}, {"DISPLAY=" + desktop.display()});
  ASSERT_NE(target.waitFor("READY", 0, kLimit), std::string::npos) << target.output();
  unsigned long targetWindow = 0;
  ASSERT_TRUE(testsupport::DesktopSession::waitUntil([&] {
    targetWindow = desktop.findClient("tessaly-xtarget");
    return targetWindow != 0 && desktop.activeWindow() == targetWindow;
  })) << "openbox did not make the target the active window";
  testsupport::FocusRecorder recorder(desktop.display(), targetWindow);
  ASSERT_TRUE(recorder.watching());

  ChildProcess app({TESSALY_BINARY},
                   testsupport::programEnvironment(
                       desktop.display(), dir.path(),
                       {"TESSALY_DEVSIM=" + socket, "TESSALY_SERVICES=" + servicesFile}));
  ASSERT_NE(app.waitFor("device model", 0, kLimit), std::string::npos) << app.output();
  // The main window still shows at start, behind the user's application or beside it.
  EXPECT_TRUE(testsupport::DesktopSession::waitUntil([&] {
    const unsigned long main = desktop.findClient("Tessaly", 704);
    return main != 0 && desktop.viewable(main);
  })) << "the main window did not show";

  // One utterance: the correction window shows and the text is typed into the target.
  sim.writeLine("press left");
  ASSERT_NE(sim.waitFor("cmd 0x03", 0, kLimit), std::string::npos) << sim.output() << app.output();
  sim.writeLine("say hello");
  EXPECT_TRUE(testsupport::DesktopSession::waitUntil([&] {
    return desktop.overlayShows("Tessaly");
  })) << "no voice window showed";
  sim.writeLine("wait 1400");
  sim.writeLine("release left");
  ASSERT_NE(sim.waitFor("cmd 0x04", 0, kLimit), std::string::npos) << sim.output();
  EXPECT_TRUE(testsupport::DesktopSession::waitUntil([&] { return readFile(typed) == "hello"; }))
      << "typed: " << readFile(typed) << "\n"
      << app.output();

  recorder.stop();
  EXPECT_EQ(joined(recorder.losses()), "");
  EXPECT_EQ(desktop.inputFocus(), targetWindow);
  EXPECT_EQ(desktop.activeWindow(), targetWindow);
}

// `make run` starts the program; later starts reach it instead of running a second program that
// would read the same devices: a plain start and --show bring its window to the front (also after
// the window was closed on a desktop without a tray), --quit ends it. A crashed instance's files
// do not block the next start.
TEST(Program, MakeRunStartsOneInstanceThatLaterStartsReach) {
  testsupport::DesktopSession desktop;
  ASSERT_TRUE(desktop.ready()) << "Xvfb with openbox did not start";
  testsupport::TempDir dir;
  const std::vector<std::string> env =
      testsupport::programEnvironment(desktop.display(), dir.path());
  const auto later = [&](const std::string& arg, const std::string& log) {
    std::vector<std::string> argv = {TESSALY_BINARY};
    if (!arg.empty()) argv.push_back(arg);
    Started start(argv, env, dir.file(log));
    const std::optional<int> status = start.waitExit();
    return std::make_pair(status ? *status : -1, start.output());
  };
  const auto mainWindowShows = [&](unsigned long* window) {
    return testsupport::DesktopSession::waitUntil([&] {
      *window = desktop.findClient("Tessaly", 704);
      return *window != 0 && desktop.viewable(*window);
    });
  };

  const std::string command = makeRunCommand();
  ASSERT_NE(command.find(TESSALY_BUILD_DIR), std::string::npos) << command;
  Started first({"/bin/sh", "-c", "cd " TESSALY_SOURCE_DIR " && exec " + command}, env,
                dir.file("first.log"));
  unsigned long mainWindow = 0;
  ASSERT_TRUE(mainWindowShows(&mainWindow)) << first.output();
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "tessaly" / "settings.json"));

  // The user works elsewhere, then starts the program again.
  ChildProcess target({XTARGET_BINARY, "--out", dir.file("typed.txt")},
                      {"DISPLAY=" + desktop.display()});
  ASSERT_NE(target.waitFor("READY", 0, kLimit), std::string::npos) << target.output();
  const unsigned long targetWindow = desktop.findClient("tessaly-xtarget");
  ASSERT_TRUE(testsupport::DesktopSession::waitUntil(
      [&] { return desktop.activeWindow() == targetWindow; }));
  // A click there: the window manager now knows the user is busy in the target, and refuses
  // activation requests that do not come from the user.
  desktop.click(targetWindow);
  const auto [secondStatus, secondOutput] = later("", "second.log");
  EXPECT_EQ(secondStatus, 0) << secondOutput;
  EXPECT_TRUE(testsupport::DesktopSession::waitUntil([&] {
    return desktop.activeWindow() == mainWindow && desktop.inputFocus() == mainWindow;
  })) << "the running program's window did not come to the front";
  EXPECT_TRUE(first.running()) << first.output();

  // No tray here: closing the window keeps the program; --show brings the window back.
  desktop.closeWindow(mainWindow);
  ASSERT_TRUE(
      testsupport::DesktopSession::waitUntil([&] { return !desktop.viewable(mainWindow); }));
  EXPECT_TRUE(first.running()) << first.output();
  EXPECT_EQ(later("--show", "show.log").first, 0);
  EXPECT_TRUE(mainWindowShows(&mainWindow));  // a new X window
  EXPECT_TRUE(
      testsupport::DesktopSession::waitUntil([&] { return desktop.activeWindow() == mainWindow; }));

  EXPECT_EQ(later("--quit", "quit.log").first, 0);
  EXPECT_EQ(first.waitExit(), 0) << first.output();
  const auto [noneStatus, noneOutput] = later("--quit", "quit-none.log");
  EXPECT_EQ(noneStatus, 0);
  EXPECT_NE(noneOutput.find("not running"), std::string::npos) << noneOutput;

  // A crash leaves the lock and socket files behind: the next start runs all the same.
  {
    Started crashing({TESSALY_BINARY}, env, dir.file("crashing.log"));
    ASSERT_TRUE(mainWindowShows(&mainWindow)) << crashing.output();
    // It listens for later starts a moment after its window shows.
    ASSERT_TRUE(testsupport::DesktopSession::waitUntil([&] {
      return std::filesystem::exists(dir.path() / "tessaly" / "instance.sock");
    })) << crashing.output();
    crashing.kill(SIGKILL);
    crashing.waitExit();
  }
  ASSERT_TRUE(std::filesystem::exists(dir.path() / "tessaly" / "instance.sock"));
  Started next({TESSALY_BINARY}, env, dir.file("next.log"));
  ASSERT_TRUE(testsupport::DesktopSession::waitUntil([&] {
    return desktop.findClient("Tessaly", 704) != 0 &&
           desktop.viewable(desktop.findClient("Tessaly", 704));
  })) << next.output();
  EXPECT_EQ(later("--quit", "quit-next.log").first, 0);
  EXPECT_EQ(next.waitExit(), 0) << next.output();
}
