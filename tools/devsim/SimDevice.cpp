#include "SimDevice.h"

#include <cmath>
#include <cstdio>
#include <numbers>

namespace devsim {

namespace {

std::string hex(uint8_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", static_cast<unsigned>(value));
  return text;
}

}  // namespace

SimDevice::SimDevice(platform::Loop& loop, SimDeviceSettings settings, Emit emit, Trace trace)
    : loop_(loop), settings_(settings), emit_(std::move(emit)), trace_(std::move(trace)) {}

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
      if (report[6] >= 2) settings_.dpi = static_cast<uint16_t>((payload[0] << 8) | payload[1]);
      vendor(0x96, {static_cast<uint8_t>(settings_.dpi >> 8), static_cast<uint8_t>(settings_.dpi)});
      break;
    case 0x0C:
      sendInfo();
      break;
    case 0x0D:
      vendor(0x9D, {settings_.versionHigh, settings_.versionLow});
      break;
    default:
      break;
  }
}

void SimDevice::closed() {
  stopStreaming();
}

void SimDevice::vendor(uint8_t type, const std::vector<uint8_t>& payload) {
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
  silent_ = true;
}

void SimDevice::setVersion(uint8_t high, uint8_t low) {
  settings_.versionHigh = high;
  settings_.versionLow = low;
}

void SimDevice::startStreaming() {
  if (audio_.isPending()) return;
  trace_("audio start");
  audio_ = loop_.repeat(kAudioPeriodMs, [this] { audioTick(); });
}

void SimDevice::stopStreaming() {
  if (!audio_.isPending()) return;
  audio_.cancel();
  trace_("audio stop");
}

// A 440 Hz tone at 16 kHz, 28 little-endian samples per report 0x1C.
void SimDevice::audioTick() {
  if (silent_) return;
  for (int r = 0; r < kReportsPerPeriod; ++r) {
    std::vector<uint8_t> report(64, 0);
    report[0] = 0x1C;
    for (int s = 0; s < 28; ++s, ++sampleIndex_) {
      const double t = static_cast<double>(sampleIndex_) / 16000.0;
      const auto sample =
          static_cast<int16_t>(8000.0 * std::sin(2.0 * std::numbers::pi * 440.0 * t));
      const auto bits = static_cast<uint16_t>(sample);
      report[static_cast<std::size_t>(2 + 2 * s)] = static_cast<uint8_t>(bits & 0xFF);
      report[static_cast<std::size_t>(3 + 2 * s)] = static_cast<uint8_t>(bits >> 8);
    }
    emit_(report);
  }
}

}  // namespace devsim
