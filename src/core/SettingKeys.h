#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Every setting key in one table: its name (the product's, stored as is), its type, what a
// reader takes when the key is absent or its value fails the type's check, and whether the value
// outlives the run. The table order is the order the store loads the keys in.
//
// To add a setting: add its row here. Code names a key by its text, checked when compiling:
// `config.isOn("remove_pun")` does not build when the key is missing from the table or is not
// a switch.
namespace core {

enum class SettingType {
  flag,      // "1" on, "0" off
  choice,    // decimal row index below `choices`
  language,  // row index of a language list: checked and defaulted by the language tables
  text,      // any text: identifiers, names
};

enum class SettingLife {
  kept,  // written with fsync: it must survive a power cut
  run,   // set afresh at every start, so a lost rewrite costs nothing
};

enum class SettingSource {
  product,  // the product's keys: the loading list, in this order
  added,    // keys this Linux build adds, loaded after them
};

struct SettingRow {
  std::string_view name;
  SettingType type;
  std::string_view absent;  // the value readers take when the stored one is absent or fails
  int64_t choices = 0;      // choice: the number of rows
  SettingLife life = SettingLife::kept;
  SettingSource source = SettingSource::product;
};

namespace settings_detail {
using T = SettingType;
constexpr SettingLife kRun = SettingLife::run;
constexpr SettingLife kKept = SettingLife::kept;
constexpr SettingSource kAdded = SettingSource::added;
}  // namespace settings_detail

inline constexpr auto kSettings = [] {
  using namespace settings_detail;
  return std::array<SettingRow, 38>{{
      {"record_id", T::text, "0", 0, kRun},  // "0" no session, else the owning device id
      {"type", T::choice, "0", 3},           // voice key: typing, translation, control
      {"asrLan", T::language, ""},
      {"audio_input_type", T::choice, "0", 2},  // long press, short press
      {"wave_mode", T::choice, "1", 2},         // icon and text, volume bar
      {"remove_pun", T::flag, "0"},
      {"dynamic_corr", T::flag, "1"},
      {"cursor_follow", T::flag, "1"},
      {"simulate_return", T::flag, "0"},
      {"typing_mode", T::choice, "0", 2},  // dynamic correction, whole sentence
      {"asrLan_tra", T::language, ""},
      {"traLan", T::language, ""},
      {"ch_to_en", T::flag, "1"},
      {"asrLan_hc", T::language, ""},
      {"traLan_hc", T::language, ""},
      {"battery_hint_switch", T::flag, "1"},
      {"update_device_id", T::text, "", 0, kRun},  // empty: no firmware update runs
      {"device_install_name", T::text, "", 0, kRun},
      {"arrow_size", T::choice, "0", 3},
      {"arrow_color", T::choice, "0", 6},
      {"circle_size", T::choice, "0", 3},
      {"circle_color", T::choice, "0", 6},
      {"text_size", T::choice, "0", 3},
      {"text_color", T::choice, "0", 6},
      {"label_size", T::choice, "0", 3},
      {"label_color", T::choice, "0", 6},
      {"clding_size", T::choice, "0", 3},
      {"rect_size", T::choice, "0", 3},
      {"rect_color", T::choice, "0", 6},
      {"paint_size", T::choice, "0", 3},
      {"paint_color", T::choice, "0", 6},
      {"login_user_name", T::text, ""},
      {"login_user_phone", T::text, ""},
      {"login_user_id", T::text, ""},
      {"login_user_mpid", T::text, ""},
      // The voice keys of keyboards without F20 and F19, by key name; empty: the default key.
      {"voice_key_asr", T::text, "", 0, kKept, kAdded},
      {"voice_key_tra", T::text, "", 0, kKept, kAdded},
      // Whether the program asks the software site for a newer version at start.
      {"update_check_switch", T::flag, "1", 0, kKept, kAdded},
  }};
}();

namespace settings_detail {

// Not constexpr: reaching it while compiling stops the build with its name in the message.
void unknownSettingKeyOrWrongType();

consteval std::size_t indexOf(std::string_view name, bool anyType, SettingType type) {
  for (std::size_t i = 0; i < kSettings.size(); ++i) {
    if (kSettings[i].name == name && (anyType || kSettings[i].type == type)) return i;
  }
  unknownSettingKeyOrWrongType();
  return 0;
}

consteval bool tableIsSound() {
  for (std::size_t i = 0; i < kSettings.size(); ++i) {
    const SettingRow& row = kSettings[i];
    if (row.name.empty()) return false;
    for (std::size_t j = 0; j < i; ++j) {
      if (kSettings[j].name == row.name) return false;
    }
    if (row.type == SettingType::choice && row.choices < 2) return false;
    if (row.type == SettingType::flag && row.absent != "0" && row.absent != "1") return false;
  }
  return true;
}
static_assert(tableIsSound(), "a setting key is empty, repeated, or its default fails its type");

}  // namespace settings_detail

// A key of the table, named by its text and checked when compiling.
template <bool AnyType, SettingType Type>
struct SettingName {
  // NOLINTNEXTLINE(google-explicit-constructor): call sites name keys by their text
  consteval SettingName(const char* name) : index(settings_detail::indexOf(name, AnyType, Type)) {}
  const SettingRow& row() const { return kSettings[index]; }
  std::string name() const { return std::string(row().name); }
  std::size_t index;
};

using SettingKey = SettingName<true, SettingType::text>;  // any key of the table
using FlagKey = SettingName<false, SettingType::flag>;
using ChoiceKey = SettingName<false, SettingType::choice>;
using LanguageKey = SettingName<false, SettingType::language>;
using TextKey = SettingName<false, SettingType::text>;

}  // namespace core
