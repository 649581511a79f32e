// Offline recognition time of a 1920 × 1080 capture and of a small crop, beside Debian's
// tesseract command line on the same images in the same run (Chinese and English data for
// both). Ours reuses one loaded Tesseract instance, as the program does; the command loads its
// data on every run, so its time includes that start-up. Counters: the lines read and, for ours,
// the factor the image was read at.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ocr/TesseractLineRecognizer.h"

extern char** environ;

namespace {

std::string path(const std::string& name) {
  return std::string(TESSALY_OCR_DATA) + "/" + name;
}

std::string readFile(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

TesseractLineRecognizer& recognizer() {
  static TesseractLineRecognizer instance;
  return instance;
}

void ours(benchmark::State& state, const std::string& name) {
  const std::string png = readFile(path(name));
  OcrResult result = recognizer().recognize(png);  // loads the data before timing
  for (auto _ : state) {
    result = recognizer().recognize(png);
    benchmark::DoNotOptimize(result);
  }
  state.counters["lines"] = static_cast<double>(result.lines.size());
  state.counters["scale"] = result.detail == "read at 3x" ? 3 : 1;
  if (result.kind != OcrResult::Kind::lines) state.SkipWithError(result.detail.c_str());
}

// Runs `tesseract FILE OUT -l chi_sim+eng` and counts the non-empty lines it wrote.
int commandLine(const std::string& image, const std::string& outBase) {
  std::vector<std::string> args = {"tesseract", image, outBase, "-l", "chi_sim+eng"};
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, "tesseract", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  std::istringstream text(readFile(outBase + ".txt"));
  int lines = 0;
  for (std::string line; std::getline(text, line);) {
    if (line.find_first_not_of(" \t\f\r") != std::string::npos) ++lines;
  }
  return lines;
}

void command(benchmark::State& state, const std::string& name) {
  char folder[] = "/tmp/ocr-bench-XXXXXX";
  if (!mkdtemp(folder)) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const std::string outBase = std::string(folder) + "/out";
  int lines = 0;
  for (auto _ : state) lines = commandLine(path(name), outBase);
  std::remove((outBase + ".txt").c_str());
  rmdir(folder);
  state.counters["lines"] = lines;
  if (lines < 0) state.SkipWithError("tesseract did not run");
}

void OursCapture1920x1080(benchmark::State& state) {
  ours(state, "capture_1920x1080.png");
}
void CommandCapture1920x1080(benchmark::State& state) {
  command(state, "capture_1920x1080.png");
}
void OursSmallCrop(benchmark::State& state) {
  ours(state, "small_crop.png");
}
void CommandSmallCrop(benchmark::State& state) {
  command(state, "small_crop.png");
}

// A few runs each: one reading of the capture takes seconds.
BENCHMARK(OursCapture1920x1080)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(CommandCapture1920x1080)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(OursSmallCrop)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();
BENCHMARK(CommandSmallCrop)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
