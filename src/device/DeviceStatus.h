#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "device/HeartbeatStamp.h"
#include "platform/LifetimeToken.h"
#include "platform/Loop.h"

class HidCommandChannel;
class QvConfig;

// Keeps one device alive and described: app start, the 1-second heartbeat, connection and
// silence, the 5-second status refresh on a background queue, device information, low-battery
// warnings and DPI.
class DeviceStatus {
 public:
  class Host {
   public:
    virtual ~Host() = default;
    // The device fell silent: end its voice function.
    virtual void statusStopVoice() = 0;
    // The connection completed through a heartbeat or was lost.
    virtual void statusConnectionChanged() = 0;
    // The device fell silent: end a running firmware update as timed out.
    virtual void statusConnectionLost() = 0;
  };

  static constexpr int64_t kHeartbeatMs = 1000;
  static constexpr int64_t kSilenceMs = 3000;
  static constexpr int64_t kStatusRefreshMs = 5000;

  DeviceStatus(platform::Loop& mainLoop, platform::QueueFactory& queues, QvConfig& config,
               std::shared_ptr<HidCommandChannel> channel, Host& host,
               std::shared_ptr<HeartbeatStamp> heard = std::make_shared<HeartbeatStamp>());
  ~DeviceStatus();
  DeviceStatus(const DeviceStatus&) = delete;
  DeviceStatus& operator=(const DeviceStatus&) = delete;

  // After the device is opened: app start, one heartbeat, then the heartbeat timer.
  void start();

  void sendAppStart();
  void sendHeartBeat();
  void checkheartBeat();
  void stopHeartBeat();
  void dealMouseHeartBeat();
  void a6bConnect();
  void startMouseStatusRefresh();
  void stopMouseStatusRefresh();
  void queryMouseInfo();
  void dealMouseInfo(uint8_t b7, uint8_t b8, uint16_t dpi, uint8_t battery);
  void batteryCheck(int64_t battery);
  void queryDongleInfo();
  void dealDongleInfo(uint8_t b7, uint8_t b8);
  void dealDpi(uint16_t dpi);
  void sendDpi(const std::optional<std::string>& dpi);
  void disConnect();
  // A sign of life other than a heartbeat reply (audio while a voice function runs).
  void touch();

  // The DPI number sent for a choice; anything unknown gives 1200.
  static uint16_t dpiValue(const std::optional<std::string>& dpi);
  // "%hhu.%hhu.%hhu.%hhu" of the four nibbles of two version bytes.
  static std::string versionText(uint8_t b7, uint8_t b8);

  bool isFirstHeartBeat = true;
  int64_t HEARTBEATTIME = 0;
  bool isConnect = false;
  bool hasConnected = false;  // the connection completed at least once
  std::string deviceBattery;
  bool isFirstBatteryHint = false;
  bool isSecondBatteryHint = false;
  int64_t deviceDpi = 0;
  std::string deviceVersion;
  std::string dongleVersion;

 private:
  void completeConnection(bool notify);
  // Takes in the answers noted off the main loop; true when the device was heard lately.
  bool heardLately();
  bool warningsOn() const;

  platform::Loop& mainLoop_;
  std::shared_ptr<platform::Loop> statusQueue_;
  QvConfig& config_;
  std::shared_ptr<HidCommandChannel> channel_;
  Host& host_;
  platform::TimerHandle gcd_heartBeatTimer;
  platform::TimerHandle gcd_mouseStatus;
  std::shared_ptr<HeartbeatStamp> heard_;
  platform::LifetimeToken alive_;
};
