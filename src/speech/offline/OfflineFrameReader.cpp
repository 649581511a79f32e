/*
 * Turns one client JSON frame into an OfflineFrame, or into the error code and message the engine
 * answers with. It checks the status first, then a first frame's options, then the audio's size
 * and Base64.
 */
#include "speech/offline/OfflineFrameReader.h"

#include <nlohmann/json.hpp>

#include "core/MD5Util.h"

namespace {

using Json = nlohmann::json;

// Returns null for a non-object or an absent key, so a frame whose data is not an object reads as
// having no status.
const Json* member(const Json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

std::string textOf(const Json* value) {
  return value && value->is_string() ? value->get<std::string>() : std::string();
}

OfflineBusiness businessOf(const Json& business) {
  // A non-string language reads as empty. The session is progressive only when dwa is exactly
  // "wpgs".
  return {textOf(member(business, "language")), textOf(member(business, "dwa")) == "wpgs"};
}

}  // namespace

std::variant<OfflineFrame, OfflineFrameError> OfflineFrameReader::read(const std::string& text,
                                                                       bool opened) {
  // The false argument turns malformed text into a discarded value instead of an exception.
  const Json json = Json::parse(text, nullptr, false);
  const Json* data = json.is_discarded() ? nullptr : member(json, "data");
  const Json* status = data ? member(*data, "status") : nullptr;
  // A float such as 1.0 is not an integer and is refused like a missing status.
  if (!status || !status->is_number_integer()) {
    return OfflineFrameError{kParseError, "parse request json error"};
  }
  OfflineFrame frame;
  const int64_t value = status->get<int64_t>();
  if (value < OfflineFrame::kFirst || value > OfflineFrame::kLast) {
    return OfflineFrameError{kParseError, "parse request json error"};
  }
  frame.status = static_cast<int>(value);
  // Before the utterance opens, only a status-0 frame with a business object passes. After that,
  // business is not read at all.
  if (!opened) {
    const Json* business = member(json, "business");
    if (frame.status != OfflineFrame::kFirst || !business || !business->is_object()) {
      return OfflineFrameError{kInvalidHandle, "invalid handle"};
    }
    frame.business = businessOf(*business);
  }
  const Json* audio = member(*data, "audio");
  // A frame without audio is valid and has empty audio, as a bare last frame would.
  if (!audio) return frame;
  if (!audio->is_string()) return OfflineFrameError{kParseError, "parse request json error"};
  const auto& chars = audio->get_ref<const std::string&>();
  // The length is checked before decoding: 13000 characters decode to at most 9750 bytes, about
  // 304 ms of audio.
  if (chars.size() > kMaxAudioChars) {
    return OfflineFrameError{kAudioTooLong, "param validate error: audio too long"};
  }
  // An empty string skips decoding and leaves the audio empty.
  if (!chars.empty()) {
    auto bytes = MD5Util::base64Decode(chars);
    if (!bytes) return OfflineFrameError{kBase64Error, "base64 decode error"};
    frame.audio = std::move(*bytes);
  }
  return frame;
}
