/*
 * Keeps a list of observers, each with a token and either one notification id or none for all, and
 * delivers posts to them. post first checks the object against the payload declared in the
 * notification table. It then copies the matching observers' shared pointers under the mutex and
 * calls them after releasing it, so an observer may add or remove observers while it runs.
 */
#include "core/NotificationCenter.h"

#include <algorithm>
#include <iostream>
#include <memory>

#include "core/DeviceInfo.h"
#include "core/LogInfo.h"

namespace core {

NotificationCenter::Token NotificationCenter::addObserver(NoteName name, Observer observer) {
  return add(name.id, std::move(observer));
}

NotificationCenter::Token NotificationCenter::addObserverForAll(Observer observer) {
  return add(std::nullopt, std::move(observer));
}

NotificationCenter::Token NotificationCenter::add(std::optional<NoteId> id, Observer observer) {
  std::lock_guard lock(mutex_);
  // Tokens start at 1 and only grow, so a removed token is never handed out again.
  Token token = next_++;
  entries_.push_back({token, id, std::make_shared<Observer>(std::move(observer))});
  return token;
}

void NotificationCenter::removeObserver(Token token) {
  std::lock_guard lock(mutex_);
  std::erase_if(entries_, [token](const Entry& e) { return e.token == token; });
}

bool NotificationCenter::carriesDeclaredType(NoteId id, const std::any& object) {
  const bool none = !object.has_value();
  const std::type_info& type = object.type();
  // For example, a post of "show_toast" with no object fails here, because its row says text.
  switch (noteRow(id).payload) {
    case NotePayload::none:
      return none;
    case NotePayload::text:
      return type == typeid(std::string);
    case NotePayload::optionalText:
      return none || type == typeid(std::string);
    case NotePayload::logInfo:
      return type == typeid(LogInfo);
    case NotePayload::deviceInfo:
      return type == typeid(DeviceInfo);
    case NotePayload::optionalDevice:
      return none || type == typeid(DeviceInfo);
    case NotePayload::any:
      return true;
  }
  return false;
}

void NotificationCenter::post(NoteName name, std::any object) {
  if (!carriesDeclaredType(name.id, object)) {
    // Not through sendLog: that posts a notification itself.
    std::cerr << "notification \"" << name.text() << "\" dropped: it carries a "
              << (object.has_value() ? object.type().name() : "nothing")
              << " where its table row says otherwise\n";
    return;
  }
  // An observer removed while this loop runs still receives the note being delivered, because this
  // copy holds it.
  std::vector<std::shared_ptr<Observer>> targets;
  {
    std::lock_guard lock(mutex_);
    for (const Entry& e : entries_) {
      if (!e.id || *e.id == name.id) targets.push_back(e.observer);
    }
  }
  const Notification note{name.id, std::string(name.text()), std::move(object)};
  for (const auto& observer : targets) (*observer)(note);
}

}  // namespace core
