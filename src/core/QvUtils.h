#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/DeviceInfo.h"
#include "core/Geometry.h"

// The recognition record a dictation or translation request needs.
struct AsrLanguage {
  std::string language;  // the dictation service's language
  std::string accent;
  std::string from;  // the translation source that matches what is spoken
  bool operator==(const AsrLanguage&) const = default;
};

// A translation language record: one code under "language".
struct TraLanguage {
  std::string language;
  bool operator==(const TraLanguage&) const = default;
};

// Stateless helpers shared by the whole program. Clocks read the installed core::CoreServices;
// the posting helpers hop to its main loop.
class QvUtils {
 public:
  // Clocks and time formats (local time unless stated).
  static int64_t getSystemTime();
  static std::string timeFormat(int64_t ms, std::string_view format);
  static std::string getTime(std::string_view format);
  static std::string createFileName();
  static std::string getTimeForIFly();
  static std::string timeForIFly(int64_t ms);  // the same for a given instant

  // Request helpers.
  static std::string characterSetURL(std::string_view text);
  static std::string getAPPID();
  static std::string encode(std::string_view text, std::string_view key);
  static bool networkConnect();
  static std::optional<std::string> currentMACAddress();

  // Form checks.
  static bool telephoneCheck(const std::string& text);
  static bool numberCheck(const std::string& text);
  static bool emailCheck(const std::string& text);

  // Text clean-up.
  static std::string linefeed(std::string text);
  static std::string removeSpecialchar(std::string text);
  static std::string checkPun(const std::optional<std::string>& previous,
                              const std::optional<std::string>& result);
  static int64_t getChineseCharNum(std::string_view text);
  static int64_t getVolume(const uint8_t* data, std::size_t size);
  static int64_t getVolume(const std::vector<uint8_t>& data) {
    return getVolume(data.data(), data.size());
  }

  // Geometry and colours.
  static bool isPoint(core::Point point, core::Rect inRect);
  static double pointDistance(core::Point point, core::Point toPoint);
  static core::Rect uniformRect(core::Rect rect);
  static core::Rect rectToZero(core::Rect rect);
  static core::Color colorFromInt(uint32_t rgb);
  static core::Color colorWithR(double r, double g, double b, double a);

  // Posting helpers: callable from any thread.
  static void M_LOG(std::string_view text);
  static void sendLog(int64_t type, int64_t time, std::string log);
  static void sendToast(std::string text);
  static void sendDeviceUpdateMessage(const std::optional<DeviceInfo>& info);
  static void sendDeviceUpdateProgress(const std::optional<DeviceInfo>& info);

  // Language tables. An index is the stored decimal text; absent, non-numeric text reads as 0
  // where a table says so, and an index outside its list gives the absent-value record.
  static const std::vector<std::string>& getAsrLanList();
  static std::string getAsrLanShow(const std::optional<std::string>& index);
  static AsrLanguage getIFlyAsrLanValue(const std::optional<std::string>& index);
  static AsrLanguage getAILanValue();
  static const std::vector<std::string>& getHCAsrLanList();
  static const std::vector<std::string>& getHCAsrLanValueList();
  static TraLanguage getBaiduFromLanValue(const std::optional<std::string>& index);
  static const std::vector<std::string>& getTraLanList();
  static const std::vector<std::string>& getTraLanValueList();
  static TraLanguage getBaiduToLanValue(const std::optional<std::string>& index);
  static std::string getLanShow(const std::optional<std::string>& index,
                                const std::vector<std::string>& from);

  // The integer value of a stored index text: leading spaces, an optional sign and digits, the
  // rest ignored; 0 when it does not start with a number.
  static int64_t integerValue(std::string_view text);
};
