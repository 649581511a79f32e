#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

// The options of an utterance that matter offline, from its first frame.
struct OfflineBusiness {
  std::string language;      // "en_us", "zh_cn", ...; empty when the frame names none
  bool progressive = false;  // "dwa": "wpgs", results replace the open segment
};

// One dictation frame as the client writes it.
struct OfflineFrame {
  static constexpr int kFirst = 0;
  static constexpr int kContinue = 1;
  static constexpr int kLast = 2;

  int status = kContinue;
  std::optional<OfflineBusiness> business;  // first frames only
  std::vector<uint8_t> audio;               // 16 kHz 16-bit mono, little endian
};

// A frame the service would refuse, with the service's own code.
struct OfflineFrameError {
  int64_t code = 0;
  std::string message;
  bool operator==(const OfflineFrameError&) const = default;
};

// Reads the client's JSON frames with the service's rules: a first frame opens the utterance
// and carries its options, audio is bounded Base64.
class OfflineFrameReader {
 public:
  // The service's limit on one frame's Base64 audio.
  static constexpr std::size_t kMaxAudioChars = 13000;

  static constexpr int64_t kParseError = 10160;
  static constexpr int64_t kBase64Error = 10161;
  static constexpr int64_t kAudioTooLong = 10163;
  static constexpr int64_t kInvalidHandle = 10165;

  // `opened`: an earlier frame of this utterance was a valid first frame.
  static std::variant<OfflineFrame, OfflineFrameError> read(const std::string& text, bool opened);
};
