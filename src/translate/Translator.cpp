/*
 * Keeps one Pending entry per request, keyed by a rising id, from add until its answer reaches the
 * delegate. Both post and answerLater register the entry and set its handle, and each completion
 * calls settle. deliverReady then releases every answer it may, in request order, holding back
 * voice answers behind an earlier unanswered voice request.
 */
#include "translate/Translator.h"

#include <vector>

#include "core/QvUtils.h"

Translator::~Translator() {
  for (auto& [id, pending] : pending_) pending.handle.cancel();
}

uint64_t Translator::add(Context context) {
  const uint64_t id = nextId_++;
  pending_[id].context = std::move(context);
  return id;
}

void Translator::post(Context context, const std::string& path, std::string formBody,
                      Parser parse) {
  const uint64_t id = add(std::move(context));
  platform::HttpRequest request{.method = "POST", .url = services_.endpoint.url(path)};
  request.headers = {{"Accept", "application/json"},
                     {"Content-Type", "application/x-www-form-urlencoded;charset=utf-8"}};
  request.body = std::move(formBody);
  request.connectTimeoutMs = kTimeoutMs;
  request.idleTimeoutMs = kTimeoutMs;
  // Caps the response at 1 MiB (1 << 20 bytes).
  request.maxResponseBytes = 1 << 20;
  pending_[id].handle = services_.http.send(
      std::move(request), services_.mainLoop,
      [this, id, parse = std::move(parse)](const platform::HttpResponse& response) {
        if (response.error != platform::HttpError::None) {
          settle(id, {false, {}, "翻译结果错误1 " + response.errorText});
        } else if (response.status < 200 || response.status >= 300) {
          TranslateAnswer answer = parse(response.body);
          // Some services explain an error status in the body; keep that explanation.
          if (answer.ok || answer.error.empty()) answer = {};
          answer.ok = false;
          answer.error = "翻译结果错误1 HTTP " + std::to_string(response.status) +
                         (answer.error.empty() ? "" : " " + answer.error);
          settle(id, std::move(answer));
        } else {
          settle(id, parse(response.body));
        }
      });
}

void Translator::answerLater(Context context, TranslateAnswer answer) {
  const uint64_t id = add(std::move(context));
  // The cancel flag of this handle keeps the posted answer from outliving the client.
  auto cancelled = std::make_shared<std::atomic<bool>>(false);
  pending_[id].handle = platform::HttpRequestHandle(cancelled, nullptr);
  services_.mainLoop.post([this, id, cancelled, answer = std::move(answer)] {
    if (!cancelled->load()) settle(id, answer);
  });
}

void Translator::settle(uint64_t id, TranslateAnswer answer) {
  auto it = pending_.find(id);
  // An id that was already delivered, or never added, is ignored.
  if (it == pending_.end()) return;
  if (!answer.ok) QvUtils::sendLog(answer.logType, QvUtils::getSystemTime(), answer.error);
  it->second.answer = std::move(answer);
  deliverReady();
}

void Translator::deliverReady() {
  std::vector<Pending> ready;
  bool voiceWaiting = false;
  // Example: id 0 is voice and unanswered, id 1 is voice and answered, id 2 is select-text and
  // answered. Id 2 is delivered now; id 1 waits until id 0 settles, and then both go in the order
  // 0, 1. Unanswered non-voice entries hold nothing back.
  for (auto it = pending_.begin(); it != pending_.end();) {
    const bool voice = it->second.context.type == kVoiceTranslation;
    if (!it->second.answer || (voice && voiceWaiting)) {
      voiceWaiting = voiceWaiting || voice;
      ++it;
      continue;
    }
    ready.push_back(std::move(it->second));
    it = pending_.erase(it);
  }
  // Entries leave pending_ before any delegate call, so a delegate that calls trans again only
  // adds new ids and cannot disturb this loop.
  for (const Pending& p : ready) {
    if (!delegate_) continue;
    if (p.answer->ok) {
      delegate_->traText(p.answer->text, p.context.originalText, p.context.type, p.context.last);
    } else {
      delegate_->traFailed(p.answer->error, p.context.originalText, p.context.type, p.context.last);
    }
  }
}
