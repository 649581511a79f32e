#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/Notifications.h"

namespace core {

// One notification with its object (absent when the poster gave none).
struct Notification {
  NoteId id;
  std::string name;  // the product's text of id
  std::any object;

  bool hasObject() const { return object.has_value(); }
  // The object as T, or nullptr when it is absent or of another type.
  template <typename T>
  const T* objectAs() const {
    return std::any_cast<T>(&object);
  }
};

// The process-wide fan-out of the notifications of core/Notifications.h. Observers run
// synchronously on the thread that posts, in the order they were added. Thread-safe; an observer
// may add or remove observers.
class NotificationCenter {
 public:
  using Observer = std::function<void(const Notification&)>;
  using Token = uint64_t;

  Token addObserver(NoteName name, Observer observer);
  Token addObserverForAll(Observer observer);
  void removeObserver(Token token);

  // A post whose object is not of the type the table gives its name is dropped with a log line
  // on stderr: observers rely on the declared type.
  void post(NoteName name, std::any object = {});

  // Whether object is of the type notifications of id carry.
  static bool carriesDeclaredType(NoteId id, const std::any& object);

 private:
  struct Entry {
    Token token;
    std::optional<NoteId> id;  // none: every notification
    std::shared_ptr<Observer> observer;
  };
  Token add(std::optional<NoteId> id, Observer observer);

  std::mutex mutex_;
  std::vector<Entry> entries_;
  Token next_ = 1;
};

}  // namespace core
