#include "core/NotificationCenter.h"

#include <algorithm>
#include <memory>

namespace core {

NotificationCenter::Token NotificationCenter::addObserver(const std::string& name,
                                                          Observer observer) {
  std::lock_guard lock(mutex_);
  Token token = next_++;
  entries_.push_back({token, name, std::make_shared<Observer>(std::move(observer))});
  return token;
}

void NotificationCenter::removeObserver(Token token) {
  std::lock_guard lock(mutex_);
  std::erase_if(entries_, [token](const Entry& e) { return e.token == token; });
}

void NotificationCenter::post(const std::string& name, std::any object) {
  std::vector<std::shared_ptr<Observer>> targets;
  {
    std::lock_guard lock(mutex_);
    for (const Entry& e : entries_) {
      if (e.name.empty() || e.name == name) targets.push_back(e.observer);
    }
  }
  const Notification note{name, std::move(object)};
  for (const auto& observer : targets) (*observer)(note);
}

}  // namespace core
