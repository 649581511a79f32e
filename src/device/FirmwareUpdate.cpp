/*
 * Runs one device's firmware update on the main loop, from the version check to the final command.
 * The version query and the download are HTTP requests whose callbacks are dropped once alive_
 * ends. The version answer becomes a DeviceInfo record sent through QvUtils. startDeviceUpdate
 * claims the shared config keys "update_device_id" and "device_install_name", and a _progress
 * other than -1 marks a run. Every way out goes through endUpdate, which frees the keys and wipes
 * the image. While writing, each open or data command re-arms the reply guard, and each reply
 * names the next block until block 0 ends the update in success.
 */
#include "device/FirmwareUpdate.h"

#include <nlohmann/json.hpp>

#include "core/CoreServices.h"
#include "core/FormEncoding.h"
#include "core/QvConfig.h"
#include "core/QvUtils.h"
#include "device/DeviceModels.h"
#include "device/HidCommandChannel.h"
#include "device/HidCommandFrame.h"

namespace {
constexpr uint8_t kOpen = 0x08;
constexpr uint8_t kData = 0x09;
constexpr uint8_t kComplete = 0x0B;
constexpr const char* kNoNetwork = "当前网络不可用，请检查...";

void log(const std::string& text) {
  QvUtils::sendLog(1, QvUtils::getSystemTime(), text);
}

void postUpdateMessage(const char* value) {
  core::CoreServices::current().center->post("device_update_message", std::string(value));
}

// A member as text, or none when absent or of another type.
std::optional<std::string> textAt(const nlohmann::json& object, const char* key) {
  if (!object.is_object()) return std::nullopt;
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

std::string answerProblem(const platform::HttpResponse& response) {
  if (response.error != platform::HttpError::None) {
    // Prefers the client's error text and falls back to the error's name.
    return response.errorText.empty() ? platform::httpErrorName(response.error)
                                      : response.errorText;
  }
  // The transport succeeded but the status was not 200.
  return "HTTP " + std::to_string(response.status);
}
}  // namespace

FirmwareUpdate::FirmwareUpdate(Services services, std::shared_ptr<HidCommandChannel> channel,
                               int64_t deviceId, Host& host)
    : services_(std::move(services)),
      channel_(std::move(channel)),
      M_ID(deviceId),
      host_(host),
      timeout_(services_.mainLoop) {}

FirmwareUpdate::~FirmwareUpdate() {
  // The lifetime ends first, so callbacks that arrive during teardown are dropped.
  alive_.end();
  query_.cancel();
  download_.cancel();
  // A controller that goes without destory() must not leave the voice keys locked.
  if (running()) {
    OTAComplete();
    services_.config.setText("update_device_id", "");
    services_.config.setText("device_install_name", "");
  }
}

std::string FirmwareUpdate::model() const {
  return host_.firmwareModel().value_or("");
}

std::string FirmwareUpdate::displayName(const std::string& model, int64_t aiType) {
  // Only these two models get a suffix: aiType 1 picks the first one, and any other value picks
  // the second.
  if (model == "Quorvel C4 AI" || model == "Quorvel C5 AI") {
    return model + (aiType == 1 ? "(数字麦)" : "(模拟麦)");
  }
  return model;
}

void FirmwareUpdate::getNETDeviceVersion() {
  const std::optional<std::string> type = host_.firmwareModel();
  // With no model known, nothing happens, not even a toast.
  if (!type || type->empty()) return;
  // Only a model that DeviceModels::isTessalyA5AI accepts is checked with the service, under its
  // service type string; every other model gets a not-supported toast.
  if (DeviceModels::isTessalyA5AI(type)) return checkDeviceVersion("TessalyA5AI");
  QvUtils::sendToast(displayName(*type, host_.firmwareAiType()) + "当前设备暂不支持固件更新");
}

void FirmwareUpdate::checkDeviceVersion(const std::string& serviceDeviceType) {
  // No network, no HTTP client or no endpoint are all reported as the same no-network error.
  if (!QvUtils::networkConnect() || !services_.http || !services_.endpoint.isSet()) {
    return queryFirmwareUpdateVersionError(kNoNetwork);
  }
  if (serviceDeviceType.empty())
    return queryFirmwareUpdateVersionError("HID设备查询固件版本发生错误");
  platform::HttpRequest request;
  request.url =
      services_.endpoint.url(std::string(kVersionPath) + "?" +
                             FormEncoding::encodeForm({{"type", "mouse"},
                                                       {"system", kSystem},
                                                       {"userPhone", kUserPhone},
                                                       {"deviceType", serviceDeviceType}}));
  request.headers = {{"Accept", "application/json"}};
  request.connectTimeoutMs = kServiceTimeoutMs;
  request.idleTimeoutMs = kServiceTimeoutMs;
  // A new query replaces any outstanding one, so only the latest answer is handled.
  query_.cancel();
  platform::LifetimeToken::Watch alive = alive_.watch();
  query_ = services_.http->send(std::move(request), services_.mainLoop,
                                [this, alive](const platform::HttpResponse& response) {
                                  if (!alive.expired()) handleVersionAnswer(response);
                                });
}

void FirmwareUpdate::handleVersionAnswer(const platform::HttpResponse& response) {
  if (response.error != platform::HttpError::None || response.status != 200) {
    return queryFirmwareUpdateVersionError(answerProblem(response));
  }
  QvUtils::M_LOG("firmware version answer " + response.body);
  queryFirmwareUpdateVersionBack(response.body);
}

void FirmwareUpdate::queryFirmwareUpdateVersionError(const std::string& reason) {
  QvUtils::sendToast(model() + "检测设备固件更新错误：" + reason);
}

void FirmwareUpdate::queryFirmwareUpdateVersionBack(const std::string& body) {
  // Parses without exceptions: invalid JSON comes back discarded instead of throwing.
  const nlohmann::json answer = nlohmann::json::parse(body, nullptr, false);
  if (answer.is_discarded() || !answer.is_object()) {
    QvUtils::sendToast(model() + "检测设备固件更新错误");
    return;
  }
  DeviceInfo info;
  info.type = 0;
  info.D_ID = M_ID;
  info.D_Type = model();
  info.localVersion = host_.firmwareLocalVersion();
  // The default record (type 0) says the firmware is up to date.
  info.message = model() + "\n固件已是最新版本；";
  const std::optional<std::string> code = textAt(answer, "code");
  // "0000" gives type 1 only when data.bin.installName and data.versionNum are strings and the
  // version is newer; otherwise the record stays up to date. "2222" is also up to date. Any other
  // code, or none at all, shows a toast and sends no record.
  if (code == "0000") {
    const auto data = answer.find("data");
    if (data != answer.end() && data->is_object()) {
      const auto bin = data->find("bin");
      const std::optional<std::string> installName =
          bin != data->end() ? textAt(*bin, "installName") : std::nullopt;
      const std::optional<std::string> versionNum = textAt(*data, "versionNum");
      if (installName && versionNum &&
          checkMouseVersion(*versionNum, host_.firmwareLocalVersion())) {
        info.type = 1;
        info.serviceVersion = *versionNum;
        info.installName = *installName;
        info.message = model() + " 发现新的固件版本：" + *versionNum;
      }
    }
  } else if (code != "2222") {
    // An answer this program does not know is still an answer the user waits for.
    return queryFirmwareUpdateVersionError("未知的服务应答 " + code.value_or("(无)"));
  }
  QvUtils::sendDeviceUpdateMessage(info);
}

bool FirmwareUpdate::checkMouseVersion(const std::string& service, const std::string& local) {
  auto parts = [](const std::string& text) {
    std::vector<int64_t> out;
    std::size_t start = 0;
    while (true) {
      const std::size_t dot = text.find('.', start);
      // When no dot is left, dot is npos and the substring runs to the end.
      const std::string piece = text.substr(start, dot - start);
      // Pieces of one to nine digits keep stoll in range; anything else fails the whole parse.
      if (piece.empty() || piece.size() > 9 ||
          piece.find_first_not_of("0123456789") != std::string::npos) {
        return std::vector<int64_t>();
      }
      out.push_back(std::stoll(piece));
      if (dot == std::string::npos) return out;
      start = dot + 1;
    }
  };
  const std::vector<int64_t> s = parts(service);
  const std::vector<int64_t> l = parts(local);
  if (s.size() != 4 || l.size() != 4) return false;
  for (std::size_t i = 0; i < 4; ++i) {
    if (s[i] != l[i]) return s[i] > l[i];
  }
  return false;
}

void FirmwareUpdate::startDeviceUpdate(const DeviceInfo& info) {
  const std::optional<std::string> record = services_.config.getConfig("record_id");
  // A set record_id other than "0" refuses the update.
  if (record && *record != "0") {
    QvUtils::sendToast("正在使用语音功能，请关闭语音后开启HID设备固件更新");
    return;
  }
  // A non-empty claim means another device's update is running, so only one runs at a time.
  if (!services_.config.text("update_device_id").empty()) {
    QvUtils::sendToast("有设备正在进行固件版本更新，请稍后进行设备固件版本更新");
    return;
  }
  services_.config.setText("update_device_id", std::to_string(info.D_ID));
  services_.config.setText("device_install_name", info.installName);
  // Setting _progress to 0 marks the run, so the download callback and device replies are accepted
  // from now on.
  _progress = 0;
  // Announced before the download starts, so a download that fails at once ends after it.
  postUpdateMessage("2");
  getServersDeviceUpdateFile(info.installName);
}

void FirmwareUpdate::getServersDeviceUpdateFile(const std::string& installName) {
  if (!QvUtils::networkConnect() || !services_.http || !services_.endpoint.isSet()) {
    return dataBackError(kNoNetwork);
  }
  platform::HttpRequest request;
  request.url =
      services_.endpoint.url(std::string(kDownloadPath) + FormEncoding::percentEncode(installName));
  request.connectTimeoutMs = kServiceTimeoutMs;
  request.idleTimeoutMs = kServiceTimeoutMs;
  // A larger body fails with TooLarge, which handleDownload reports separately.
  request.maxResponseBytes = FirmwareImage::kMaxImageBytes;
  download_.cancel();
  platform::LifetimeToken::Watch alive = alive_.watch();
  download_ = services_.http->send(std::move(request), services_.mainLoop,
                                   [this, alive](const platform::HttpResponse& response) {
                                     if (!alive.expired()) handleDownload(response);
                                   });
}

void FirmwareUpdate::handleDownload(const platform::HttpResponse& response) {
  // endUpdate sets -1, for example after deviceGone, so a late download is ignored.
  if (!running()) return;  // ended meanwhile (the device went away)
  if (response.error == platform::HttpError::TooLarge) {
    return dataBackError("固件数据超过设备可寻址的大小");
  }
  if (response.error != platform::HttpError::None || response.status != 200) {
    return dataBackError(answerProblem(response));
  }
  // An empty body, or one over kMaxImageBytes, is refused.
  if (!FirmwareImage::plausibleSize(response.body.size())) {
    return dataBackError("固件数据长度不合理 (" + std::to_string(response.body.size()) + ")");
  }
  dataBack(response.body);
}

void FirmwareUpdate::dataBack(const std::string& body) {
  log("固件升级数据长度:" + std::to_string(body.size()));
  firmwareData.assign(body.begin(), body.end());
  OTAOpen();
  // The guard is armed after the open command, so a missing open reply ends the update after
  // kReplyTimeoutMs.
  addOTATimeOut();
}

void FirmwareUpdate::dataBackError(const std::string& reason) {
  QvUtils::sendToast(model() + "下载固件更新数据错误：" + reason);
  endUpdate();
}

void FirmwareUpdate::OTAOpen() {
  // The form is chosen once at open time, from the current model, and serves every packet of this
  // run.
  form_ = FirmwareImage::formFor(host_.firmwareModel());
  log(form_ == FirmwareImage::Form::A ? "OTAOpen 111" : "OTAOpen 222");
  channel_->sendOn(HidCommandFrame::kWired, kOpen, FirmwareImage::openPayload(form_, firmwareData));
}

void FirmwareUpdate::writeOTAData(uint16_t block) {
  // Example: for a 40-byte image, block 3 starts at 48, which is at least 40, so nothing is sent
  // and the guard is not re-armed.
  if (std::size_t{block} * FirmwareImage::kBlockBytes >= firmwareData.size()) {
    // Treated as no answer: the guard ends the update.
    QvUtils::M_LOG("firmware: the device asked for block " + std::to_string(block) +
                   " past the image");
    return;
  }
  channel_->sendOn(HidCommandFrame::kWired, kData,
                   FirmwareImage::packet(form_, firmwareData, block));
  addOTATimeOut();
  const int64_t percent = FirmwareImage::progressAfter(form_, firmwareData.size(), block);
  // Progress is reported only when the percent changes.
  if (percent != _progress) {
    _progress = percent;
    sendDeviceUpdateProgress(percent);
  }
}

void FirmwareUpdate::sendDeviceUpdateProgress(int64_t percent) {
  DeviceInfo record;
  record.D_ID = M_ID;
  record.PRO = percent;
  QvUtils::sendDeviceUpdateProgress(record);
}

void FirmwareUpdate::OTAComplete() {
  channel_->sendOn(HidCommandFrame::kWired, kComplete);
}

void FirmwareUpdate::dealOTAOpen_Reply(uint8_t status) {
  if (!running()) return;
  // A reply that arrives while running but before the image has arrived only sends the final
  // command.
  if (firmwareData.empty()) return OTAComplete();
  // On a non-zero status nothing is sent, so the armed guard fires OTATimeOut.
  if (status != 0) return;  // the guard ends it
  log("开始上传固件数据");
  writeOTAData(0);
}

void FirmwareUpdate::dealOTAFw_Reply(uint8_t status, uint16_t nextBlock) {
  if (!running()) return;
  if (firmwareData.empty()) return OTAComplete();
  if (status != 0) return;
  // A non-zero next block continues the write; 0 means the device has taken the whole image.
  if (nextBlock != 0) return writeOTAData(nextBlock);
  OTASuccess();
}

void FirmwareUpdate::OTASuccess() {
  QvUtils::M_LOG("firmware update succeeded, device " + std::to_string(M_ID));
  // The guard goes first so it cannot fire after success. The result message comes last, after the
  // keys are free.
  removeOTATimeOut();
  OTAComplete();
  endUpdate();
  postUpdateMessage("0");
}

void FirmwareUpdate::OTATimeOut() {
  QvUtils::M_LOG("firmware update failed, device " + std::to_string(M_ID));
  removeOTATimeOut();
  OTAComplete();
  endUpdate();
  postUpdateMessage("1");
}

void FirmwareUpdate::deviceGone() {
  // Only a running update fails; otherwise nothing happens.
  if (running()) OTATimeOut();
}

void FirmwareUpdate::endUpdate() {
  download_.cancel();
  services_.config.setText("update_device_id", "");
  services_.config.setText("device_install_name", "");
  _progress = -1;
  // The image is zero-filled before it is cleared, so the old bytes do not stay in the vector's
  // storage.
  std::fill(firmwareData.begin(), firmwareData.end(), 0);
  firmwareData.clear();
}

void FirmwareUpdate::addOTATimeOut() {
  platform::LifetimeToken::Watch alive = alive_.watch();
  // Each call arms the guard to fire kReplyTimeoutMs from now.
  timeout_.schedule(kReplyTimeoutMs, [this, alive] {
    if (!alive.expired()) OTATimeOut();
  });
}

void FirmwareUpdate::removeOTATimeOut() {
  timeout_.cancel();
}
