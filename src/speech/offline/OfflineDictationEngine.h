#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "net/QvWebSocketError.h"
#include "platform/LifetimeToken.h"
#include "platform/Loop.h"
#include "speech/offline/OfflineFrameReader.h"
#include "speech/offline/OfflineRecognizer.h"

// Dictation without a service: the client's frames go to a recogniser in this process, and the
// answers come back as the service's messages.
//
// What runs where:
//   any thread    openSession(), submit(), closeSession(): hand the work to the engine queue
//   engine queue  "com.quorvel.offline_asr": loading the model (when the first session opens),
//                 reading frames, recognising, the replies of each session
// The recogniser and every session's state belong to the engine queue; frames of one session
// are handled in the order they were submitted, and a session's utterance ends before the next
// session's starts (the recogniser has one utterance at a time).
class OfflineDictationEngine {
 public:
  enum class State { idle, loading, ready, failed };

  // A session's answers, called on the engine queue.
  struct Replies {
    std::function<void(const std::string& message)> message;
    // The session was refused or failed, with the reason. After a final result the session
    // stays open until the client closes it.
    std::function<void(const std::optional<QvWebSocketError>& error)> closed;
  };
  class Session;

  // Frames waiting on the engine queue, all sessions together; more are refused.
  static constexpr int64_t kMaxPendingFrames = 1000;
  // The service's limit on one utterance.
  static constexpr int64_t kMaxUtteranceMs = 60000;
  // How much audio passes between two looks at the partial hypothesis.
  static constexpr int64_t kPartialEveryMs = 300;
  // The error code of sessions that the engine cannot serve.
  static constexpr int64_t kUnavailable = 10700;

  // Toasts go out through `mainLoop`, and only while the engine lives: a model that finishes
  // loading as the program ends has no one left to tell.
  OfflineDictationEngine(platform::QueueFactory& queues, platform::Loop& mainLoop,
                         std::unique_ptr<OfflineRecognizerLoader> loader);
  ~OfflineDictationEngine();
  OfflineDictationEngine(const OfflineDictationEngine&) = delete;
  OfflineDictationEngine& operator=(const OfflineDictationEngine&) = delete;

  // Loads the model on the engine queue; sessions opened before it is done wait for it. The
  // first session starts it too: the model is loaded when the first utterance needs it.
  void start();
  State state() const { return state_.load(); }
  // Expires when the engine goes; sockets that may outlive it check it before calling.
  platform::LifetimeToken::Watch lifetime() const { return alive_.watch(); }

  std::shared_ptr<Session> openSession(Replies replies);
  // False, and the session closed with an error, when too many frames are waiting.
  bool submit(const std::shared_ptr<Session>& session, std::string frame);
  // Ends the session without answers; its utterance, if open, is dropped.
  void closeSession(const std::shared_ptr<Session>& session);

 private:
  void load();
  void take(const std::shared_ptr<Session>& session, const std::string& text);
  bool open(const std::shared_ptr<Session>& session, const OfflineFrame& frame);
  void feed(Session& session, const std::vector<uint8_t>& audio);
  void finish(Session& session);
  void fail(Session& session, int64_t code, const std::string& message, bool userTold = false);
  void close(Session& session, const std::optional<QvWebSocketError>& error);
  void endActive();
  void warnLanguage(const std::string& language);
  void toast(const std::string& text);
  // Runs task on the engine queue while the engine lives.
  void onQueue(std::function<void()> task);

  platform::Loop& mainLoop_;
  std::unique_ptr<OfflineRecognizerLoader> loader_;
  std::atomic<State> state_{State::idle};
  std::atomic<int64_t> pending_{0};
  std::atomic<uint64_t> nextSession_{1};

  // Engine queue only.
  std::unique_ptr<OfflineRecognizer> recognizer_;
  std::string problem_;
  std::shared_ptr<Session> active_;  // the session whose utterance the recogniser holds
  bool languageWarned_ = false;

  platform::LifetimeToken alive_;
  std::shared_ptr<platform::Loop> queue_;
};
