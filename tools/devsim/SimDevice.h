#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "SimFirmware.h"
#include "SimMicrophone.h"
#include "platform/HidBackend.h"
#include "platform/Loop.h"

namespace devsim {

struct SimDeviceSettings {
  platform::HidDeviceDescription description{1, 0x248A, 0x8100, 64, 64};
  // 0xA5, 0xB0, 0xB5, 0xC1 KP1, 0xC2 KP5 Pro, 0xC3 C5, 0xC4 C5 Pro, or no model report
  std::optional<uint8_t> modelReport = 0xA5;
  uint8_t versionHigh = 0x12;  // version 1.2.0.5
  uint8_t versionLow = 0x05;
  uint16_t dpi = 1600;
  uint8_t battery = 80;
};

// A simulated voice mouse that honours the HID protocol tables: it answers app start and
// heartbeats, announces its model, reports information and DPI, sends key events, goes silent or
// to sleep, and streams what its microphone hears between start-record and stop-record, as encoded
// reports 0x1B or PCM reports 0x1C at the pace of real audio. Runs on one loop.
class SimDevice {
 public:
  using Emit = std::function<void(const std::vector<uint8_t>& report)>;  // report[0] = report id
  using Trace = std::function<void(const std::string& line)>;

  SimDevice(platform::Loop& loop, SimDeviceSettings settings, Emit emit, Trace trace);
  ~SimDevice();
  SimDevice(const SimDevice&) = delete;
  SimDevice& operator=(const SimDevice&) = delete;

  // One output report from the program.
  void command(const uint8_t* report, std::size_t length);
  // The program closed the device or it was unplugged.
  void closed();

  // Script actions.
  void vendorKey(uint8_t code);     // report 5, type 0x9F
  void standardKey(uint8_t event);  // report 0x00
  void connectNotice();             // 0x69
  void sendInfo();                  // 0x9C
  void sleep();                     // 0xB4, then silent until woken
  void setSilent(bool silent) { silent_ = silent; }
  void setBattery(uint8_t percent) { settings_.battery = percent; }
  void setDpi(uint16_t dpi) { settings_.dpi = dpi; }
  void setVersion(uint8_t high, uint8_t low);
  void setModel(std::optional<uint8_t> model) { settings_.modelReport = model; }
  // Speech for the microphone: tone-coded text, or a 16 kHz mono WAV file (false, traced, when
  // the file will not do). It is heard once the device records.
  void say(const std::string& text);
  bool speakFile(const std::string& path);
  // Calls done on the loop once the device has recorded all the speech it was given, or has
  // stopped recording with some of it unsaid; it waits for recording to start however late.
  // A later call replaces an earlier one still waiting.
  void whenSaid(std::function<void()> done);
  // PCM reports 0x1C instead of encoded reports 0x1B, from the next stream on.
  void setPcm(bool pcm);
  // Firmware knobs: stop answering after N data packets (none: never); answer a failure status
  // (0: answer normally).
  void firmwareStallAfter(std::optional<int64_t> packets) { firmware_.stallAfter(packets); }
  void firmwareFailWith(uint8_t status) { firmware_.failWith(status); }
  const SimFirmware& firmware() const { return firmware_; }

  const SimDeviceSettings& settings() const { return settings_; }
  platform::HidHandle handle() const { return settings_.description.handle; }
  bool streaming() const { return audio_.isPending(); }
  bool silent() const { return silent_; }
  const SimMicrophone& microphone() const { return microphone_; }
  // Every well-formed command's message type, in order.
  const std::vector<uint8_t>& commands() const { return commands_; }

 private:
  void vendor(uint8_t type, const std::vector<uint8_t>& payload = {});
  void startStreaming();
  void stopStreaming();
  void audioTick();
  void finishSaid();
  bool twoBlockFirmware() const;

  platform::Loop& loop_;
  SimDeviceSettings settings_;
  Emit emit_;
  Trace trace_;
  bool silent_ = false;
  std::vector<uint8_t> commands_;
  platform::TimerHandle audio_;
  SimMicrophone microphone_;
  std::function<void()> said_;
  SimFirmware firmware_;
};

}  // namespace devsim
