/*
 * Runs dictation sessions against one in-process recogniser on a serial engine queue. The public
 * calls, from any thread, only post closures there. take() reads each frame, open() claims the
 * recogniser on a session's first valid frame, feed() turns bytes into samples and sends throttled
 * partials, and finish() or fail() ends the utterance. active_ names the one session the
 * recogniser serves, and each session's over flag silences it for good. Toasts go to the main
 * loop, and every posted task first checks the engine's lifetime token.
 */
#include "speech/offline/OfflineDictationEngine.h"

#include <variant>
#include <vector>

#include "core/QvUtils.h"
#include "speech/offline/OfflineResultWriter.h"

namespace {
constexpr const char* kQueueLabel = "com.quorvel.offline_asr";
// 16000 samples a second at 2 bytes each is 32 bytes a millisecond. So the 60 s limit is 1 920 000
// bytes, and a partial is looked at every 9 600 bytes.
constexpr int64_t kBytesPerMs = 32;  // 16 kHz, 16 bit
}  // namespace

// One client connection. Everything but `refused` belongs to the engine queue.
class OfflineDictationEngine::Session {
 public:
  // The writer built here is a non-progressive placeholder; open() replaces it once the first
  // frame's options are known.
  Session(uint64_t number, Replies answers)
      : id(number), replies(std::move(answers)), writer(false, "offline" + std::to_string(id)) {}

  const uint64_t id;
  const Replies replies;
  std::atomic<bool> refused{false};  // a refusal is on its way; later frames are dropped
  bool opened = false;               // a valid first frame came
  bool over = false;                 // closed: nothing more is answered
  OfflineResultWriter writer;
  // Both counters grow by whole samples, so a carried odd byte is counted with the frame that
  // completes it.
  int64_t audioBytes = 0;
  int64_t bytesSincePartial = 0;
  std::optional<uint8_t> carry;  // half a sample split across two frames
};

OfflineDictationEngine::OfflineDictationEngine(platform::QueueFactory& queues,
                                               platform::Loop& mainLoop,
                                               std::unique_ptr<OfflineRecognizerLoader> loader)
    : mainLoop_(mainLoop),
      loader_(std::move(loader)),
      queue_(queues.makeSerialQueue(kQueueLabel)) {}

OfflineDictationEngine::~OfflineDictationEngine() {
  // Ending the token before the queue goes makes tasks still waiting on the engine or main queue
  // do nothing, since each checks its watch first.
  alive_.end();
  queue_.reset();  // a real queue joins its thread here, after the task in progress
}

void OfflineDictationEngine::start() {
  State expected = State::idle;
  // Only the first call moves idle to loading and posts the load. Later calls return at once,
  // including the one in every openSession and any call after a failed load.
  if (!state_.compare_exchange_strong(expected, State::loading)) return;
  onQueue([this] { load(); });
}

std::shared_ptr<OfflineDictationEngine::Session> OfflineDictationEngine::openSession(
    Replies replies) {
  // The model (about 90 MB) is loaded for the first utterance, not at start: an idle program
  // that never dictates offline never holds it. That utterance's frames wait behind the load.
  start();
  // The session's first frame is posted after the load task on the same serial queue, so it waits
  // for the model. Ids start at 1 and name the session in logs and sids.
  return std::make_shared<Session>(nextSession_++, std::move(replies));
}

bool OfflineDictationEngine::submit(const std::shared_ptr<Session>& session, std::string frame) {
  if (session->refused.load()) return false;
  // fetch_add returns the count before this frame, so at most 1000 frames wait at once. The 1001st
  // is taken back and refused.
  if (pending_.fetch_add(1) >= kMaxPendingFrames) {
    pending_.fetch_sub(1);
    // The exchange lets only one refusal per session be posted. Frames arriving after it stop at
    // the first check.
    if (!session->refused.exchange(true)) {
      onQueue([this, session] {
        fail(*session, kUnavailable, "offline recogniser is too far behind");
      });
    }
    return false;
  }
  onQueue([this, session, frame = std::move(frame)] {
    // The count drops as the task starts, so a frame of an ended session still frees its place.
    pending_.fetch_sub(1);
    take(session, frame);
  });
  return true;
}

void OfflineDictationEngine::closeSession(const std::shared_ptr<Session>& session) {
  onQueue([this, session] {
    // A session already ended by finish(), fail() or an earlier close stays silent.
    if (session->over) return;
    session->over = true;
    if (active_ == session) {
      // The recogniser's final text is dropped, and no reply is sent.
      recognizer_->finish();
      active_.reset();
    }
  });
}

void OfflineDictationEngine::load() {
  QvUtils::M_LOG("loading the offline dictation model");
  OfflineRecognizerLoader::Loaded loaded = loader_->load();
  if (loaded.recognizer) {
    recognizer_ = std::move(loaded.recognizer);
    state_ = State::ready;
    QvUtils::M_LOG("offline dictation ready");
    return;
  }
  // An empty reason is replaced, so the toast and later refusals always name something.
  problem_ = loaded.problem.empty() ? "unknown problem" : loaded.problem;
  state_ = State::failed;
  QvUtils::M_LOG("offline dictation model unusable: " + problem_);
  toast("离线识别模型无法使用：" + problem_);
}

void OfflineDictationEngine::take(const std::shared_ptr<Session>& session,
                                  const std::string& text) {
  // Frames still queued after the session ended are dropped here.
  if (session->over) return;
  auto read = OfflineFrameReader::read(text, session->opened);
  if (const auto* error = std::get_if<OfflineFrameError>(&read)) {
    fail(*session, error->code, error->message);
    return;
  }
  const auto& frame = std::get<OfflineFrame>(read);
  // Only a not-yet-opened session calls open(). When open() fails, it has already failed the
  // session.
  if (!session->opened && !open(session, frame)) return;
  // The recogniser is fed only on behalf of the session that holds it.
  if (active_ != session) {
    fail(*session, kUnavailable, "the utterance was ended by a newer one");
    return;
  }
  feed(*session, frame.audio);
  if (!session->over && frame.status == OfflineFrame::kLast) finish(*session);
}

bool OfflineDictationEngine::open(const std::shared_ptr<Session>& session,
                                  const OfflineFrame& frame) {
  if (!recognizer_) {
    // The load has toasted the reason already.
    fail(*session, kUnavailable, "offline dictation unavailable: " + problem_, true);
    return false;
  }
  warnLanguage(frame.business ? frame.business->language : std::string());
  // The recogniser holds one utterance: one that never got its last frame ends here with what
  // was heard, rather than being lost.
  endActive();
  if (!recognizer_->startUtterance()) {
    fail(*session, kUnavailable, "the offline recogniser cannot start an utterance");
    return false;
  }
  session->opened = true;
  session->writer = OfflineResultWriter(frame.business && frame.business->progressive,
                                        "offline" + std::to_string(session->id));
  active_ = session;
  return true;
}

void OfflineDictationEngine::feed(Session& session, const std::vector<uint8_t>& audio) {
  std::vector<int16_t> samples;
  samples.reserve(audio.size() / 2 + 1);
  std::size_t i = 0;
  // A byte left over from the last frame is the low half of this frame's first sample. Example:
  // frames [a,b,c] then [d,e] give sample a|b<<8 and carry c, then sample c|d<<8 and carry e.
  if (session.carry && !audio.empty()) {
    samples.push_back(static_cast<int16_t>(*session.carry | (audio[0] << 8)));
    session.carry.reset();
    i = 1;
  }
  for (; i + 1 < audio.size(); i += 2) {
    samples.push_back(static_cast<int16_t>(audio[i] | (audio[i + 1] << 8)));
  }
  if (i < audio.size()) session.carry = audio[i];
  // An empty frame, or one byte that completes nothing, touches no counters and sends nothing.
  if (samples.empty()) return;

  const int64_t bytes = static_cast<int64_t>(samples.size()) * 2;
  recognizer_->process(samples.data(), samples.size());
  session.audioBytes += bytes;
  // Reaching 1 920 000 bytes ends the utterance with its final result before any partial is looked
  // at.
  if (session.audioBytes >= kMaxUtteranceMs * kBytesPerMs) {
    QvUtils::M_LOG("offline utterance reached " + std::to_string(kMaxUtteranceMs / 1000) +
                   " s; ending it");
    finish(session);
    return;
  }
  session.bytesSincePartial += bytes;
  if (session.bytesSincePartial < kPartialEveryMs * kBytesPerMs) return;
  session.bytesSincePartial = 0;
  // partial() gives nothing for a non-progressive session or an unchanged hypothesis.
  if (auto message = session.writer.partial(recognizer_->hypothesis())) {
    session.replies.message(*message);
  }
}

void OfflineDictationEngine::finish(Session& session) {
  const std::string text = recognizer_->finish();
  active_.reset();
  for (const auto& message : session.writer.final(text)) session.replies.message(message);
  // The client closes the connection once it has the final result; closing it from here could
  // overtake that result on its way through the client.
  session.over = true;
}

void OfflineDictationEngine::endActive() {
  if (!active_) return;
  // Moving active_ out leaves it empty for finish(). The older session gets its final messages and
  // becomes over, so take() drops its later frames.
  std::shared_ptr<Session> previous = std::move(active_);
  QvUtils::M_LOG("offline utterance " + std::to_string(previous->id) +
                 " had no last frame when the next began");
  finish(*previous);
}

void OfflineDictationEngine::fail(Session& session, int64_t code, const std::string& message,
                                  bool userTold) {
  if (session.over) return;
  // Failing the session that holds the recogniser ends its utterance without a result. Failing any
  // other session leaves the recogniser alone.
  if (active_.get() == &session) {
    recognizer_->finish();
    active_.reset();
  }
  QvUtils::M_LOG("offline dictation refused a frame: " + std::to_string(code) + " " + message);
  // The client gets the error as a message before the close that carries the same code.
  session.replies.message(
      OfflineResultWriter::error(code, message, "offline" + std::to_string(session.id)));
  QvWebSocketError error{QvWebSocketError::kDomain, code, message, {}};
  if (userTold) error.userInfo[QvWebSocketError::kUserToldKey] = 1;
  close(session, error);
}

void OfflineDictationEngine::close(Session& session, const std::optional<QvWebSocketError>& error) {
  session.over = true;
  session.replies.closed(error);
}

void OfflineDictationEngine::warnLanguage(const std::string& language) {
  // rfind at 0 is a prefix test, so "en_us" passes silently. The warning is given once per engine,
  // not once per session.
  if (language.empty() || language.rfind("en", 0) == 0 || languageWarned_) return;
  languageWarned_ = true;
  QvUtils::M_LOG("offline dictation recognises English only; asked for " + language);
  toast("离线识别只支持英语，将按英语识别");
}

void OfflineDictationEngine::toast(const std::string& text) {
  platform::LifetimeToken::Watch alive = alive_.watch();
  // The watch travels with the closure, so a toast that reaches the main loop after the engine is
  // gone is dropped.
  mainLoop_.post([alive, text] {
    if (!alive.expired()) QvUtils::sendToast(text);
  });
}

void OfflineDictationEngine::onQueue(std::function<void()> task) {
  platform::LifetimeToken::Watch alive = alive_.watch();
  // Tasks still queued when the engine ends run as no-ops, so none of them touches a destroyed
  // engine.
  queue_->post([alive, task = std::move(task)] {
    if (!alive.expired()) task();
  });
}
