#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/DeviceInfo.h"
#include "core/ServiceEndpoints.h"
#include "device/FirmwareImage.h"
#include "platform/HttpClient.h"
#include "platform/LifetimeToken.h"
#include "platform/Loop.h"

class HidCommandChannel;
class QvConfig;

// One device's firmware update: the version query, the download, the acknowledged packets and
// the 2-second stall guard. Runs on the main loop; the service's answers are posted there by the
// HTTP client and dropped once this object is gone.
//
// What runs when: the device page asks getNETDeviceVersion -> the service answers -> a hint record
// ("device_update_hint") -> the user confirms ("device_update_start") -> startDeviceUpdate claims
// "update_device_id" and downloads -> OTAOpen -> reply 0x98 -> block 0 -> reply 0x99 with the next
// block ... -> next block 0 -> OTASuccess. Every command arms the guard; a missing reply, sleep,
// silence or teardown ends in OTATimeOut. Both ends send OTAComplete and free the voice keys.
class FirmwareUpdate {
 public:
  // What the update reads from its device controller.
  class Host {
   public:
    virtual ~Host() = default;
    virtual std::optional<std::string> firmwareModel() const = 0;
    virtual int64_t firmwareAiType() const = 0;
    virtual std::string firmwareLocalVersion() const = 0;
  };

  struct Services {
    platform::Loop& mainLoop;
    QvConfig& config;
    platform::HttpClient* http = nullptr;  // none: every check and download fails as no network
    ServiceEndpoint endpoint;              // the firmware service
  };

  static constexpr int64_t kReplyTimeoutMs = 2000;
  static constexpr int64_t kServiceTimeoutMs = 10000;
  static constexpr const char* kVersionPath = "/dfs/hardware/judge/latest/version";
  static constexpr const char* kDownloadPath = "/dfs/hardware/install/download?fileName=";
  // The query's "system": this build's platform.
  static constexpr const char* kSystem = "linux";
  static constexpr const char* kUserPhone = "00000000000";

  FirmwareUpdate(Services services, std::shared_ptr<HidCommandChannel> channel, int64_t deviceId,
                 Host& host);
  ~FirmwareUpdate();
  FirmwareUpdate(const FirmwareUpdate&) = delete;
  FirmwareUpdate& operator=(const FirmwareUpdate&) = delete;

  void getNETDeviceVersion();
  void checkDeviceVersion(const std::string& serviceDeviceType);
  void queryFirmwareUpdateVersionBack(const std::string& body);
  void queryFirmwareUpdateVersionError(const std::string& reason);
  void startDeviceUpdate(const DeviceInfo& info);
  void getServersDeviceUpdateFile(const std::string& installName);
  void dataBack(const std::string& body);
  void dataBackError(const std::string& reason);

  void OTAOpen();
  void writeOTAData(uint16_t block);
  void OTAComplete();
  void dealOTAOpen_Reply(uint8_t status);
  void dealOTAFw_Reply(uint8_t status, uint16_t nextBlock);
  void OTASuccess();
  void OTATimeOut();
  // The device went to sleep or silent, or its controller goes: a running update fails.
  void deviceGone();

  // -1 when no update runs, else the last reported percent.
  int64_t progress() const { return _progress; }
  bool running() const { return _progress != -1; }

  // True when the service version is newer; both must have four numeric parts.
  static bool checkMouseVersion(const std::string& service, const std::string& local);
  // The model as the user reads it in "not supported" messages (the AI variants named).
  static std::string displayName(const std::string& model, int64_t aiType);

 private:
  void handleVersionAnswer(const platform::HttpResponse& response);
  void handleDownload(const platform::HttpResponse& response);
  void addOTATimeOut();
  void removeOTATimeOut();
  void endUpdate();
  std::string model() const;
  void sendDeviceUpdateProgress(int64_t percent);

  Services services_;
  std::shared_ptr<HidCommandChannel> channel_;
  const int64_t M_ID;
  Host& host_;
  int64_t _progress = -1;
  std::vector<uint8_t> firmwareData;
  FirmwareImage::Form form_ = FirmwareImage::Form::B;
  platform::DelayedCall timeout_;
  platform::HttpRequestHandle query_;
  platform::HttpRequestHandle download_;
  platform::LifetimeToken alive_;
};
