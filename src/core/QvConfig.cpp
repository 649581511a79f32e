/*
 * Implements the settings store. Start-up removes leftover temporaries, parses the JSON file into
 * the persistent map and fills the read cache with the keys of the two loading lists. setConfig
 * updates both maps under the mutex and wakes a writer thread. Each rewrite snapshots the maps
 * under that mutex, then writes outside it under a second mutex that orders rewrites. A file that
 * is too large, unreadable or not a JSON object is renamed aside, and when that rename fails the
 * store stops writing.
 */
#include "core/QvConfig.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "core/QvUtils.h"

namespace fs = std::filesystem;

namespace {

std::mutex instanceMutex;
QvConfig* installed = nullptr;
QvConfig* fallbackStore = nullptr;

// The stores open in this process: a second store over a file first has the others write it.
std::mutex storesMutex;
// Each store adds itself after loading and removes itself first in its destructor, always under
// storesMutex.
std::vector<QvConfig*> liveStores;

// Keys set afresh at every start: losing their last value to a power cut costs nothing, so their
// rewrites skip the fsync.
bool isRunOnly(const std::string& key) {
  return std::any_of(core::kSettings.begin(), core::kSettings.end(), [&](const auto& row) {
    return row.life == core::SettingLife::run && row.name == key;
  });
}

std::vector<std::string> namesFrom(core::SettingSource source) {
  std::vector<std::string> names;
  for (const core::SettingRow& row : core::kSettings) {
    if (row.source == source) names.emplace_back(row.name);
  }
  return names;
}

// The stored value when it passes the key's check.
std::optional<std::string> checked(const core::SettingRow& row, std::optional<std::string> v) {
  if (!v) return v;
  switch (row.type) {
    case core::SettingType::flag:
      if (*v == "0" || *v == "1") return v;
      return std::nullopt;
    // Up to four digits and below the row's count: with choices 4, "3" passes and "4" fails. The
    // length limit keeps stoll from overflowing on long digit strings.
    case core::SettingType::choice: {
      const bool digits =
          !v->empty() && v->size() <= 4 &&
          std::all_of(v->begin(), v->end(), [](char c) { return c >= '0' && c <= '9'; });
      if (digits && std::stoll(*v) < row.choices) return v;
      return std::nullopt;
    }
    case core::SettingType::language:
    case core::SettingType::text:
      return v;
  }
  return std::nullopt;
}

// Files larger than this are not settings: refuse them instead of reading them into memory.
constexpr std::uintmax_t kMaxFileBytes = 4 * 1024 * 1024;

std::string errnoText() {
  return std::strerror(errno);
}

bool writeAll(int fd, const std::string& data) {
  std::size_t done = 0;
  while (done < data.size()) {
    // write may take only part of the buffer, so the loop resumes after what was written and
    // retries an interrupted call.
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

void syncFolder(const fs::path& folder) {
  // Syncing the folder makes the rename itself survive a power cut, not only the file's bytes.
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

constexpr char kTempSuffix[] = "XXXXXX";  // mkstemp's pattern

// The whole file, or the errno that stopped it; EFBIG past kMaxFileBytes.
int readWhole(const std::string& path, std::string& text) {
  // O_NONBLOCK: a FIFO in the file's place must not stall the start.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return errno;
  struct stat info {};
  int error = 0;
  if (::fstat(fd, &info) != 0) {
    error = errno;
  } else if (S_ISDIR(info.st_mode)) {
    error = EISDIR;
  } else if (!S_ISREG(info.st_mode)) {
    error = EINVAL;
  } else if (static_cast<std::uintmax_t>(info.st_size) > kMaxFileBytes) {
    error = EFBIG;
  }
  // The size is checked again while reading, since the file can grow after fstat; end of file
  // leaves error at 0.
  char buffer[8192];
  while (error == 0) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error = errno;
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
    if (text.size() > kMaxFileBytes) error = EFBIG;
  }
  ::close(fd);
  return error;
}

// The file a write replaces: the final target when the settings file is a symlink, so the link
// stays and the value lands where it points.
fs::path writeTarget(const std::string& path) {
  fs::path current(path);
  // At most 40 links are followed, which also ends a loop of links. A relative link is resolved
  // against its own folder: dir/settings.json -> ../s.json gives dir/../s.json.
  for (int hops = 0; hops < 40; ++hops) {
    std::error_code ec;
    if (!fs::is_symlink(current, ec)) break;
    const fs::path next = fs::read_symlink(current, ec);
    if (ec) break;
    current = next.is_absolute() ? next : current.parent_path() / next;
  }
  return current;
}

// "settings.json." followed by what mkstemp put in place of its pattern.
bool isTemporaryName(const std::string& name, const std::string& prefix) {
  const std::size_t patternLength = sizeof kTempSuffix - 1;
  // The name must be the prefix plus exactly six characters, so settings.json.a1B2c3 matches,
  // while a set-aside settings.json.bad-<ms> is longer and stays.
  if (name.size() != prefix.size() + patternLength || name.compare(0, prefix.size(), prefix) != 0) {
    return false;
  }
  return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                     [](unsigned char c) { return std::isalnum(c) != 0; });
}

// Text as stored; numbers and booleans of a hand-edited file as the store writes them.
std::optional<std::string> valueText(const nlohmann::json& value) {
  if (value.is_string()) return value.get<std::string>();
  // Booleans become "1" or "0" as flags store them, and numbers their JSON text, so 3 reads as "3"
  // and 2.5 as "2.5". Null, arrays and objects give none.
  if (value.is_boolean()) return value.get<bool>() ? "1" : "0";
  if (value.is_number()) return value.dump();
  return std::nullopt;
}

}  // namespace

QvConfig::QvConfig(std::string filePath, Files files)
    : path_(std::move(filePath)), files_(std::move(files)) {
  // Flushing other stores over the same path first lets this one read their latest values. Holding
  // storesMutex across loading keeps two constructors from running this at once.
  std::lock_guard stores(storesMutex);
  for (QvConfig* other : liveStores) {
    if (other->path_ == path_) other->flush();
  }
  initDada();
  liveStores.push_back(this);
}

QvConfig::~QvConfig() {
  {
    std::lock_guard stores(storesMutex);
    std::erase(liveStores, this);
  }
  {
    std::lock_guard lock(mutex_);
    // stopping_ is set under the mutex so the writer's wait cannot miss it. The writer then
    // returns without writing, and the last changes are written on this thread after the join.
    stopping_ = true;
  }
  changed_.notify_all();
  if (writer_.joinable()) writer_.join();
  writePending();
}

QvConfig& QvConfig::getInstance() {
  std::lock_guard lock(instanceMutex);
  if (installed) return *installed;
  if (!fallbackStore) {
    // Never deleted, so the atexit handler below still finds it at exit and writes what is
    // pending.
    fallbackStore = new QvConfig(defaultPath());  // lives until the process ends
    std::atexit([] { fallbackStore->flush(); });
  }
  return *fallbackStore;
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
  static const std::vector<std::string> keys = namesFrom(core::SettingSource::product);
  return keys;
}

bool QvConfig::isOn(core::FlagKey key) const {
  const auto value = checked(key.row(), getConfig(key.name()));
  // A missing or invalid value falls back to the row's absent text, so only a valid "1" or a
  // default of "1" reads as on.
  return value.value_or(std::string(key.row().absent)) == "1";
}

void QvConfig::setOn(core::FlagKey key, bool on) {
  setConfig(key.name(), on ? "1" : "0");
}

int64_t QvConfig::choice(core::ChoiceKey key) const {
  const auto value = checked(key.row(), getConfig(key.name()));
  return std::stoll(value.value_or(std::string(key.row().absent)));
}

void QvConfig::setChoice(core::ChoiceKey key, int64_t index) {
  // An index outside 0..choices-1 is logged and not stored, so this setter never stores a value
  // that checked would refuse.
  if (index < 0 || index >= key.row().choices) {
    QvUtils::M_LOG("setting " + key.name() + ": no row " + std::to_string(index));
    return;
  }
  setConfig(key.name(), std::to_string(index));
}

std::string QvConfig::text(core::TextKey key) const {
  return getConfig(key.name()).value_or(std::string(key.row().absent));
}

void QvConfig::setText(core::TextKey key, const std::string& value) {
  setConfig(key.name(), value);
}

std::optional<std::string> QvConfig::stored(core::SettingKey key) const {
  return getConfig(key.name());
}

const std::vector<std::string>& QvConfig::linuxKeys() {
  static const std::vector<std::string> keys = namesFrom(core::SettingSource::added);
  return keys;
}

std::optional<std::string> QvConfig::getConfig(const std::string& key) const {
  std::lock_guard lock(mutex_);
  auto it = config.find(key);
  // Only the cache is read: a key that is in the file but in neither loading list is absent here
  // until it is set.
  if (it == config.end()) return std::nullopt;
  return it->second;
}

void QvConfig::setConfig(const std::string& key, const std::optional<std::string>& data) {
  {
    std::lock_guard lock(mutex_);
    if (data) {
      USER[key] = *data;
      config[key] = *data;
    } else {
      USER.erase(key);
      config.erase(key);
    }
    // Setting a key drops its foreign value, so the new text replaces it in the file.
    foreign_.erase(key);
    // A store whose bad file could not be set aside keeps changes in memory and never starts the
    // writer.
    if (!writable_) return;
    dirty_ = true;
    // durable_ stays set until a rewrite takes it, so one lasting key among run-only ones makes
    // the whole rewrite fsync'd.
    durable_ = durable_ || !isRunOnly(key);
    if (!writer_.joinable() && !stopping_) {
      writer_ = std::thread([this] {
        ::pthread_setname_np(::pthread_self(), "settings-writer");
        writerLoop();
      });
    }
  }
  changed_.notify_all();
}

void QvConfig::flush() {
  writePending();
}

void QvConfig::writerLoop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return dirty_ || stopping_; });
    if (stopping_) return;  // the destructor writes what is left
    // Written at once; the changes made while this rewrite runs go together into the next.
    lock.unlock();
    writePending();
    lock.lock();
  }
}

void QvConfig::writePending() {
  // writing_ is taken before the snapshot, so rewrites from the writer and from flush or the
  // destructor land in the order their snapshots were taken.
  std::lock_guard order(writing_);
  std::string text;
  bool sync = false;
  {
    std::lock_guard lock(mutex_);
    if (!dirty_) return;
    text = fileText();
    sync = durable_;
    // dirty_ is cleared with the snapshot, so a change made during the file output sets it again
    // and wakes the writer for another rewrite.
    dirty_ = false;
    durable_ = false;
  }
  const std::string target = writeTarget(path_).string();
  const bool written =
      files_.write ? files_.write(target, text, sync) : writeAtomically(target, text, sync);
  // errno here is the one the write left; writeAtomically restores it to the failing step's.
  if (!written) QvUtils::M_LOG("设置写入失败: " + target + ": " + errnoText());
}

bool QvConfig::persistent() const {
  std::lock_guard lock(mutex_);
  return writable_;
}

void QvConfig::initDada() {
  std::lock_guard lock(mutex_);
  removeStaleTemporaries();
  auto stored = readFile();
  USER = stored.value_or(std::map<std::string, std::string>{});
  config.clear();
  // Only keys of the two lists enter the cache; every other stored key stays in USER and is
  // written back with the rest.
  for (const auto* keys : {&loadingList(), &linuxKeys()}) {
    for (const std::string& key : *keys) {
      auto it = USER.find(key);
      if (it != USER.end()) config[key] = it->second;
    }
  }
}

std::optional<std::map<std::string, std::string>> QvConfig::readFile() {
  std::string text;
  const int error = files_.read ? files_.read(path_, text) : readWhole(path_, text);
  if (error == ENOENT) return std::nullopt;
  if (error == EFBIG) {
    setAsideBadFile("too large");
    return std::nullopt;
  }
  if (error != 0) {
    // What could not be read may still hold every value: keep it, never write over it.
    setAsideBadFile(std::string("unreadable: ") + std::strerror(error));
    return std::nullopt;
  }
  return parse(text);
}

std::optional<std::map<std::string, std::string>> QvConfig::parse(const std::string& text) {
  auto json = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  // A syntax error and valid JSON that is not an object, such as an array, both set the file
  // aside.
  if (json.is_discarded() || !json.is_object()) {
    setAsideBadFile("not a JSON object");
    return std::nullopt;
  }
  std::map<std::string, std::string> values;
  for (const auto& [key, value] : json.items()) {
    if (auto asText = valueText(value)) {
      values[key] = *asText;
    } else {
      foreign_[key] = value.dump();
      QvUtils::M_LOG("设置项不是文本，不读取（文件中保留）: " + key);
    }
  }
  return values;
}

void QvConfig::setAsideBadFile(const std::string& why) {
  const std::string aside = path_ + ".bad-" + std::to_string(QvUtils::getSystemTime());
  std::error_code ec;
  fs::rename(path_, aside, ec);
  if (ec) {
    // The rename failed, so the bad file is still in place; writes are turned off for this run so
    // it is not replaced.
    writable_ = false;
    QvUtils::M_LOG("设置文件无法使用 (" + why + "): " + path_ + "，无法另存 (" + ec.message() +
                   ")，本次运行的设置不会保存");
    return;
  }
  QvUtils::M_LOG("设置文件无法使用 (" + why + ")，已另存为 " + aside + "，以默认设置启动");
}

// A rewrite killed between its temporary file and the rename leaves the temporary behind.
void QvConfig::removeStaleTemporaries() const {
  // Temporaries are created next to the symlink target, so that is the folder searched.
  const fs::path target = writeTarget(path_);
  const std::string prefix = target.filename().string() + ".";
  std::error_code ec;
  for (fs::directory_iterator it(target.parent_path(), ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!isTemporaryName(name, prefix) || !it->is_regular_file(ec)) continue;
    std::error_code removeError;
    if (fs::remove(it->path(), removeError)) {
      QvUtils::M_LOG("removed an unfinished settings write: " + it->path().string());
    }
  }
}

std::string QvConfig::fileText() const {
  nlohmann::json json(USER);
  for (const auto& [key, raw] : foreign_) {
    json[key] = nlohmann::json::parse(raw, nullptr, /*allow_exceptions=*/false);
  }
  return json.dump(2) + "\n";
}

bool QvConfig::writeAtomically(const std::string& target, const std::string& text, bool sync) {
  const fs::path file(target);
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  std::string tempName = target + "." + kTempSuffix;
  int fd = ::mkstemp(tempName.data());
  if (fd < 0) return false;
  ::fchmod(fd, 0600);
  const bool written = writeAll(fd, text) && (!sync || ::fsync(fd) == 0);
  const int savedErrno = errno;
  ::close(fd);
  if (!written || ::rename(tempName.c_str(), target.c_str()) != 0) {
    const int renameErrno = errno;
    ::unlink(tempName.c_str());
    // errno is left as the step that failed: the write or fsync when written is false, else the
    // rename.
    errno = written ? renameErrno : savedErrno;
    return false;
  }
  if (sync) syncFolder(file.parent_path());
  return true;
}
