#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace core {

// One named notification with its object (absent when the poster gave none).
struct Notification {
  std::string name;
  std::any object;

  bool hasObject() const { return object.has_value(); }
  // The object as T, or nullptr when it is absent or of another type.
  template <typename T>
  const T* objectAs() const {
    return std::any_cast<T>(&object);
  }
};

// The process-wide fan-out of named notifications. Observers run synchronously on the thread
// that posts, in the order they were added. Thread-safe; an observer may add or remove observers.
class NotificationCenter {
 public:
  using Observer = std::function<void(const Notification&)>;
  using Token = uint64_t;

  // name empty = every notification.
  Token addObserver(const std::string& name, Observer observer);
  void removeObserver(Token token);

  void post(const std::string& name, std::any object = {});

 private:
  struct Entry {
    Token token;
    std::string name;
    std::shared_ptr<Observer> observer;
  };
  std::mutex mutex_;
  std::vector<Entry> entries_;
  Token next_ = 1;
};

}  // namespace core
