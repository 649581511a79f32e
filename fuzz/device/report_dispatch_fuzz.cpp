// Input report dispatch: any report id, any bytes, any length. The sink reads every byte it is
// handed, so a wrong length or a read past the report trips AddressSanitizer.
//
// The same input is also read as a run of reports for the audio path with a voice function
// running: records of [report id][length][bytes], where id 0xF0 ends the function (the buffers
// are emptied, later audio meets the idle gate) and 0xF1 starts one again. Every report is copied
// into a buffer of exactly its length; every chunk must be whole. Seeds:
// fuzz/device/dispatch-corpus.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "audio/SbcDecoder.h"
#include "core/MD5Util.h"
#include "device/DeviceAudioPath.h"
#include "device/DictationSink.h"
#include "device/HidReportDispatcher.h"

namespace {

class TouchingSink final : public HidReportSink {
 public:
  unsigned sum = 0;
  void touch(const uint8_t* data, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i) sum += data[i];
  }
  void dealMouseKeyCode(uint8_t code, int type) override {
    sum += code + static_cast<unsigned>(type);
  }
  void processAudio0x1b(const uint8_t* report, std::size_t length) override {
    touch(report, length);
  }
  void processAudio0x1c(const uint8_t* report, std::size_t length) override {
    touch(report, length);
  }
  void dealDpi(uint16_t dpi) override { sum += dpi; }
  void dealOTAFw_Reply(uint8_t status, uint16_t next) override { sum += status + next; }
  void dealMouseInfo(uint8_t b7, uint8_t b8, uint16_t dpi, uint8_t battery) override {
    sum += b7 + b8 + dpi + battery;
  }
  void dealDongleInfo(uint8_t b7, uint8_t b8) override { sum += b7 + b8; }
  void dealModelReport(uint8_t type) override { sum += type; }
};

// The audio side of a device controller whose voice function is running.
class LiveAudio final : public HidReportSink, DeviceAudioPath::Host, DictationSink {
 public:
  static constexpr uint8_t kStop = 0xF0;
  static constexpr uint8_t kStart = 0xF1;

  void processAudio0x1b(const uint8_t* report, std::size_t length) override {
    path_.processAudio0x1b(report, length);
    checkBuffers();
  }
  void processAudio0x1c(const uint8_t* report, std::size_t length) override {
    path_.processAudio0x1c(report, length);
    checkBuffers();
  }
  void setRunning(bool running) {
    running_ = running;
    audioData_0x1b_.clear();
    audioData_0x1c_.clear();
  }
  unsigned sum = 0;

 private:
  bool voiceRunning() const override { return running_; }
  void releaseIdleStream() override { ++sum; }
  void audioAlive() override { ++sum; }
  DictationSink* dictation() override { return this; }
  void writeData(std::string base64) override {
    const auto chunk = MD5Util::base64Decode(base64);
    if (!chunk || (chunk->size() != DeviceAudioPath::kEncodedChunk &&
                   chunk->size() != DeviceAudioPath::kPcmChunk)) {
      std::abort();
    }
  }
  void sendVolume(const std::vector<uint8_t>& chunk) override {
    for (uint8_t b : chunk) sum += b;
  }
  void checkBuffers() const {
    if (audioData_0x1b_.size() >= DeviceAudioPath::kEncodedChunk ||
        audioData_0x1c_.size() >= DeviceAudioPath::kPcmChunk) {
      std::abort();  // a full buffer must have gone out
    }
  }

  bool running_ = true;
  audio::SbcDecoder decoder_;
  std::vector<uint8_t> audioData_0x1b_;
  std::vector<uint8_t> audioData_0x1c_;
  DeviceAudioPath path_{decoder_, audioData_0x1b_, audioData_0x1c_, *this};
};

std::unique_ptr<uint8_t[]> exactCopy(const uint8_t* data, std::size_t length) {
  auto copy = std::make_unique<uint8_t[]>(length == 0 ? 1 : length);
  for (std::size_t i = 0; i < length; ++i) copy[i] = data[i];
  return copy;
}

void runAudioPath(const uint8_t* data, std::size_t size) {
  LiveAudio audio;
  std::size_t at = 0;
  while (at + 2 <= size) {
    const uint8_t reportId = data[at];
    const std::size_t length = std::min<std::size_t>(data[at + 1], size - at - 2);
    at += 2;
    if (reportId == LiveAudio::kStop || reportId == LiveAudio::kStart) {
      audio.setRunning(reportId == LiveAudio::kStart);
      continue;
    }
    auto report = exactCopy(data + at, length);
    at += length;
    HidReportDispatcher::dispatch(reportId, report.get(), length, audio);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  // First byte: the report id the platform announces; the rest: the report.
  const uint8_t reportId = data[0];
  const std::size_t length = size - 1;
  auto report = exactCopy(data + 1, length);
  TouchingSink sink;
  HidReportDispatcher::dispatch(reportId, report.get(), length, sink);
  runAudioPath(data, size);
  return static_cast<int>(sink.sum & 0);
}
