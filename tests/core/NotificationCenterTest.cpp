// The notification table and the centre: names by id, declared objects, observers by name.
#include <gtest/gtest.h>

#include <any>
#include <string>
#include <vector>

#include "core/DeviceInfo.h"
#include "core/LogInfo.h"
#include "core/NotificationCenter.h"

using core::NoteId;
using core::NotificationCenter;

TEST(Notifications, EveryIdHasItsProductNameAndNamesLeadBackToIds) {
  // This pins the table size, so adding an id means updating the count and giving the new row a
  // name.
  EXPECT_EQ(core::kNoteCount, 22u);
  for (std::size_t i = 0; i < core::kNoteCount; ++i) {
    // Casting each index from 0 to 21 assumes the ids are contiguous from zero.
    const auto id = static_cast<NoteId>(i);
    EXPECT_FALSE(core::noteRow(id).name.empty()) << i;
  }
  // Spellings of the product, kept as they are.
  EXPECT_EQ(core::NoteName("ocr_traslate").id, NoteId::ocr_traslate);
  EXPECT_EQ(core::NoteName("show_premission").id, NoteId::show_premission);
  // Building a name from an id and calling text() gives back that row's name.
  EXPECT_EQ(core::NoteName(NoteId::query_a5_a5b_a5p).text(), "query_a5_a5b_a5p");
}

TEST(Notifications, APostIsDeliveredOnlyWithTheObjectItsRowDeclares) {
  struct Case {
    core::NoteName name;
    std::any object;
    bool delivered;
  };
  DeviceInfo info;
  const Case cases[] = {
      {"show_toast", std::string("hi"), true},
      {"show_toast", {}, false},
      {"show_toast", "hi", false},  // a C string is not the text the observers read
      {"battery_low", {}, true},
      {"battery_low", std::string("x"), false},
      {"quorvel_log_add", LogInfo(1, 2, "x"), true},
      {"quorvel_log_add", std::string("x"), false},
      {"device_update_pro", info, true},
      {"device_update_pro", {}, true},
      {"device_update_pro", 42, false},
      {"device_update_start", {}, false},
      {"ai_app_search_version", {}, true},
      {"device_num_change", 7, true},
  };
  // Each case posts to a fresh centre with one catch-all observer, so "delivered" means that
  // observer ran exactly once, and no case's delivery can count in another.
  for (const Case& c : cases) {
    NotificationCenter center;
    std::vector<std::string> seen;
    center.addObserverForAll([&](const core::Notification& n) { seen.push_back(n.name); });
    center.post(c.name, c.object);
    EXPECT_EQ(seen.size(), c.delivered ? 1u : 0u) << c.name.text();
    // This guard keeps seen[0] from being read when the size check has already failed.
    if (c.delivered && !seen.empty()) {
      EXPECT_EQ(seen[0], c.name.text());
    }
  }
}

TEST(Notifications, ObserversHearTheirNameOnlyAndStopWhenRemoved) {
  NotificationCenter center;
  std::vector<std::string> calls;
  const auto toast = center.addObserver("show_toast", [&](const core::Notification& n) {
    // The pointer is dereferenced without a check because a toast is delivered only with a
    // std::string object.
    calls.push_back("toast " + *n.objectAs<std::string>());
  });
  center.addObserver("battery_low", [&](const core::Notification& n) {
    EXPECT_EQ(n.id, NoteId::battery_low);
    calls.push_back("battery");
  });
  center.post("show_toast", std::string("a"));
  center.post("battery_low");
  // No observer listens for this name, so it adds nothing to calls.
  center.post("show_logs_view");
  center.removeObserver(toast);
  // The toast observer was removed, so "b" reaches no one and calls keeps only its first two
  // entries.
  center.post("show_toast", std::string("b"));
  EXPECT_EQ(calls, (std::vector<std::string>{"toast a", "battery"}));
}
