#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/ServiceEndpoints.h"
#include "platform/LifetimeToken.h"
#include "platform/Loop.h"
#include "speech/AsrCredentials.h"
#include "speech/AsrResultStreams.h"
#include "speech/AsrSocket.h"
#include "speech/AsrUtterance.h"
#include "speech/QvAsrToolDelegate.h"

class QvConfig;

// Streams one utterance at a time to the dictation service and turns its results into text.
//
// What runs where:
//   producer      writeData(): queue the chunk in the current utterance and send it at once
//                 when the connection is open, nothing waits and the last frame is 20 ms old;
//                 count chunks offered without a connection, reconnect (with a back-off),
//                 report asrError
//   upload queue  only while audio waits: every 20 ms, one frame per utterance carrying queued
//                 chunks up to kMaxFramePcmBytes; after disconnect(), what is still queued
//                 and then the end frame
//   main queue    connect(), disconnect(), destory(); the sockets' events except messages,
//                 which come on the socket's own thread; the wait for a final
//   result queue  "com.quorvel.deal_result": parse, assemble, result / reviserText / isLast,
//                 one connection after the other (AsrResultStreams)
// One lock guards the utterances and their connections.
//
// Audio belongs to its utterance: what cannot be sent is dropped and the user told, never sent
// with a later one. An utterance that has ended keeps its connection until its final result (or
// kFinalResultWaitMs), while the next one starts on a connection of its own. At most one
// connection attempt runs at a time; failed attempts are retried with a growing delay. Sockets
// no longer used go back to the factory, which ends them off the main queue.
// Create and destroy it on the main queue's thread, where its sockets report.
class QvAsrTool {
 public:
  struct Services {
    QvConfig& config;
    platform::QueueFactory& queues;
    AsrSocketFactory& sockets;
    ServiceEndpoint endpoint;  // the dictation role
    // The sockets' callback queue, where the wait for a final result runs.
    platform::Loop& mainQueue;
    AsrCredentials credentials = {};
  };

  static constexpr int64_t kUploadIntervalMs = 20;
  // A backlog goes out several chunks to a frame, up to this much PCM (a quarter of a second;
  // the service refuses more than 13000 Base64 characters of audio in a frame).
  static constexpr std::size_t kMaxFramePcmBytes = 8192;
  static constexpr int64_t kMaxChunksWithoutService = 99;
  static constexpr int64_t kFirstRetryDelayMs = 250;
  static constexpr int64_t kMaxRetryDelayMs = 4000;
  static constexpr int64_t kFinalResultWaitMs = 10000;
  // About 60 s of audio, the longest utterance the service takes.
  static constexpr std::size_t kMaxQueuedChunks = 1500;
  // Ended utterances still waiting for their results; the oldest is given up beyond this.
  static constexpr std::size_t kMaxEndedUtterances = 3;
  static constexpr const char* kLostText = "识别服务未连接，刚才的语音未能识别";
  static constexpr int64_t kLostReportIntervalMs = 3000;
  // Results received but not yet handled; a service that floods them loses the excess.
  static constexpr std::size_t kMaxResultBacklogBytes = 4 * 1024 * 1024;

  explicit QvAsrTool(Services services);
  ~QvAsrTool();
  QvAsrTool(const QvAsrTool&) = delete;
  QvAsrTool& operator=(const QvAsrTool&) = delete;

  void setAsrDelegate(QvAsrToolDelegate* delegate) { asrDelegate_ = delegate; }

  // Starts an utterance of the given kind (0 typing, 1 translation, 2 AI input, 3 control).
  void connect(int64_t type, int64_t typingMode);
  // One Base64 chunk of 16 kHz 16-bit mono PCM for the current utterance; none is ignored, and
  // so is audio after disconnect().
  void writeData(const std::optional<std::string>& chunk);
  // Ends the utterance: what is already queued still goes out at the upload pace, then the
  // end frame, once. Further calls until the next connect() do nothing.
  void disconnect();
  void destory();
  void reConnect();

  // The settings and language tables for an utterance of this kind.
  AsrUtterance initParam(int64_t type, int64_t typingMode) const;
  std::string getURL() const;

  int64_t status() const;
  bool isReConnect() const;
  int64_t disconnectIndex() const { return disconnectIndex_; }
  AsrUtterance utterance() const;
  std::size_t queuedChunks() const;
  // Ended utterances whose connection is still open.
  std::size_t endedUtterances() const;

 private:
  class EventRelay;
  struct Run;
  using RunPtr = std::shared_ptr<Run>;
  using Retired = std::vector<std::shared_ptr<AsrSocket>>;

  void endLocked(Run& run);
  void settlePreviousLocked(RunPtr previous, Run& next, Retired& retired);
  void keepEndedLocked(RunPtr run, Retired& retired);
  void giveUpLocked(Run& run, const char* why);
  void reportLostLocked(const char* why, std::size_t dropped);
  void attemptLocked(Run& run);
  void openStreamLocked(Run& run);
  void closeStreamLocked(Run& run, bool reportIfUnfinished = false);
  void failedAttemptLocked();
  bool attemptAllowedLocked() const;
  void retire(Retired sockets);
  // False only when the sockets need a network and none is up.
  bool networkUsable() const;
  void startUploadServiceLocked();
  void stopUploadLocked();
  void uploadTo();
  bool uploadRunLocked(Run& run);
  static bool hasAudio(const Run& run);
  static std::string takeAudioLocked(Run& run);
  void sendEndFrameLocked(Run& run);
  RunPtr findLocked(const AsrSocket& socket) const;
  RunPtr findStreamLocked(uint64_t stream) const;
  void finalTimedOut(uint64_t stream);
  bool dealResult(AsrResultStreams::Stream& stream, const std::string& message);
  void closeAfterFinal(uint64_t stream);

  void didConnect(AsrSocket& socket);
  void didDisconnect(AsrSocket& socket, const std::optional<QvWebSocketError>& error);
  void didReceiveMessage(AsrSocket& socket, const std::string& text);

  Services services_;
  std::atomic<QvAsrToolDelegate*> asrDelegate_{nullptr};
  std::atomic<int64_t> disconnectIndex_{0};
  std::atomic<std::size_t> resultBacklogBytes_{0};

  mutable std::mutex mutex_;  // guards everything below up to the result queue
  RunPtr current_;
  std::deque<RunPtr> ended_;  // ended utterances waiting for their results, oldest first
  bool isReConnect_ = false;  // the current utterance's connection attempt is under way
  uint64_t nextStream_ = 0;
  int64_t retryDelayMs_ = 0;   // grows with each failed attempt, back to 0 on success
  int64_t nextAttemptMs_ = 0;  // no new attempt before this time
  std::optional<int64_t> lastLostReportMs_;
  bool uploadHalted_ = false;  // destory() until the next connect(): chunks only queue
  std::shared_ptr<platform::Loop> uploadQueue_;
  platform::TimerHandle gcd_upload_;

  std::shared_ptr<platform::Loop> queue_result_deal_;
  AsrResultStreams streams_;  // confined to the result queue

  std::shared_ptr<EventRelay> relay_;
  platform::LifetimeToken alive_;  // tasks on queues that may outlive us check this first
};
