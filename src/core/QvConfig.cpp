#include "core/QvConfig.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "core/QvUtils.h"

namespace fs = std::filesystem;

namespace {

std::mutex instanceMutex;
QvConfig* installed = nullptr;

// Files larger than this are not settings: refuse them instead of reading them into memory.
constexpr std::uintmax_t kMaxFileBytes = 4 * 1024 * 1024;

std::string errnoText() {
  return std::strerror(errno);
}

bool writeAll(int fd, const std::string& data) {
  std::size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

void syncFolder(const fs::path& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

QvConfig::QvConfig(std::string filePath) : path_(std::move(filePath)) {
  initDada();
}

QvConfig& QvConfig::getInstance() {
  std::lock_guard lock(instanceMutex);
  if (installed) return *installed;
  static QvConfig* fallback = new QvConfig(defaultPath());  // lives until the process ends
  return *fallback;
}

void QvConfig::installInstance(QvConfig* config) {
  std::lock_guard lock(instanceMutex);
  installed = config;
}

std::string QvConfig::defaultPath() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  fs::path base;
  if (xdg && xdg[0] == '/') {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    base = fs::path(home && home[0] ? home : "/tmp") / ".config";
  }
  return (base / "tessaly" / "settings.json").string();
}

const std::vector<std::string>& QvConfig::loadingList() {
  static const std::vector<std::string> keys = {"record_id",        "type",
                                                "asrLan",           "audio_input_type",
                                                "wave_mode",        "remove_pun",
                                                "dynamic_corr",     "cursor_follow",
                                                "simulate_return",  "typing_mode",
                                                "asrLan_tra",       "traLan",
                                                "ch_to_en",         "asrLan_hc",
                                                "traLan_hc",        "battery_hint_switch",
                                                "update_device_id", "device_install_name",
                                                "arrow_size",       "arrow_color",
                                                "circle_size",      "circle_color",
                                                "text_size",        "text_color",
                                                "label_size",       "label_color",
                                                "clding_size",      "rect_size",
                                                "rect_color",       "paint_size",
                                                "paint_color",      "login_user_name",
                                                "login_user_phone", "login_user_id",
                                                "login_user_mpid"};
  return keys;
}

std::optional<std::string> QvConfig::getConfig(const std::string& key) const {
  std::lock_guard lock(mutex_);
  auto it = config.find(key);
  if (it == config.end()) return std::nullopt;
  return it->second;
}

void QvConfig::setConfig(const std::string& key, const std::optional<std::string>& data) {
  std::lock_guard lock(mutex_);
  if (data) {
    USER[key] = *data;
  } else {
    USER.erase(key);
  }
  if (!writeFile()) QvUtils::M_LOG("设置写入失败: " + path_ + ": " + errnoText());
  if (data) {
    config[key] = *data;
  } else {
    config.erase(key);
  }
}

void QvConfig::initDada() {
  std::lock_guard lock(mutex_);
  auto stored = readFile();
  USER = stored.value_or(std::map<std::string, std::string>{});
  config.clear();
  for (const std::string& key : loadingList()) {
    auto it = USER.find(key);
    if (it != USER.end()) config[key] = it->second;
  }
}

std::optional<std::map<std::string, std::string>> QvConfig::readFile() {
  std::error_code ec;
  if (!fs::exists(path_, ec)) return std::nullopt;
  const auto size = fs::file_size(path_, ec);
  if (ec) {
    QvUtils::M_LOG("设置文件无法读取: " + path_ + ": " + ec.message());
    return std::nullopt;
  }
  if (size > kMaxFileBytes) {
    setAsideBadFile("too large");
    return std::nullopt;
  }
  std::ifstream in(path_, std::ios::binary);
  if (!in) {
    QvUtils::M_LOG("设置文件无法读取: " + path_ + ": " + errnoText());
    return std::nullopt;
  }
  std::stringstream buffer;
  buffer << in.rdbuf();
  auto json = nlohmann::json::parse(buffer.str(), nullptr, /*allow_exceptions=*/false);
  if (json.is_discarded() || !json.is_object()) {
    setAsideBadFile("not a JSON object");
    return std::nullopt;
  }
  std::map<std::string, std::string> values;
  for (const auto& [key, value] : json.items()) {
    if (value.is_string()) {
      values[key] = value.get<std::string>();
    } else {
      QvUtils::M_LOG("设置项不是文本，已忽略: " + key);
    }
  }
  return values;
}

void QvConfig::setAsideBadFile(const std::string& why) {
  const std::string aside = path_ + ".bad-" + std::to_string(QvUtils::getSystemTime());
  std::error_code ec;
  fs::rename(path_, aside, ec);
  QvUtils::M_LOG("设置文件已损坏 (" + why + ")，已另存为 " + aside + "，以默认设置启动" +
                 (ec ? " (另存失败: " + ec.message() + ")" : ""));
}

bool QvConfig::writeFile() const {
  const fs::path target(path_);
  std::error_code ec;
  fs::create_directories(target.parent_path(), ec);
  nlohmann::json json(USER);
  const std::string text = json.dump(2) + "\n";

  std::string tempName = (target.parent_path() / (target.filename().string() + ".XXXXXX")).string();
  int fd = ::mkstemp(tempName.data());
  if (fd < 0) return false;
  ::fchmod(fd, 0600);
  const bool written = writeAll(fd, text) && ::fsync(fd) == 0;
  const int savedErrno = errno;
  ::close(fd);
  if (!written || ::rename(tempName.c_str(), path_.c_str()) != 0) {
    ::unlink(tempName.c_str());
    errno = written ? errno : savedErrno;
    return false;
  }
  syncFolder(target.parent_path());
  return true;
}
