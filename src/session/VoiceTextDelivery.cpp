#include "session/VoiceTextDelivery.h"

#include "core/QvUtils.h"

namespace {

// A result is logged up to this many bytes: the log window lives on the main loop.
constexpr std::size_t kLoggedBytes = 4096;

// Where the UTF-8 character that holds byte `at` starts.
std::size_t characterStart(const std::string& text, std::size_t at) {
  while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
  return at;
}

// The last UTF-8 character of the text (empty for an empty text).
std::string lastCharacter(const std::string& text) {
  return text.empty() ? std::string() : text.substr(characterStart(text, text.size() - 1));
}

}  // namespace

void VoiceTextDelivery::logResult(const std::string& text, const char* prefix) {
  std::string printable = platform::printableText(text);
  if (printable.empty()) return;
  if (printable.size() > kLoggedBytes) {
    printable = printable.substr(0, characterStart(printable, kLoggedBytes)) + "…";
  }
  QvUtils::sendLog(1, QvUtils::getSystemTime(), prefix + printable);
}

VoiceTextDelivery::VoiceTextDelivery(platform::QueueFactory& queues, platform::Keyboard& keyboard)
    : keyboard_(keyboard), typingQueue_(queues.makeSerialQueue("com.tessaly.typing")) {}

VoiceTextDelivery::~VoiceTextDelivery() {
  alive_.end();
  typingQueue_.reset();
}

VoiceTextDelivery::Cleaned VoiceTextDelivery::clean(const std::string& text,
                                                    const std::string& prevStr, bool last,
                                                    bool stillTyping, const Options& options) {
  // Text from the service becomes keystrokes only as printable characters: a line feed, tab or
  // escape in it must not reach a terminal that has the focus.
  const std::string printable = platform::printableText(text);
  Cleaned out;
  if (options.usePunctunation) {
    out.text = QvUtils::linefeed(printable);
    out.prevStr = prevStr;
  } else {
    out.text = QvUtils::checkPun(prevStr, printable);
    out.prevStr = lastCharacter(printable);
  }
  // Only the final result that arrives after the key was released ends the line.
  out.pressReturn = !stillTyping && last && options.useLineFeed;
  return out;
}

void VoiceTextDelivery::result(const std::string& text, bool last, bool stillTyping,
                               const Options& options) {
  logResult(text);
  Cleaned cleaned;
  {
    std::lock_guard lock(mutex_);
    cleaned = clean(text, prevStr_, last, stillTyping, options);
    prevStr_ = cleaned.prevStr;
  }
  if (cleaned.text.empty() && !cleaned.pressReturn) return;
  // One task per result on a serial queue, so results are typed in the order they arrived.
  typingQueue_->post([this, alive = alive_.watch(), typed = std::move(cleaned.text),
                      pressReturn = cleaned.pressReturn] {
    if (!alive.expired()) type(typed, pressReturn);
  });
}

void VoiceTextDelivery::translated(const std::string& text) {
  Cleaned cleaned;
  {
    std::lock_guard lock(mutex_);
    cleaned = clean(text, prevStr_, false, true, Options{});
    prevStr_ = cleaned.prevStr;
  }
  logResult(cleaned.text, "翻译结果  ");
  if (cleaned.text.empty()) return;
  typingQueue_->post([this, alive = alive_.watch(), typed = std::move(cleaned.text)] {
    if (!alive.expired()) type(typed, false);
  });
}

void VoiceTextDelivery::paste() {
  typingQueue_->post([this, alive = alive_.watch()] {
    if (!alive.expired()) typed(keyboard_.paste());
  });
}

void VoiceTextDelivery::type(const std::string& text, bool pressReturn) {
  bool ok = text.empty() || keyboard_.typeText(text);
  if (ok && pressReturn) ok = keyboard_.pressReturn();
  typed(ok);
}

void VoiceTextDelivery::typed(bool ok) {
  std::lock_guard lock(mutex_);
  if (ok) {
    failing_ = false;
    return;
  }
  if (!failing_) {
    failing_ = true;
    QvUtils::sendLog(15, QvUtils::getSystemTime(), "无法输入识别结果: " + keyboard_.problem());
  }
  if (!toldTheUser_) {
    toldTheUser_ = true;
    QvUtils::sendToast("识别结果没能输入到当前窗口");
  }
}

void VoiceTextDelivery::reset() {
  std::lock_guard lock(mutex_);
  prevStr_.clear();
  toldTheUser_ = false;
}
