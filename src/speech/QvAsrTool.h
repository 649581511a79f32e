#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "audio/QvDataQueue.h"
#include "core/ServiceEndpoints.h"
#include "platform/Loop.h"
#include "speech/AsrCredentials.h"
#include "speech/AsrSocket.h"
#include "speech/AsrTextAssembler.h"
#include "speech/AsrUtterance.h"
#include "speech/QvAsrToolDelegate.h"

class QvConfig;

// Streams one utterance at a time to the dictation service and turns its results into text.
//
// What runs where:
//   producer      writeData(): queue the chunk, count chunks offered without a connection,
//                 reconnect, report asrError
//   upload queue  every 20 ms, one queued chunk as the first or a following frame; after
//                 disconnect(), what is still queued and then the end frame
//   main queue    connect(), disconnect(), destory(); the socket's events
//   result queue  "com.quorvel.deal_result": parse, assemble, result / reviserText / isLast
// One lock guards the connection state; the texts being assembled belong to the result queue.
// Create and destroy it on the main queue's thread, where its sockets report.
class QvAsrTool {
 public:
  struct Services {
    QvConfig& config;
    platform::QueueFactory& queues;
    AsrSocketFactory& sockets;
    ServiceEndpoint endpoint;  // the dictation role
    // Where retired sockets are released: the sockets' callback queue.
    platform::Loop& mainQueue;
    AsrCredentials credentials = {};
  };

  static constexpr int64_t kUploadIntervalMs = 20;
  static constexpr int64_t kMaxChunksWithoutService = 99;

  explicit QvAsrTool(Services services);
  ~QvAsrTool();
  QvAsrTool(const QvAsrTool&) = delete;
  QvAsrTool& operator=(const QvAsrTool&) = delete;

  void setAsrDelegate(QvAsrToolDelegate* delegate) { asrDelegate_ = delegate; }

  // Starts an utterance of the given kind (0 typing, 1 translation, 2 AI input, 3 control).
  void connect(int64_t type, int64_t typingMode);
  // One Base64 chunk of 16 kHz 16-bit mono PCM; none is ignored.
  void writeData(const std::optional<std::string>& chunk);
  // Ends the utterance: what is already queued still goes out at the upload pace, then the
  // end frame.
  void disconnect();
  void destory();
  void reConnect();

  // Reads the settings and language tables for the current asrType.
  void initParam();
  std::string getURL() const;

  int64_t status() const;
  bool isReConnect() const;
  int64_t disconnectIndex() const { return disconnectIndex_; }
  AsrUtterance utterance() const;
  std::size_t queuedChunks() const { return audioQueue_.count(); }

 private:
  class EventRelay;

  // Opens a new connection; returns the one it replaces, to be retired outside the lock.
  std::shared_ptr<AsrSocket> connectServiceLocked();
  void retire(std::shared_ptr<AsrSocket> socket);
  void startUploadServiceLocked();
  void stopUploadLocked();
  void uploadTo();
  void sendEndFrameLocked();
  void clearTextsLater();
  void dealResult(const std::string& message);
  void closeAfterFinal();

  void didConnect(AsrSocket& socket);
  void didDisconnect(AsrSocket& socket, const std::optional<QvWebSocketError>& error);
  void didReceiveMessage(AsrSocket& socket, const std::string& text);

  Services services_;
  std::atomic<QvAsrToolDelegate*> asrDelegate_{nullptr};
  QvDataQueue audioQueue_;
  std::atomic<int64_t> disconnectIndex_{0};

  mutable std::mutex mutex_;  // guards everything below up to the result queue
  AsrUtterance utterance_;
  int64_t status_ = 0;        // 0 next frame is the first, 1 started, 2 ended
  bool isReConnect_ = false;  // a connection attempt is under way
  bool ending_ = false;       // disconnect() asked for the end frame once the queue is sent
  std::shared_ptr<AsrSocket> webSocket_;
  std::shared_ptr<platform::Loop> uploadQueue_;
  platform::TimerHandle gcd_upload_;

  std::shared_ptr<platform::Loop> queue_result_deal_;
  AsrTextAssembler assembler_;  // confined to the result queue

  std::shared_ptr<EventRelay> relay_;
  std::shared_ptr<int> alive_;  // tasks on queues that may outlive us check this first
};
