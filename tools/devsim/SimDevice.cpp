/*
 * Simulates one device. command checks and decodes framed vendor output reports, records each type
 * in commands_, and answers through vendor, which builds 64-byte reports and hands them to emit_;
 * firmware commands go to firmware_, which answers through the same path. Speech is queued on
 * microphone_ and sent while streaming by a repeating audioTick. whenSaid stores one callback that
 * finishSaid posts once the queue drains or streaming stops, and silent_ keeps replies and audio
 * from being emitted while commands are still recorded.
 */
#include "SimDevice.h"

#include <cstdio>

#include "ToneCode.h"

namespace devsim {

namespace {

std::string hex(uint8_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", static_cast<unsigned>(value));
  return text;
}

}  // namespace

SimDevice::SimDevice(platform::Loop& loop, SimDeviceSettings settings, Emit emit, Trace trace)
    : loop_(loop),
      settings_(settings),
      emit_(std::move(emit)),
      trace_(std::move(trace)),
      firmware_(
          [this](uint8_t type, const std::vector<uint8_t>& payload) { vendor(type, payload); },
          [this](const std::string& line) { trace_(line); },
          [this](uint8_t high, uint8_t low) { setVersion(high, low); }) {}

// The models that take two blocks with CRCs per firmware packet.
bool SimDevice::twoBlockFirmware() const {
  const auto model = settings_.modelReport;
  return model == 0xA5 || model == 0xC2 || model == 0xC4;
}

SimDevice::~SimDevice() {
  audio_.cancel();
}

void SimDevice::command(const uint8_t* report, std::size_t length) {
  // 05 FF channel FE C0 type length payload... EF
  if (length < 8 || report[0] != 0x05 || report[1] != 0xFF || report[3] != 0xFE ||
      report[4] != 0xC0 || 7u + report[6] >= length || report[7 + report[6]] != 0xEF) {
    trace_("bad command");
    return;
  }
  const uint8_t type = report[5];
  const uint8_t* payload = report + 7;
  commands_.push_back(type);
  trace_("cmd " + hex(type) + " ch " + hex(report[2]));
  // A silent device records and traces commands but never answers them.
  if (silent_) return;
  switch (type) {
    case 0x01:  // app start: announce the model, then answer like a heartbeat
      if (settings_.modelReport) vendor(*settings_.modelReport);
      vendor(0x68);
      break;
    case 0x02:
    case 0x04:
      stopStreaming();
      break;
    case 0x03:
      startStreaming();
      break;
    case 0x05:
      vendor(0x68);
      break;
    case 0x06:
      // DPI changes only with at least two payload bytes, high byte first; either way the current
      // value is reported back.
      if (report[6] >= 2) settings_.dpi = static_cast<uint16_t>((payload[0] << 8) | payload[1]);
      trace_("dpi " + std::to_string(settings_.dpi));
      vendor(0x96, {static_cast<uint8_t>(settings_.dpi >> 8), static_cast<uint8_t>(settings_.dpi)});
      break;
    case 0x0C:
      sendInfo();
      break;
    case 0x0D:
      vendor(0x9D, {settings_.versionHigh, settings_.versionLow});
      break;
    case 0x08:
      // Set before open so the firmware session uses the layout of the current model.
      firmware_.setTwoBlockForm(twoBlockFirmware());
      firmware_.open(payload, report[6]);
      break;
    case 0x09:
      firmware_.data(payload, report[6]);
      break;
    case 0x0B:
      firmware_.complete();
      break;
    default:
      break;
  }
}

void SimDevice::closed() {
  stopStreaming();
}

void SimDevice::vendor(uint8_t type, const std::vector<uint8_t>& payload) {
  // Bytes 4 to 6 stay zero and the payload starts at 7; anything past the 64th byte is cut off.
  std::vector<uint8_t> report(64, 0);
  report[0] = 0x05;
  report[1] = 0xFE;
  report[2] = 0xF1;
  report[3] = type;
  for (std::size_t i = 0; i < payload.size() && 7 + i < report.size(); ++i)
    report[7 + i] = payload[i];
  emit_(report);
}

void SimDevice::vendorKey(uint8_t code) {
  trace_("key " + hex(code));
  vendor(0x9F, {code});
}

void SimDevice::standardKey(uint8_t event) {
  trace_("std key " + hex(event));
  emit_({0x00, 0x00, event, 0x00});
}

void SimDevice::connectNotice() {
  vendor(0x69);
}

void SimDevice::sendInfo() {
  vendor(0x9C,
         {settings_.versionHigh, settings_.versionLow, static_cast<uint8_t>(settings_.dpi >> 8),
          static_cast<uint8_t>(settings_.dpi), settings_.battery});
}

void SimDevice::sleep() {
  vendor(0xB4);
  stopStreaming();
  // silent_ is set after the 0xB4 report, so that report still goes out.
  silent_ = true;
}

void SimDevice::setVersion(uint8_t high, uint8_t low) {
  settings_.versionHigh = high;
  settings_.versionLow = low;
}

void SimDevice::say(const std::string& text) {
  const auto samples = ToneCode::encode(text);
  microphone_.speak(samples);
  // Milliseconds at 16 samples per millisecond: 8000 samples show as 500 ms.
  trace_("say " + text + " (" + std::to_string(samples.size() / 16) + " ms)");
}

bool SimDevice::speakFile(const std::string& path) {
  const std::size_t before = microphone_.queuedSamples();
  std::string error;
  if (!microphone_.speakFile(path, error)) {
    trace_("error cannot speak " + error);
    return false;
  }
  const std::size_t added = microphone_.queuedSamples() - before;
  trace_("speak " + path + " (" + std::to_string(added / 16) + " ms)");
  return true;
}

void SimDevice::setPcm(bool pcm) {
  microphone_.setPcm(pcm);
  trace_(pcm ? "audio format pcm 0x1C" : "audio format encoded 0x1B");
}

void SimDevice::whenSaid(std::function<void()> done) {
  said_ = std::move(done);
  trace_("waiting until said");
  // Finishes at once when streaming with nothing queued; otherwise audioTick or stopStreaming
  // finishes it. A second call replaces an earlier callback that has not fired.
  if (streaming() && microphone_.queuedSamples() == 0) finishSaid();
}

void SimDevice::finishSaid() {
  if (!said_) return;
  trace_("said");
  // Posting keeps the callback, which may run further script steps, from running inside the
  // device's own call; said_ is reset explicitly because a moved-from std::function has an
  // unspecified value.
  loop_.post(std::move(said_));
  said_ = nullptr;
}

void SimDevice::startStreaming() {
  // A second start while the timer runs is ignored.
  if (audio_.isPending()) return;
  microphone_.startStream();
  trace_(microphone_.streamPcm() ? "audio start pcm" : "audio start encoded");
  audio_ = loop_.repeat(microphone_.periodMs(), [this] { audioTick(); });
}

void SimDevice::stopStreaming() {
  if (!audio_.isPending()) return;
  audio_.cancel();
  const std::size_t unsaid = microphone_.endStream();
  trace_(unsaid ? "audio stop, " + std::to_string(unsaid / 16) + " ms unsaid" : "audio stop");
  // Stopping also ends a pending until said, even with speech left unsent.
  finishSaid();
}

// A silent device still records: its speech goes on, nothing reaches the program.
void SimDevice::audioTick() {
  for (const auto& report : microphone_.nextReports()) {
    if (!silent_) emit_(report);
  }
  if (microphone_.queuedSamples() == 0) finishSaid();
}

}  // namespace devsim
