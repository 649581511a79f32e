#pragma once

#include <cstddef>
#include <string_view>

// Every program-wide notification: its name (the product's text) and the object it carries.
//
// To add one: add its enumerator to NoteId; the compiler then asks for its row in noteRow and
// for its case in every switch over NoteId (the controller's dispatch among them). Code names a
// notification by its text, checked when compiling: `center.post("show_toast", text)` does not
// build when "show_toast" is not in this table.
namespace core {

enum class NoteId {
  device_num_change,
  ocr_traslate,
  show_logs_view,
  quorvel_log_add,
  show_about,
  show_premission,
  battery_low,
  input_type_change,
  show_toast,
  device_update_hint,
  device_update_start,
  device_update_message,
  device_update_pro,
  query_a5_a5b_a5p,
  login_success,
  user_logout,
  open_ai_error,
  ai_open_windows,
  ai_send_text,
  ai_app_search_version,
  ai_app_heartbeat,
  ai_app_quorvel_exit,
};

// What a notification carries; the centre drops, with a log line, a post that carries another.
enum class NotePayload {
  none,
  text,            // std::string
  optionalText,    // std::string or nothing
  logInfo,         // LogInfo
  deviceInfo,      // DeviceInfo
  optionalDevice,  // DeviceInfo or nothing
  any,             // whatever the poster names (the OCR request; the device that changed)
};

struct NoteRow {
  std::string_view name;  // empty: no such notification
  NotePayload payload = NotePayload::none;
};

constexpr NoteRow noteRow(NoteId id) {
  using P = NotePayload;
  // clang-format off
  switch (id) {
    case NoteId::device_num_change: return {"device_num_change", P::any};
    case NoteId::ocr_traslate: return {"ocr_traslate", P::any};
    case NoteId::show_logs_view: return {"show_logs_view", P::none};
    case NoteId::quorvel_log_add: return {"quorvel_log_add", P::logInfo};
    case NoteId::show_about: return {"show_about", P::none};
    case NoteId::show_premission: return {"show_premission", P::none};
    case NoteId::battery_low: return {"battery_low", P::none};
    case NoteId::input_type_change: return {"input_type_change", P::none};
    case NoteId::show_toast: return {"show_toast", P::text};
    case NoteId::device_update_hint: return {"device_update_hint", P::deviceInfo};
    case NoteId::device_update_start: return {"device_update_start", P::deviceInfo};
    case NoteId::device_update_message: return {"device_update_message", P::optionalText};
    case NoteId::device_update_pro: return {"device_update_pro", P::optionalDevice};
    case NoteId::query_a5_a5b_a5p: return {"query_a5_a5b_a5p", P::none};
    case NoteId::login_success: return {"login_success", P::none};
    case NoteId::user_logout: return {"user_logout", P::none};
    case NoteId::open_ai_error: return {"open_ai_error", P::optionalText};
    case NoteId::ai_open_windows: return {"ai_open_windows", P::none};
    case NoteId::ai_send_text: return {"ai_send_text", P::text};
    case NoteId::ai_app_search_version: return {"ai_app_search_version", P::optionalText};
    case NoteId::ai_app_heartbeat: return {"ai_app_heartbeat", P::none};
    case NoteId::ai_app_quorvel_exit: return {"ai_app_quorvel_exit", P::none};
  }
  // clang-format on
  return {};
}

namespace notes_detail {

// Enumerators run from 0 without gaps; the first id with no row ends the table.
constexpr std::size_t countNotes() {
  std::size_t n = 0;
  while (!noteRow(static_cast<NoteId>(n)).name.empty()) ++n;
  return n;
}

// Not constexpr: reaching it while compiling stops the build.
void unknownNotificationName();

consteval NoteId idOf(std::string_view name) {
  for (std::size_t i = 0; i < countNotes(); ++i) {
    if (noteRow(static_cast<NoteId>(i)).name == name) return static_cast<NoteId>(i);
  }
  unknownNotificationName();
  return NoteId::device_num_change;
}

consteval bool namesAreUnique() {
  for (std::size_t i = 0; i < countNotes(); ++i) {
    for (std::size_t j = 0; j < i; ++j) {
      if (noteRow(static_cast<NoteId>(i)).name == noteRow(static_cast<NoteId>(j)).name) {
        return false;
      }
    }
  }
  return true;
}

}  // namespace notes_detail

inline constexpr std::size_t kNoteCount = notes_detail::countNotes();
static_assert(notes_detail::namesAreUnique(), "two notifications share a name");

// A notification named by its text (checked when compiling) or by its id.
struct NoteName {
  // NOLINTNEXTLINE(google-explicit-constructor): call sites name notifications by their text
  consteval NoteName(const char* name) : id(notes_detail::idOf(name)) {}
  // NOLINTNEXTLINE(google-explicit-constructor)
  constexpr NoteName(NoteId noteId) : id(noteId) {}
  std::string_view text() const { return noteRow(id).name; }
  NoteId id;
};

}  // namespace core
