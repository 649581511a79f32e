// Clocks, request helpers and the posting helpers.
#include "core/QvUtils.h"

#include <iostream>
#include <nlohmann/json.hpp>

#include "core/CoreServices.h"
#include "core/DateFormat.h"
#include "core/LogInfo.h"

namespace {

// The account service's application key.
constexpr const char* kAppKey = "A1BA13C7DCAF8846544503BE9A28BE30";

// Runs task on the main loop, or at once when no loop is installed (early start, tools).
void onMainLoop(std::function<void()> task) {
  // The services are read on each call, so a loop installed later is used from then on.
  core::CoreServices services = core::CoreServices::current();
  if (services.mainLoop) {
    services.mainLoop->post(std::move(task));
  } else {
    task();
  }
}

core::NotificationCenter& center() {
  return *core::CoreServices::current().center;
}

}  // namespace

int64_t QvUtils::getSystemTime() {
  return core::CoreServices::current().clock->nowMs();
}

std::string QvUtils::timeFormat(int64_t ms, std::string_view format) {
  // Milliseconds are cut to whole seconds first, so 1234567 formats as 1234000.
  return DateFormat::format(ms / 1000 * 1000, format);
}

std::string QvUtils::getTime(std::string_view format) {
  return DateFormat::format(getSystemTime(), format);
}

std::string QvUtils::createFileName() {
  return "TH_" + getTime("yyyyMMddHHmmssSSS");
}

std::string QvUtils::getTimeForIFly() {
  return timeForIFly(getSystemTime());
}

std::string QvUtils::timeForIFly(int64_t ms) {
  return DateFormat::format(ms, "EEE, dd MMM yyyy HH:mm:ss 'GMT'", true);
}

std::string QvUtils::characterSetURL(std::string_view text) {
  // Only these characters are escaped, as % and two upper-case hex digits: a space becomes %20 and
  // # becomes %23. Every other byte, non-ASCII included, passes through.
  static constexpr std::string_view kEscaped = "`#%^{}\"[]|\\<> ";
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (kEscaped.find(c) != std::string_view::npos) {
      const auto byte = static_cast<unsigned char>(c);
      out.push_back('%');
      out.push_back(hex[byte >> 4]);
      out.push_back(hex[byte & 0x0F]);
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::string QvUtils::getAPPID() {
  nlohmann::ordered_json identity;
  identity["timestamp"] = getTime("yyyy-MM-dd hh:mm:ss");
  identity["userId"] = "0";
  identity["appkey"] = kAppKey;
  // ordered_json keeps the keys in insertion order in the dumped text.
  return identity.dump(2);
}

std::string QvUtils::encode(std::string_view text, std::string_view key) {
  if (text.empty() || key.empty()) return {};
  std::string out;
  out.reserve(text.size());
  std::size_t p = 0;
  for (char c : text) {
    const auto t = static_cast<uint8_t>(c);
    // Each byte is XORed with the key byte at the same position, the key repeating. A byte equal
    // to its key byte would give 0x00, so 'a' under key 'a' is written as 'a'.
    const auto m = static_cast<uint8_t>(t ^ static_cast<uint8_t>(key[p]));
    // These three would break the text on the service side; keep the plain byte instead.
    out.push_back(static_cast<char>((m == 0x00 || m == 0x1A || m == 0xFF) ? t : m));
    p = (p + 1) % key.size();
  }
  return out;
}

bool QvUtils::networkConnect() {
  platform::NetworkInfo* network = core::CoreServices::current().network;
  // No network service counts as unreachable.
  return network && network->isReachable();
}

std::optional<std::string> QvUtils::currentMACAddress() {
  platform::NetworkInfo* network = core::CoreServices::current().network;
  if (!network) return std::nullopt;
  return network->macAddress();
}

void QvUtils::M_LOG(std::string_view text) {
  std::string line = "Quorvel:++++";
  line.append(text);
  // The whole line is built first, written in one insertion and flushed, so it is not left in a
  // buffer.
  line.push_back('\n');
  std::cerr << line << std::flush;
}

void QvUtils::sendLog(int64_t type, int64_t time, std::string log) {
  // The lambda takes ownership of log, and the post runs on the main loop unless no loop is
  // installed.
  onMainLoop([type, time, log = std::move(log)]() mutable {
    center().post("quorvel_log_add", LogInfo(type, time, std::move(log)));
  });
}

void QvUtils::sendToast(std::string text) {
  onMainLoop([text = std::move(text)] {
    // The toast is logged before it is shown, both in one main-loop task.
    center().post("quorvel_log_add", LogInfo(15, getSystemTime(), text));
    center().post("show_toast", text);
  });
}

void QvUtils::sendDeviceUpdateMessage(const std::optional<DeviceInfo>& info) {
  // An absent info posts nothing; a present one is copied into the task.
  if (!info) return;
  onMainLoop([info = *info] {
    center().post("quorvel_log_add", LogInfo(1, getSystemTime(), info.message));
    center().post("device_update_hint", info);
  });
}

void QvUtils::sendDeviceUpdateProgress(const std::optional<DeviceInfo>& info) {
  // Only the quarter marks 0, 25, 50 and 75 are logged, so a progress of 30 gives no log line.
  if (info && (info->PRO == 0 || info->PRO == 25 || info->PRO == 50 || info->PRO == 75)) {
    sendLog(1, getSystemTime(), "HID设备固件更新进度完成： " + std::to_string(info->PRO) + "％");
  }
  // Runs on the caller's thread, as the device page expects.
  if (info) {
    center().post("device_update_pro", *info);
  } else {
    // With no info the post carries no object, which the optionalDevice row of device_update_pro
    // allows.
    center().post("device_update_pro");
  }
}
