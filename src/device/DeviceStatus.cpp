/*
 * Keeps one device's connection state on the main loop: start sends app start and one heartbeat,
 * then a repeating timer sends a heartbeat each kHeartbeatMs and runs the silence check. A
 * heartbeat reply (dealMouseHeartBeat) or a6bConnect completes the connection, which starts the
 * mouse-info query on a separate serial queue. Silence longer than kSilenceMs undoes the
 * connection and tells the Host. The shared HeartbeatStamp carries reply times noted off the main
 * loop, plus the steady flag that decides where answers go. Info replies update version, DPI and
 * battery, and may post a low-battery notice once per band.
 */
#include "device/DeviceStatus.h"

#include <algorithm>
#include <cstdio>

#include "core/CoreServices.h"
#include "core/QvConfig.h"
#include "core/QvUtils.h"
#include "device/HidCommandChannel.h"
#include "device/HidCommandFrame.h"

namespace {
constexpr uint8_t kAppStart = 0x01;
constexpr uint8_t kDisconnect = 0x02;
constexpr uint8_t kHeartBeat = 0x05;
constexpr uint8_t kDpi = 0x06;
constexpr uint8_t kMouseInfo = 0x0C;
constexpr uint8_t kDongleInfo = 0x0D;
}  // namespace

DeviceStatus::DeviceStatus(platform::Loop& mainLoop, platform::QueueFactory& queues,
                           QvConfig& config, std::shared_ptr<HidCommandChannel> channel, Host& host,
                           std::shared_ptr<HeartbeatStamp> heard)
    : mainLoop_(mainLoop),
      statusQueue_(queues.makeSerialQueue("com.quorvel.mouse_status")),
      config_(config),
      channel_(std::move(channel)),
      host_(host),
      heard_(std::move(heard)) {
  // Starts the silence clock at construction; start and completeConnection set it again.
  HEARTBEATTIME = QvUtils::getSystemTime();
}

DeviceStatus::~DeviceStatus() {
  gcd_heartBeatTimer.cancel();
  gcd_mouseStatus.cancel();
}

void DeviceStatus::start() {
  sendAppStart();
  // The next heartbeat reply is treated as the first, so it completes the connection with a
  // notification; the clock reset gives the device a full kSilenceMs before it can be judged
  // silent.
  isFirstHeartBeat = true;
  HEARTBEATTIME = QvUtils::getSystemTime();
  sendHeartBeat();
  // Cancelled first so that calling start again does not leave two heartbeat timers running.
  gcd_heartBeatTimer.cancel();
  platform::LifetimeToken::Watch alive = alive_.watch();
  gcd_heartBeatTimer = mainLoop_.repeat(kHeartbeatMs, [this, alive] {
    // The watch guards the captured this pointer.
    if (alive.expired()) return;
    sendHeartBeat();
  });
}

void DeviceStatus::sendAppStart() {
  channel_->send(kAppStart);
}

void DeviceStatus::sendHeartBeat() {
  channel_->send(kHeartBeat);
  // Every heartbeat also runs the silence check, so a loss is noticed within about one heartbeat
  // period after kSilenceMs has passed.
  checkheartBeat();
}

bool DeviceStatus::heardLately() {
  // Takes the later of the main-loop time and the stamp's time. Example: HEARTBEATTIME 10000,
  // heardMs 12500, now 15000 gives a gap of 2500, which is at most 3000, so the device counts as
  // heard.
  HEARTBEATTIME = std::max(HEARTBEATTIME, heard_->heardMs.load());
  return QvUtils::getSystemTime() - HEARTBEATTIME <= kSilenceMs;
}

void DeviceStatus::checkheartBeat() {
  // Only an established connection can be lost, and a recent reply ends the check.
  if (!isConnect || heardLately()) return;
  // From here on answers come to the main loop; one noted meanwhile still counts.
  heard_->steady = false;
  // Checking again after clearing steady catches a reply noted between the first check and the
  // switch.
  if (heardLately()) {
    heard_->steady = true;
    return;
  }
  // Teardown order: the status refresh stops, voice ends, both battery flags clear so warnings can
  // fire on the next connection, then the host hears of the change and the loss.
  stopMouseStatusRefresh();
  host_.statusStopVoice();
  isConnect = false;
  isFirstBatteryHint = false;
  isSecondBatteryHint = false;
  host_.statusConnectionChanged();
  host_.statusConnectionLost();
}

void DeviceStatus::stopHeartBeat() {
  gcd_heartBeatTimer.cancel();
  heard_->steady = false;
  // The next reply completes the connection anew, as in start.
  isFirstHeartBeat = true;
}

void DeviceStatus::dealMouseHeartBeat() {
  // A first reply, or one after a loss, completes the connection and notifies. A reply while
  // connected only refreshes the clock.
  if (isFirstHeartBeat) {
    isFirstHeartBeat = false;
    completeConnection(true);
  } else if (isConnect) {
    HEARTBEATTIME = QvUtils::getSystemTime();
  } else {
    completeConnection(true);
  }
}

void DeviceStatus::a6bConnect() {
  completeConnection(false);
}

void DeviceStatus::completeConnection(bool notify) {
  HEARTBEATTIME = QvUtils::getSystemTime();
  isConnect = true;
  hasConnected = true;
  // steady is true once a heartbeat has been answered. A dealMouseHeartBeat completion clears
  // isFirstHeartBeat before this line, but a6bConnect before any reply leaves steady false.
  heard_->steady = !isFirstHeartBeat;
  startMouseStatusRefresh();
  if (notify) host_.statusConnectionChanged();
}

void DeviceStatus::startMouseStatusRefresh() {
  // If the timer is already repeating, it is kept, so repeated connections never stack refresh
  // timers.
  if (gcd_mouseStatus.isPending()) return;
  // The tick holds only the write channel, weakly: the queue may outlive the controller.
  std::weak_ptr<HidCommandChannel> channel = channel_;
  gcd_mouseStatus = statusQueue_->repeat(kStatusRefreshMs, [channel] {
    // Once the channel is gone, ticks send nothing.
    if (auto alive = channel.lock()) alive->send(kMouseInfo);
  });
}

void DeviceStatus::stopMouseStatusRefresh() {
  gcd_mouseStatus.cancel();
}

void DeviceStatus::queryMouseInfo() {
  channel_->send(kMouseInfo);
}

std::string DeviceStatus::versionText(uint8_t b7, uint8_t b8) {
  char text[32];
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", static_cast<unsigned>(b7 >> 4),
                static_cast<unsigned>(b7 & 0x0F), static_cast<unsigned>(b8 >> 4),
                static_cast<unsigned>(b8 & 0x0F));
  return text;
}

void DeviceStatus::dealMouseInfo(uint8_t b7, uint8_t b8, uint16_t dpi, uint8_t battery) {
  // The snapshot is compared afterwards so that the log line appears only when a value changed.
  const std::string before = deviceVersion + "/" + std::to_string(deviceDpi) + "/" + deviceBattery;
  deviceVersion = versionText(b7, b8);
  deviceDpi = dpi;
  deviceBattery = std::to_string(battery);
  if (before != deviceVersion + "/" + std::to_string(deviceDpi) + "/" + deviceBattery) {
    QvUtils::M_LOG("device info version " + deviceVersion + " dpi " + std::to_string(deviceDpi) +
                   " battery " + deviceBattery);
  }
  batteryCheck(battery);
}

bool DeviceStatus::warningsOn() const {
  return config_.isOn("battery_hint_switch");
}

void DeviceStatus::batteryCheck(int64_t battery) {
  bool* hint = nullptr;
  // There are two bands, 10–19 and 0–9, each with its own flag, so each band warns at most once
  // per connection. Any other value warns nothing.
  if (battery >= 10 && battery <= 19) {
    hint = &isFirstBatteryHint;
  } else if (battery >= 0 && battery <= 9) {
    hint = &isSecondBatteryHint;
  }
  // With warnings switched off, the flag stays unset, so turning them on later still warns in that
  // band.
  if (hint == nullptr || *hint || !warningsOn()) return;
  *hint = true;
  core::CoreServices::current().center->post("battery_low");
}

void DeviceStatus::queryDongleInfo() {
  channel_->sendOn(HidCommandFrame::kReceiver, kDongleInfo);
}

void DeviceStatus::dealDongleInfo(uint8_t b7, uint8_t b8) {
  dongleVersion = versionText(b7, b8);
}

void DeviceStatus::dealDpi(uint16_t dpi) {
  deviceDpi = dpi;
}

uint16_t DeviceStatus::dpiValue(const std::optional<std::string>& dpi) {
  if (dpi) {
    // Only these exact strings match: "1600" gives 1600, while "1600 " or no value gives 1200.
    for (uint16_t value : {800, 1200, 1600, 2400, 4000}) {
      if (*dpi == std::to_string(value)) return value;
    }
  }
  return 1200;
}

void DeviceStatus::sendDpi(const std::optional<std::string>& dpi) {
  const uint16_t value = dpiValue(dpi);
  // The DPI is sent high byte first: 1600 is 0x0640, sent as {0x06, 0x40}.
  channel_->send(kDpi, {static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value & 0xFF)});
}

void DeviceStatus::disConnect() {
  channel_->send(kDisconnect);
}

void DeviceStatus::touch() {
  // Counts as hearing from the device for the silence check.
  HEARTBEATTIME = QvUtils::getSystemTime();
}
