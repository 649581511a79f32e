// Time from a capture request to the frozen, dimmed overlay painted on every monitor, for our
// program (`tessaly --capture` handed to the running instance) and for Flameshot (`flameshot gui`
// handed to its running daemon over D-Bus), on the same Xvfb in the same run. The Xvfb screen is
// split into two monitors with xrandr, the second 200 pixels lower, under openbox.
//
// One round: start the requesting client; poll the root window's pixels at a point of each
// monitor until both show the dimmed picture; that is the round's time. Escape ends the capture
// and the next round waits until the desktop shows undimmed again. At the end the mean of each
// side and ours over Flameshot's are printed.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "TempDir.h"
#include "XvfbServer.h"

// Xlib last: its macros clash with the C++ headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr unsigned long kRoot = 0x406080;

// Everything both programs run in: the display, a window manager, a session bus.
class Desktop {
 public:
  Desktop() {
    if (!x_.running()) return;
    display_ = XOpenDisplay(x_.display().c_str());
    if (!display_) return;
    sh("xrandr --setmonitor A 800/211x800/211+0+0 screen >/dev/null");
    sh("xrandr --setmonitor B 480/127x600/159+800+200 none >/dev/null");
    sh("xsetroot -solid '#406080'");
    wm_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"/usr/bin/openbox", "--sm-disable"}, env());
    bus_ =
        std::make_unique<ChildProcess>(std::vector<std::string>{"/usr/bin/dbus-daemon", "--session",
                                                                "--nofork", "--print-address=1"},
                                       env());
    const std::size_t end = bus_->waitFor("\n", 0, std::chrono::seconds(10));
    if (end != std::string::npos) busAddress_ = bus_->output().substr(0, end - 1);
    // The pointer rests on a small window of monitor A: our hover highlights it, not a whole
    // monitor, so both monitors dim around the probes.
    const Window small =
        XCreateSimpleWindow(display_, DefaultRootWindow(display_), 700, 20, 60, 60, 0, 0, 0xFF0000);
    XSizeHints hints{};
    hints.flags = USPosition;
    hints.x = 700;
    hints.y = 20;
    XSetWMNormalHints(display_, small, &hints);
    XMapWindow(display_, small);
    XSync(display_, False);
    sh("sleep 1; xdotool mousemove 725 60");
  }
  ~Desktop() {
    if (display_) XCloseDisplay(display_);
  }
  bool ready() const { return display_ && !busAddress_.empty(); }

  std::vector<std::string> env() const {
    const char* path = std::getenv("PATH");
    return {"DISPLAY=" + x_.display(),
            "PATH=" + std::string(path ? path : "/usr/bin:/bin"),
            "HOME=" + home_.path().string(),
            "XDG_CONFIG_HOME=" + home_.path().string(),
            "XDG_RUNTIME_DIR=" + home_.path().string(),
            "QT_QPA_PLATFORM=xcb",
            "DBUS_SESSION_BUS_ADDRESS=" + busAddress_,
            "ASAN_OPTIONS=detect_leaks=0"};
  }
  int sh(const std::string& command) const {
    return std::system(("export DISPLAY=" + x_.display() + "; " + command).c_str());
  }
  unsigned long pixel(int x, int y) {
    XImage* image =
        XGetImage(display_, DefaultRootWindow(display_), x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image) return 0;
    const unsigned long p = XGetPixel(image, 0, 0) & 0xFFFFFF;
    XDestroyImage(image);
    return p;
  }
  // Both monitors show something other than the bare desktop at their probe points.
  bool overlaysShown() { return pixel(20, 780) != kRoot && pixel(1250, 780) != kRoot; }
  bool desktopBare() { return pixel(20, 780) == kRoot && pixel(1250, 780) == kRoot; }

 private:
  testsupport::XvfbServer x_;
  testsupport::TempDir home_;
  Display* display_ = nullptr;
  std::unique_ptr<ChildProcess> wm_;
  std::unique_ptr<ChildProcess> bus_;
  std::string busAddress_;
};

Desktop& desktop() {
  static Desktop d;
  return d;
}

// Runs a client to its end (the request is handed over then).
void runToEnd(const std::vector<std::string>& argv) {
  std::vector<std::string> args = argv;
  std::vector<std::string> vars = desktop().env();
  std::vector<char*> cargv;
  std::vector<char*> cenv;
  for (auto& a : args) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  for (auto& v : vars) cenv.push_back(v.data());
  cenv.push_back(nullptr);
  pid_t pid = 0;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  if (posix_spawn(&pid, cargv[0], &actions, nullptr, cargv.data(), cenv.data()) == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
  }
  posix_spawn_file_actions_destroy(&actions);
}

template <typename F>
bool waitUntil(F condition, std::chrono::milliseconds limit) {
  const auto end = Clock::now() + limit;
  while (Clock::now() < end) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  return false;
}

std::map<std::string, std::vector<double>> g_rounds;

// Escape ends the capture; a client that waits for the capture's end (flameshot gui) ends then.
void endCapture(std::thread& client) {
  desktop().sh("xdotool key Escape");
  waitUntil([] { return desktop().desktopBare(); }, std::chrono::seconds(10));
  client.join();
}

// One side: its daemon runs for the whole benchmark; each round is one request.
void measure(benchmark::State& state, const std::string& name, std::vector<std::string> daemon,
             std::vector<std::string> request, const std::string& readyLine) {
  if (!desktop().ready()) {
    state.SkipWithError("no Xvfb or session bus");
    return;
  }
  ChildProcess server(daemon, desktop().env());
  // A request before the daemon owns its channel would start a second program.
  if (!readyLine.empty() && server.waitFor(readyLine) == std::string::npos) {
    state.SkipWithError((name + " did not start").c_str());
    return;
  }
  // Warm-up request: the daemon is up once it answers one.
  bool up = false;
  for (int attempt = 0; attempt < 60 && !up; ++attempt) {
    std::thread client([&] { runToEnd(request); });
    up = waitUntil([] { return desktop().overlaysShown(); }, std::chrono::seconds(2));
    endCapture(client);
  }
  if (!up) {
    state.SkipWithError((name + " never showed its overlay").c_str());
    return;
  }
  for (auto _ : state) {
    const auto start = Clock::now();
    std::thread client([&] { runToEnd(request); });
    const bool shown =
        waitUntil([] { return desktop().overlaysShown(); }, std::chrono::seconds(20));
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    endCapture(client);
    if (!shown) {
      state.SkipWithError((name + ": an overlay did not show").c_str());
      break;
    }
    state.SetIterationTime(seconds);
    g_rounds[name].push_back(seconds * 1000);
  }
}

void BM_Tessaly(benchmark::State& state) {
  measure(state, "tessaly", {TESSALY_BINARY}, {TESSALY_BINARY, "--capture"}, "dictation:");
}
void BM_Flameshot(benchmark::State& state) {
  measure(state, "flameshot", {"/usr/bin/flameshot"}, {"/usr/bin/flameshot", "gui"}, "");
}

BENCHMARK(BM_Tessaly)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Flameshot)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

double mean(const std::vector<double>& v) {
  double sum = 0;
  for (double x : v) sum += x;
  return v.empty() ? 0 : sum / static_cast<double>(v.size());
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  const double ours = mean(g_rounds["tessaly"]);
  const double theirs = mean(g_rounds["flameshot"]);
  std::printf("capture request to overlays on both monitors: tessaly %.1f ms, flameshot %.1f ms",
              ours, theirs);
  if (theirs > 0) std::printf(", ours / flameshot = %.2f", ours / theirs);
  std::printf("\n");
  return 0;
}
