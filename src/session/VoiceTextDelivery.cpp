#include "session/VoiceTextDelivery.h"

#include "core/QvUtils.h"

namespace {

// The last UTF-8 character of the text (empty for an empty text).
std::string lastCharacter(const std::string& text) {
  std::size_t start = text.size();
  while (start > 0) {
    --start;
    if ((static_cast<unsigned char>(text[start]) & 0xC0) != 0x80) break;
  }
  return text.substr(start);
}

}  // namespace

VoiceTextDelivery::Cleaned VoiceTextDelivery::clean(const std::string& text,
                                                    const std::string& prevStr, bool last,
                                                    bool stillTyping, const Options& options) {
  Cleaned out;
  if (options.usePunctunation) {
    out.text = QvUtils::linefeed(text);
    out.prevStr = prevStr;
  } else {
    out.text = QvUtils::checkPun(prevStr, text);
    out.prevStr = lastCharacter(text);
  }
  // Only the final result that arrives after the key was released ends the line.
  if (!stillTyping && last && options.useLineFeed) out.text += "\r";
  return out;
}

void VoiceTextDelivery::result(const std::string& text, bool last, bool stillTyping,
                               const Options& options) {
  if (!text.empty()) QvUtils::sendLog(1, QvUtils::getSystemTime(), "识别结果  " + text);
  std::string typed;
  {
    std::lock_guard lock(mutex_);
    Cleaned cleaned = clean(text, prevStr_, last, stillTyping, options);
    prevStr_ = std::move(cleaned.prevStr);
    typed = std::move(cleaned.text);
  }
  if (typed.empty()) return;
  // One task per result, so results are typed in the order they arrived.
  mainLoop_.post([this, typed = std::move(typed)] { keyboard_.typeText(typed); });
}

void VoiceTextDelivery::reset() {
  std::lock_guard lock(mutex_);
  prevStr_.clear();
}
