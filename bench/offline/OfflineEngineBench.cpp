// The offline engine on the five LibriVox recordings of pocketsphinx-testdata, beside Debian's
// pocketsphinx_continuous on the same files in the same run: real-time factor (processing time
// over audio time) and word error rate against the recordings' transcription.
//
// Ours is measured behind the dictation socket seam (frames as the client writes them, 40 ms
// each, sent as fast as the engine takes them) with the model already loaded. The command loads
// its model on every run; its start-up, measured on a tenth of a second of silence, is shown and
// also taken off.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "WordErrorRate.h"
#include "core/MD5Util.h"
#include "platform/std/StdLoop.h"
#include "speech/AsrFrames.h"
#include "speech/AsrResultParser.h"
#include "speech/offline/OfflineAsrSocket.h"
#include "speech/offline/OfflineDictationEngine.h"
#include "speech/offline/PocketSphinxRecognizer.h"

// Declared so that posix_spawnp hands the child this process's environment, including the PATH it
// searches for the command.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
const std::string kLibrivox = TESSALY_POCKETSPHINX_TESTDATA "/librivox";
// 1280 bytes at 32000 bytes per second is 640 samples, which is 40 ms of audio per frame.
constexpr std::size_t kChunkBytes = 1280;

struct Recording {
  std::string id;
  std::vector<std::string> reference;
  std::vector<uint8_t> pcm;  // 16 kHz 16-bit mono
  // 16000 samples per second at 2 bytes each is 32000 bytes per second, so 320000 bytes of PCM
  // come to 10 s.
  double seconds() const { return static_cast<double>(pcm.size()) / 32000.0; }
};

// One side's result on one recording: the real-time factor, the word edit count from wordErrors,
// and the text that was recognised.
struct Outcome {
  double rtf = 0;
  std::size_t errors = 0;
  std::string hypothesis;
};

// A file that cannot be opened gives an empty vector, which wavData turns into no samples.
std::vector<uint8_t> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The samples of a RIFF/WAVE file: the "data" chunk.
std::vector<uint8_t> wavData(const std::vector<uint8_t>& file) {
  // Little-endian 32-bit field at byte offset `at`.
  auto u32 = [&](std::size_t at) {
    return static_cast<uint32_t>(file[at] | file[at + 1] << 8 | file[at + 2] << 16 |
                                 file[at + 3] << 24);
  };
  // Chunks start after the 12-byte RIFF header, and each chunk is a 4-byte id plus a 4-byte size;
  // the loop stops when no whole chunk header remains.
  for (std::size_t at = 12; at + 8 <= file.size();) {
    const uint32_t size = u32(at + 4);
    if (std::string(file.begin() + static_cast<long>(at),
                    file.begin() + static_cast<long>(at) + 4) == "data") {
      // Clamped, so a data chunk whose stated size runs past the end of the file yields only the
      // bytes present.
      const std::size_t end = std::min(file.size(), at + 8 + size);
      return std::vector<uint8_t>(file.begin() + static_cast<long>(at) + 8,
                                  file.begin() + static_cast<long>(end));
    }
    // Odd-sized chunks carry one pad byte, so a chunk of size 17 moves `at` on by 26.
    at += 8 + size + (size & 1);
  }
  // No data chunk: the recording has no samples.
  return {};
}

// "<s> words </s> (id)" lines.
std::vector<Recording> loadRecordings() {
  std::vector<Recording> out;
  std::ifstream in(kLibrivox + "/transcription");
  for (std::string line; std::getline(in, line);) {
    // Taken from the right, so the id is the last parenthesised group on the line.
    const auto open = line.rfind('(');
    const auto close = line.rfind(')');
    // Lines without an id are skipped and give no recording.
    if (open == std::string::npos || close == std::string::npos) continue;
    Recording r;
    r.id = line.substr(open + 1, close - open - 1);
    // wordsOf lowercases the words, and the sentence markers are dropped so they never count as
    // errors.
    for (auto& word : wordsOf(line.substr(0, open))) {
      if (word != "<s>" && word != "</s>") r.reference.push_back(word);
    }
    r.pcm = wavData(readFile(kLibrivox + "/" + r.id + ".wav"));
    out.push_back(std::move(r));
  }
  return out;
}

// The socket's events, for a thread that waits for the final result (the socket stays open
// until its client closes it) or for the end of a refused session.
class WaitingEvents final : public AsrSocket::Events {
 public:
  void socketDidConnect(AsrSocket&) override {}
  // A disconnect also ends the wait, and final_ stays empty when no final result came before it.
  void socketDidDisconnect(AsrSocket&, const std::optional<QvWebSocketError>&) override {
    std::lock_guard lock(mutex_);
    done_ = true;
    changed_.notify_all();
  }
  void socketDidReceiveMessage(AsrSocket&, const std::string& text) override {
    auto result = AsrResultParser::parse(text);
    // Only messages that parse and carry status 2 end the wait; all others are ignored.
    if (!result || result->status != 2) return;
    std::lock_guard lock(mutex_);
    final_ = result->text;
    done_ = true;
    changed_.notify_all();
  }
  std::string waitForFinal() {
    std::unique_lock lock(mutex_);
    // Gives up after five minutes and returns whatever final_ holds, which is empty on a timeout.
    changed_.wait_for(lock, std::chrono::minutes(5), [&] { return done_; });
    return final_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool done_ = false;
  std::string final_;
};

class Offline {
 public:
  // The loop must run before engine_.start(), because the engine and the socket factory were built
  // on it; the model load is then polled every 10 ms.
  Offline() {
    mainLoop_.start();
    const auto start = Clock::now();
    engine_.start();
    while (engine_.state() == OfflineDictationEngine::State::loading) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    loadSeconds = std::chrono::duration<double>(Clock::now() - start).count();
  }
  ~Offline() { mainLoop_.stop(); }
  // False when loading ended in any state other than ready.
  bool ready() const { return engine_.state() == OfflineDictationEngine::State::ready; }

  // One utterance of the whole recording, without progressive results (the final text only).
  std::pair<std::string, double> recognise(const std::vector<uint8_t>& pcm) {
    // Fresh events per utterance, so done_ and final_ of an earlier run never end this wait.
    auto events = std::make_shared<WaitingEvents>();
    auto socket = sockets_.makeSocket("", events);
    socket->connect();
    AsrUtterance utterance;
    utterance.asrLan.language = "en_us";
    // The clock covers Base64 encoding, every write and the wait for the final text, not only
    // recognition.
    const auto start = Clock::now();
    // The last chunk may be short: 100000 bytes make 78 whole chunks (99840 bytes) and one of 160.
    for (std::size_t at = 0; at < pcm.size(); at += kChunkBytes) {
      const std::string chunk =
          MD5Util::base64(pcm.data() + at, std::min(kChunkBytes, pcm.size() - at));
      // Only the first frame carries the utterance settings; the frames after it carry audio
      // alone.
      socket->writeString(at == 0 ? AsrFrames::first("bench", utterance, chunk)
                                  : AsrFrames::following(chunk));
    }
    socket->writeString(AsrFrames::end());
    std::string text = events->waitForFinal();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    socket->disconnect();
    // Released on the loop that delivers its events.
    mainLoop_.post([socket] {});
    return {text, seconds};
  }

  double loadSeconds = 0;

 private:
  // Declaration order matters: engine_ takes mainLoop_ and queues_, and sockets_ takes engine_, so
  // each is built after what it uses and destroyed before it.
  platform::StdLoop mainLoop_;
  platform::StdQueueFactory queues_;
  OfflineDictationEngine engine_{
      queues_, mainLoop_,
      std::make_unique<PocketSphinxLoader>(OfflineModel::inFolder(OfflineModel::kDebianFolder),
                                           TESSALY_MODEL_CHECK)};
  OfflineAsrSocketFactory sockets_{engine_, mainLoop_};
};

// pocketsphinx_continuous on one file: its transcript and the wall time of the whole run.
std::pair<std::string, double> continuous(const std::string& file) {
  // The same model folder as our engine, so both sides decode with one model.
  const std::string model = OfflineModel::kDebianFolder;
  std::vector<std::string> args = {"pocketsphinx_continuous",
                                   "-infile",
                                   file,
                                   "-hmm",
                                   model + "/en-us",
                                   "-lm",
                                   model + "/en-us.lm.bin",
                                   "-dict",
                                   model + "/cmudict-en-us.dict",
                                   "-logfn",
                                   "/dev/null"};
  // The pointers point into args, which must outlive the spawn.
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  int out[2];
  if (::pipe(out) != 0) return {"", 0};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's stdout becomes the pipe's write end, and it does not keep the read end open.
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  const auto start = Clock::now();
  pid_t pid = 0;
  const int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  std::string text;
  char buffer[4096];
  // Reads the whole transcript; nothing is read when the spawn failed.
  for (ssize_t n; spawned == 0 && (n = ::read(out[0], buffer, sizeof buffer)) > 0;) {
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(out[0]);
  int status = 0;
  if (spawned == 0) ::waitpid(pid, &status, 0);
  // The wall time includes spawning, model load, decoding and exit, which is why the start-up is
  // measured separately.
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  // Newlines become spaces so that a transcript over several lines reads as one stream of words.
  for (char& c : text) {
    if (c == '\n') c = ' ';
  }
  // A failed spawn gives empty text but still the time elapsed.
  return {spawned == 0 ? text : "", seconds};
}

double continuousStartup(const std::filesystem::path& silence) {
  // 3200 zero bytes are 1600 samples, 0.1 s at 16 kHz, written as raw samples with no WAVE header.
  std::ofstream(silence, std::ios::binary).write(std::string(3200, '\0').data(), 3200);
  return continuous(silence.string()).second;
}

std::vector<Recording> gRecordings;
std::optional<Offline> gOffline;
double gStartup = 0;
// Filled by the benchmarks and read by printSummary, keyed by recording id.
std::map<std::string, Outcome> gOurs, gTheirs, gTheirsNet;

void BM_Offline(benchmark::State& state, const Recording* r) {
  for (auto _ : state) {
    auto [text, seconds] = gOffline->recognise(r->pcm);
    state.SetIterationTime(seconds);
    // For example, 2 s of processing over 8 s of audio gives an RTF of 0.25.
    gOurs[r->id] = {seconds / r->seconds(), wordErrors(r->reference, wordsOf(text)), text};
  }
  state.counters["rtf"] = gOurs[r->id].rtf;
  state.counters["word_errors"] = static_cast<double>(gOurs[r->id].errors);
}

void BM_PocketsphinxContinuous(benchmark::State& state, const Recording* r) {
  for (auto _ : state) {
    auto [text, seconds] = continuous(kLibrivox + "/" + r->id + ".wav");
    state.SetIterationTime(seconds);
    const std::size_t errors = wordErrors(r->reference, wordsOf(text));
    gTheirs[r->id] = {seconds / r->seconds(), errors, text};
    // The start-up is subtracted and the result clamped at zero, so a run shorter than the
    // start-up gives 0 rather than a negative RTF.
    gTheirsNet[r->id] = {std::max(0.0, seconds - gStartup) / r->seconds(), errors, text};
  }
  state.counters["rtf"] = gTheirs[r->id].rtf;
  state.counters["word_errors"] = static_cast<double>(gTheirs[r->id].errors);
}

void printSummary() {
  double audio = 0, ours = 0, theirs = 0, theirsNet = 0;
  std::size_t words = 0, ourErrors = 0, theirErrors = 0;
  std::printf("\n%-44s %6s %5s | %8s %5s | %8s %8s %5s\n", "recording", "audio", "words",
              "ours RTF", "WER", "cmd RTF", "-startup", "WER");
  for (const auto& r : gRecordings) {
    const Outcome& o = gOurs[r.id];
    const Outcome& t = gTheirs[r.id];
    // Each recording's WER is its errors over its reference length.
    const double n = static_cast<double>(r.reference.size());
    std::printf("%-44s %5.2fs %5zu | %8.3f %4.1f%% | %8.3f %8.3f %4.1f%%\n", r.id.c_str(),
                r.seconds(), r.reference.size(), o.rtf, 100.0 * static_cast<double>(o.errors) / n,
                t.rtf, gTheirsNet[r.id].rtf, 100.0 * static_cast<double>(t.errors) / n);
    audio += r.seconds();
    // Weighted by duration, so the total over audio is total processing time over total audio
    // time, not a mean of per-recording RTFs.
    ours += o.rtf * r.seconds();
    theirs += t.rtf * r.seconds();
    theirsNet += gTheirsNet[r.id].rtf * r.seconds();
    words += r.reference.size();
    ourErrors += o.errors;
    theirErrors += t.errors;
  }
  std::printf("%-44s %5.2fs %5zu | %8.3f %4.1f%% | %8.3f %8.3f %4.1f%%\n", "all five", audio, words,
              ours / audio, 100.0 * static_cast<double>(ourErrors) / static_cast<double>(words),
              theirs / audio, theirsNet / audio,
              100.0 * static_cast<double>(theirErrors) / static_cast<double>(words));
  std::printf(
      "model check and load (ours, once): %.2f s; the command's start-up on 0.1 s of "
      "silence: %.2f s\n",
      gOffline->loadSeconds, gStartup);
  // A benchmark left out by a filter reads as a zero Outcome here, because map operator[] inserts
  // one.
  for (const auto& r : gRecordings) {
    std::printf("\n%s\n  reference: ", r.id.c_str());
    for (const auto& w : r.reference) std::printf("%s ", w.c_str());
    std::printf("\n  ours:      %s\n  command:   %s\n", gOurs[r.id].hypothesis.c_str(),
                gTheirs[r.id].hypothesis.c_str());
  }
}

}  // namespace

int main(int argc, char** argv) {
  gRecordings = loadRecordings();
  if (gRecordings.size() != 5) {
    std::fprintf(stderr, "bench_offline: expected five recordings in %s (pocketsphinx-testdata)\n",
                 kLibrivox.c_str());
    return 1;
  }
  // The model is loaded here, outside any timed iteration.
  gOffline.emplace();
  if (!gOffline->ready()) {
    std::fprintf(stderr, "bench_offline: the offline engine did not load its model\n");
    return 1;
  }
  const auto silence = std::filesystem::temp_directory_path() / "tessaly-bench-silence.raw";
  // Measured before any benchmark runs; BM_PocketsphinxContinuous subtracts gStartup.
  gStartup = continuousStartup(silence);
  std::filesystem::remove(silence);
  for (const auto& r : gRecordings) {
    // Named by the id's last four characters; the pointer stays valid because gRecordings is not
    // changed after this.
    benchmark::RegisterBenchmark(("Offline/" + r.id.substr(r.id.size() - 4)).c_str(), BM_Offline,
                                 &r)
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("PocketsphinxContinuous/" + r.id.substr(r.id.size() - 4)).c_str(),
                                 BM_PocketsphinxContinuous, &r)
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  }
  // Flags such as a benchmark filter are parsed after registration, so they apply to the
  // benchmarks registered above.
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  printSummary();
  // Stops the engine and its loop before main returns, rather than leaving them to static
  // destruction.
  gOffline.reset();
  return 0;
}
