/*
 * Reads the signed-in user out of a service answer and keeps it in four configuration text keys.
 * fromRetData only parses and touches no settings; store writes all four keys, clear stores an
 * empty user so every key becomes empty text, and signedIn looks at the id key alone.
 */
#include "account/AccountStore.h"

#include <nlohmann/json.hpp>

namespace {

// An absent member or one that is not a string reads as empty text, so a numeric "username" gives
// "".
std::string textOf(const nlohmann::json& data, const char* name) {
  const auto it = data.find(name);
  return it != data.end() && it->is_string() ? it->get<std::string>() : "";
}

}  // namespace

std::optional<AccountUser> AccountStore::fromRetData(const std::string& body) {
  const nlohmann::json doc = nlohmann::json::parse(body, nullptr, false);
  if (!doc.is_object()) return std::nullopt;
  const auto data = doc.find("retData");
  if (data == doc.end() || !data->is_object()) return std::nullopt;
  const auto id = data->find("userid");
  std::string userId;
  // An integer id is printed in decimal, so 42 becomes "42"; any other type, or no "userid" at
  // all, refuses the whole answer.
  if (id != data->end() && id->is_number_integer()) {
    userId = std::to_string(id->get<int64_t>());
  } else if (id != data->end() && id->is_string()) {
    userId = id->get<std::string>();
    // A string id must be 1 to 19 ASCII digits: "42" passes, while "", "4a" and "-1" are refused.
    if (userId.empty() || userId.size() > 19 ||
        userId.find_first_not_of("0123456789") != std::string::npos) {
      return std::nullopt;
    }
  } else {
    return std::nullopt;
  }
  return AccountUser{textOf(*data, "username"), textOf(*data, "userphone"), userId,
                     textOf(*data, "mpid")};
}

void AccountStore::store(const AccountUser& user) {
  config_.setText("login_user_name", user.name);
  config_.setText("login_user_phone", user.phone);
  config_.setText("login_user_id", user.id);
  config_.setText("login_user_mpid", user.mpid);
}

void AccountStore::clear() {
  store({});
}

bool AccountStore::signedIn() const {
  return !config_.text("login_user_id").empty();
}

AccountUser AccountStore::user() const {
  return {config_.text("login_user_name"), config_.text("login_user_phone"),
          config_.text("login_user_id"), config_.text("login_user_mpid")};
}
