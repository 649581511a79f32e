#include "speech/QvAsrTool.h"

#include <algorithm>

#include "audio/QvDataQueue.h"
#include "core/MD5Util.h"
#include "core/QvConfig.h"
#include "core/QvUtils.h"
#include "speech/AsrFrames.h"
#include "speech/AsrSignedUrl.h"

namespace {
constexpr const char* kResultQueueLabel = "com.quorvel.deal_result";
constexpr const char* kUploadQueueLabel = "com.quorvel.upload";
constexpr int64_t kFinalStatus = 2;
}  // namespace

// One utterance and the connection it is sent on.
struct QvAsrTool::Run {
  AsrUtterance options;
  std::shared_ptr<AsrSocket> socket;
  QvDataQueue audio;
  std::optional<std::string> held;     // taken from the queue but not yet sent: it goes first
  std::optional<int64_t> lastFrameMs;  // when its last audio frame went out
  uint64_t stream = 0;                 // result stream of the current connection
  bool streamOpen = false;             // its results may still come
  int64_t status = 0;                  // 0 next frame is the first, 1 started, 2 end frame sent
  bool endRequested = false;           // disconnect() came: no more audio belongs to it
  bool tailPending = false;            // queued audio to send before the end frame
  bool sentAudio = false;              // some of it reached the service
  bool finalReceived = false;
  bool settled = false;   // given up or finished: nothing more to report
  bool userTold = false;  // its connection's end was already shown to the user
  bool overflowLogged = false;
  bool backlogLogged = false;
  platform::TimerHandle finalWait;
};

// Hands socket events to the tool; sockets hold it weakly, so a retired socket that outlives
// the tool has no one to tell. Messages come on a socket's own thread: detach() waits for one
// being handed over, so none reaches a tool being destroyed.
class QvAsrTool::EventRelay final : public AsrSocket::Events {
 public:
  explicit EventRelay(QvAsrTool& tool) : tool_(&tool) {}
  void detach() {
    std::lock_guard lock(mutex_);
    tool_ = nullptr;
  }
  void socketDidConnect(AsrSocket& socket) override {
    std::lock_guard lock(mutex_);
    if (tool_) tool_->didConnect(socket);
  }
  void socketDidDisconnect(AsrSocket& socket,
                           const std::optional<QvWebSocketError>& error) override {
    std::lock_guard lock(mutex_);
    if (tool_) tool_->didDisconnect(socket, error);
  }
  void socketDidReceiveMessage(AsrSocket& socket, const std::string& text) override {
    std::lock_guard lock(mutex_);
    if (tool_) tool_->didReceiveMessage(socket, text);
  }

 private:
  std::recursive_mutex mutex_;  // an event may cause another on the same thread
  QvAsrTool* tool_;
};

QvAsrTool::QvAsrTool(Services services)
    : services_(std::move(services)),
      queue_result_deal_(services_.queues.makeSerialQueue(kResultQueueLabel)),
      streams_([this](AsrResultStreams::Stream& stream,
                      const std::string& message) { return dealResult(stream, message); },
               [this](const AsrResultStreams::Stream&) {
                 std::lock_guard lock(mutex_);
                 reportLostLocked("no final result", 0);
               }),
      relay_(std::make_shared<EventRelay>(*this)) {}

QvAsrTool::~QvAsrTool() {
  relay_->detach();
  std::shared_ptr<platform::Loop> uploadQueue;
  Retired sockets;
  {
    std::lock_guard lock(mutex_);
    stopUploadLocked();
    uploadQueue = std::move(uploadQueue_);
    if (current_) ended_.push_back(std::move(current_));
    for (auto& run : ended_) {
      run->finalWait.cancel();
      if (run->socket) sockets.push_back(std::move(run->socket));
    }
    ended_.clear();
  }
  alive_.end();
  uploadQueue.reset();  // a real queue joins its thread here, after any tick in progress
  queue_result_deal_.reset();
  relay_.reset();
  for (auto& socket : sockets) services_.sockets.retire(std::move(socket));
}

AsrUtterance QvAsrTool::initParam(int64_t type, int64_t typingMode) const {
  QvConfig& config = services_.config;
  AsrUtterance u;
  u.asrType = type;
  u.typingMode = typingMode;
  switch (type) {
    case 0: {
      u.asrLan = QvUtils::getIFlyAsrLanValue(config.stored("asrLan"));
      u.removePun = config.isOn("remove_pun");
      u.dynamic_corr = config.isOn("dynamic_corr");
      break;
    }
    case 1:
      u.asrLan = QvUtils::getIFlyAsrLanValue(config.stored("asrLan_tra"));
      u.traLan = QvUtils::getBaiduToLanValue(config.stored("traLan"));
      break;
    case 2:
      u.asrLan = QvUtils::getAILanValue();
      break;
    default:
      u.asrLan = QvUtils::getIFlyAsrLanValue(config.stored("asrLan"));
      break;
  }
  return u;
}

std::string QvAsrTool::getURL() const {
  return AsrSignedUrl::make(services_.endpoint.scheme, services_.endpoint.host,
                            QvUtils::getTimeForIFly(), services_.credentials);
}

void QvAsrTool::connect(int64_t type, int64_t typingMode) {
  auto run = std::make_shared<Run>();
  run->options = initParam(type, typingMode);
  Retired retired;
  {
    std::lock_guard lock(mutex_);
    if (current_) endLocked(*current_);
    RunPtr previous = std::move(current_);
    disconnectIndex_ = 0;
    if (previous) settlePreviousLocked(std::move(previous), *run, retired);
    current_ = run;
    uploadHalted_ = false;
    if (run->socket) {
      openStreamLocked(*run);  // the attempt it took over
    } else if (attemptAllowedLocked()) {
      attemptLocked(*run);
    }
    startUploadServiceLocked();
  }
  retire(std::move(retired));
}

// The previous utterance has ended. A connection attempt still under way, or an open connection
// nothing was sent on, is taken over by the next one; an open connection that carried audio
// stays with the ended utterance for its results.
void QvAsrTool::settlePreviousLocked(RunPtr previous, Run& next, Retired& retired) {
  const bool unused = previous->socket && previous->status == 0 && !previous->tailPending &&
                      !previous->finalReceived && previous->socket->isConnected();
  if (previous->socket && (isReConnect_ || unused)) {
    next.socket = std::move(previous->socket);
    giveUpLocked(*previous, "a new utterance started before the connection opened");
    return;
  }
  if (previous->socket && previous->socket->isConnected() && !previous->settled) {
    keepEndedLocked(std::move(previous), retired);
    return;
  }
  if (previous->socket) retired.push_back(std::move(previous->socket));
  closeStreamLocked(*previous);
}

void QvAsrTool::keepEndedLocked(RunPtr run, Retired& retired) {
  ended_.push_back(std::move(run));
  while (ended_.size() > kMaxEndedUtterances) {
    RunPtr oldest = std::move(ended_.front());
    ended_.pop_front();
    if (!oldest->finalReceived) giveUpLocked(*oldest, "too many utterances waiting for results");
    closeStreamLocked(*oldest);
    if (oldest->socket) {
      oldest->socket->disconnect();
      retired.push_back(std::move(oldest->socket));
    }
  }
}

void QvAsrTool::writeData(const std::optional<std::string>& chunk) {
  if (!chunk) return;
  bool connected = false;
  const bool networkUp = networkUsable();
  {
    std::lock_guard lock(mutex_);
    Run* run = current_.get();
    if (!run || run->endRequested) return;  // late audio of an ended utterance
    if (run->audio.count() >= kMaxQueuedChunks) {
      if (!run->overflowLogged) QvUtils::M_LOG("dictation audio queue full; chunks dropped");
      run->overflowLogged = true;
      return;
    }
    run->audio.add(*chunk);
    connected = run->socket && run->socket->isConnected();
    if (!uploadHalted_) {
      if (connected && networkUp && !gcd_upload_.isPending()) uploadRunLocked(*run);
      if (hasAudio(*run)) startUploadServiceLocked();
    }
  }
  if (!networkUp) {
    const int64_t before = disconnectIndex_.fetch_add(1);
    if (before >= kMaxChunksWithoutService) {
      QvUtils::M_LOG("network down for " + std::to_string(before + 1) + " chunks");
      if (auto* delegate = asrDelegate_.load())
        delegate->asrError("当前网络不可用，识别服务已断开");
    }
    return;
  }
  if (connected) {
    disconnectIndex_ = 0;
    return;
  }
  const int64_t before = disconnectIndex_.fetch_add(1);
  if (before < kMaxChunksWithoutService) {
    reConnect();
    return;
  }
  QvUtils::M_LOG("dictation service unreachable for " + std::to_string(before + 1) + " chunks");
  if (auto* delegate = asrDelegate_.load()) delegate->asrError("识别服务已断开");
}

void QvAsrTool::disconnect() {
  std::lock_guard lock(mutex_);
  if (current_) endLocked(*current_);
}

void QvAsrTool::endLocked(Run& run) {
  if (run.endRequested) return;  // one end frame per utterance
  run.endRequested = true;
  if (run.finalReceived || run.settled) return;  // the service already ended it
  if (run.socket && run.socket->isConnected()) {
    if (!hasAudio(run)) {
      sendEndFrameLocked(run);
    } else {
      run.tailPending = true;
      startUploadServiceLocked();
    }
  } else if (run.socket && isReConnect_ && hasAudio(run)) {
    // Audio queued while the connection was still opening is part of what the user said: it
    // goes out once the connection opens, then the end frame.
    run.tailPending = true;
    startUploadServiceLocked();
  } else {
    giveUpLocked(run, "no connection to send the utterance on");
  }
}

void QvAsrTool::destory() {
  std::lock_guard lock(mutex_);
  uploadHalted_ = true;
  stopUploadLocked();
}

void QvAsrTool::reConnect() {
  Retired retired;
  {
    std::lock_guard lock(mutex_);
    Run* run = current_.get();
    if (!run || run->endRequested || isReConnect_ || !attemptAllowedLocked()) return;
    if (run->socket) retired.push_back(std::move(run->socket));
    run->status = 0;
    attemptLocked(*run);
  }
  retire(std::move(retired));
}

// Drops what could not be sent and tells the user when words were lost. Audio that was sent
// counts as lost only once every result that came for it has been handled: the final result
// may still be on its way through the result queue.
void QvAsrTool::giveUpLocked(Run& run, const char* why) {
  run.finalWait.cancel();
  run.tailPending = false;
  if (run.settled) return;
  run.settled = true;
  const std::size_t dropped = run.audio.count() + (run.held ? 1 : 0);
  run.audio.clear();
  run.held.reset();
  if (run.userTold) {
    QvUtils::M_LOG(std::string("dictation utterance failed: ") + why);
    closeStreamLocked(run);
    return;
  }
  if (dropped > 0) reportLostLocked(why, dropped);
  closeStreamLocked(run, dropped == 0 && run.sentAudio && !run.finalReceived);
}

void QvAsrTool::reportLostLocked(const char* why, std::size_t dropped) {
  // A burst of failures (a flood of presses) is one message, not hundreds.
  const int64_t now = QvUtils::getSystemTime();
  if (lastLostReportMs_ && now - *lastLostReportMs_ < kLostReportIntervalMs) return;
  lastLostReportMs_ = now;
  QvUtils::M_LOG(std::string("dictation utterance failed: ") + why + "; " +
                 std::to_string(dropped) + " chunks not sent");
  QvUtils::sendToast(kLostText);
}

void QvAsrTool::attemptLocked(Run& run) {
  run.socket = services_.sockets.makeSocket(getURL(), relay_);
  isReConnect_ = true;
  openStreamLocked(run);
  run.socket->connect();
}

void QvAsrTool::openStreamLocked(Run& run) {
  closeStreamLocked(run);
  run.stream = ++nextStream_;
  run.streamOpen = true;
  platform::LifetimeToken::Watch alive = alive_.watch();
  queue_result_deal_->post([this, alive, id = run.stream, options = run.options] {
    if (!alive.expired()) streams_.open(id, options);
  });
}

void QvAsrTool::closeStreamLocked(Run& run, bool reportIfUnfinished) {
  if (!run.streamOpen) return;
  run.streamOpen = false;
  platform::LifetimeToken::Watch alive = alive_.watch();
  queue_result_deal_->post([this, alive, id = run.stream, reportIfUnfinished] {
    if (!alive.expired()) streams_.close(id, reportIfUnfinished);
  });
}

bool QvAsrTool::attemptAllowedLocked() const {
  const int64_t now = QvUtils::getSystemTime();
  // A wait longer than any back-off means the clock was set back: do not wait for it.
  return now >= nextAttemptMs_ || nextAttemptMs_ - now > kMaxRetryDelayMs;
}

void QvAsrTool::failedAttemptLocked() {
  retryDelayMs_ =
      retryDelayMs_ == 0 ? kFirstRetryDelayMs : std::min(retryDelayMs_ * 2, kMaxRetryDelayMs);
  nextAttemptMs_ = QvUtils::getSystemTime() + retryDelayMs_;
}

void QvAsrTool::retire(Retired sockets) {
  for (auto& socket : sockets) {
    socket->disconnect();
    services_.sockets.retire(std::move(socket));
  }
}

int64_t QvAsrTool::status() const {
  std::lock_guard lock(mutex_);
  return current_ ? current_->status : 0;
}

bool QvAsrTool::isReConnect() const {
  std::lock_guard lock(mutex_);
  return isReConnect_;
}

AsrUtterance QvAsrTool::utterance() const {
  std::lock_guard lock(mutex_);
  return current_ ? current_->options : AsrUtterance{};
}

std::size_t QvAsrTool::queuedChunks() const {
  std::lock_guard lock(mutex_);
  return current_ ? current_->audio.count() + (current_->held ? 1 : 0) : 0;
}

std::size_t QvAsrTool::endedUtterances() const {
  std::lock_guard lock(mutex_);
  return ended_.size();
}

void QvAsrTool::startUploadServiceLocked() {
  if (gcd_upload_.isPending()) return;
  if (!uploadQueue_) uploadQueue_ = services_.queues.makeSerialQueue(kUploadQueueLabel);
  platform::LifetimeToken::Watch alive = alive_.watch();
  gcd_upload_ = uploadQueue_->repeat(kUploadIntervalMs, [this, alive] {
    if (!alive.expired()) uploadTo();
  });
}

void QvAsrTool::stopUploadLocked() {
  gcd_upload_.cancel();
  gcd_upload_ = {};
}

bool QvAsrTool::networkUsable() const {
  return !services_.sockets.needsNetwork() || QvUtils::networkConnect();
}

void QvAsrTool::uploadTo() {
  if (!networkUsable()) return;
  std::lock_guard lock(mutex_);
  if (!gcd_upload_.isPending()) return;
  bool busy = current_ && uploadRunLocked(*current_);
  for (auto& run : ended_) busy = uploadRunLocked(*run) || busy;
  if (!busy) stopUploadLocked();
}

bool QvAsrTool::hasAudio(const Run& run) {
  return run.held || !run.audio.isEmpty();
}

// Sends the run's queued audio as one frame, or its end frame once the tail is out, at most one
// frame per kUploadIntervalMs; false when the run has nothing more to send for now.
bool QvAsrTool::uploadRunLocked(Run& run) {
  if (run.status == kFinalStatus || run.settled) return false;
  if (run.endRequested && !run.tailPending) return false;
  const bool queued = hasAudio(run);
  if (!queued && !run.tailPending) return false;  // the next chunk sends itself or restarts us
  if (!run.socket || !run.socket->isConnected()) return true;
  const int64_t now = QvUtils::getSystemTime();
  if (run.lastFrameMs && now - *run.lastFrameMs < kUploadIntervalMs) return true;
  if (!queued) {
    sendEndFrameLocked(run);
    return false;
  }
  const std::string audio = takeAudioLocked(run);
  if (run.status == 0) {
    run.socket->writeString(AsrFrames::first(services_.credentials.appId, run.options, audio));
    run.status = 1;
  } else {
    run.socket->writeString(AsrFrames::following(audio));
  }
  run.lastFrameMs = now;
  run.sentAudio = true;
  return hasAudio(run) || run.tailPending;
}

// The oldest chunk, joined with those queued behind it up to kMaxFramePcmBytes, so a backlog
// after a stall drains in a few frames. A chunk that is not Base64 goes alone.
std::string QvAsrTool::takeAudioLocked(Run& run) {
  std::string first = run.held ? std::move(*run.held) : run.audio.next().value_or("");
  run.held.reset();
  if (run.audio.isEmpty()) return first;
  auto pcm = MD5Util::base64Decode(first);
  if (!pcm) return first;
  while (std::optional<std::string> more = run.audio.next()) {
    auto decoded = MD5Util::base64Decode(*more);
    if (!decoded || pcm->size() + decoded->size() > kMaxFramePcmBytes) {
      run.held = std::move(more);
      break;
    }
    pcm->insert(pcm->end(), decoded->begin(), decoded->end());
  }
  return MD5Util::base64(*pcm);
}

void QvAsrTool::sendEndFrameLocked(Run& run) {
  run.tailPending = false;
  run.status = kFinalStatus;
  if (!run.socket) return;
  run.socket->writeString(AsrFrames::end());
  platform::LifetimeToken::Watch alive = alive_.watch();
  run.finalWait =
      services_.mainQueue.postDelayed(kFinalResultWaitMs, [this, alive, id = run.stream] {
        if (!alive.expired()) finalTimedOut(id);
      });
}

QvAsrTool::RunPtr QvAsrTool::findLocked(const AsrSocket& socket) const {
  if (current_ && current_->socket.get() == &socket) return current_;
  for (const auto& run : ended_) {
    if (run->socket.get() == &socket) return run;
  }
  return nullptr;
}

QvAsrTool::RunPtr QvAsrTool::findStreamLocked(uint64_t stream) const {
  if (current_ && current_->stream == stream) return current_;
  for (const auto& run : ended_) {
    if (run->stream == stream) return run;
  }
  return nullptr;
}

void QvAsrTool::finalTimedOut(uint64_t stream) {
  Retired retired;
  {
    std::lock_guard lock(mutex_);
    RunPtr run = findStreamLocked(stream);
    if (!run || run->finalReceived || run->settled) return;
    giveUpLocked(*run, "no final result in time");
    if (run->socket) retired.push_back(std::move(run->socket));
    auto it = std::find(ended_.begin(), ended_.end(), run);
    if (it != ended_.end()) ended_.erase(it);
  }
  retire(std::move(retired));
}

void QvAsrTool::didConnect(AsrSocket& socket) {
  std::lock_guard lock(mutex_);
  if (!current_ || current_->socket.get() != &socket) return;
  isReConnect_ = false;
  retryDelayMs_ = 0;
  nextAttemptMs_ = 0;
}

void QvAsrTool::didDisconnect(AsrSocket& socket, const std::optional<QvWebSocketError>& error) {
  Retired retired;
  {
    std::lock_guard lock(mutex_);
    RunPtr run = findLocked(socket);
    if (!run) return;
    if (error) {
      QvUtils::M_LOG("dictation connection ended: " + std::to_string(error->code) + " " +
                     error->description);
      if (error->userInfo.count(QvWebSocketError::kUserToldKey)) run->userTold = true;
    }
    if (run == current_ && isReConnect_) {
      isReConnect_ = false;
      failedAttemptLocked();
    }
    retired.push_back(std::move(run->socket));
    if (run->endRequested) {
      if (!run->finalReceived) giveUpLocked(*run, "the connection ended before the final result");
      closeStreamLocked(*run);
      auto it = std::find(ended_.begin(), ended_.end(), run);
      if (it != ended_.end()) ended_.erase(it);
    }
    // A connection lost mid-utterance is retried on the next chunk, results from anew.
  }
  retire(std::move(retired));
}

void QvAsrTool::didReceiveMessage(AsrSocket& socket, const std::string& text) {
  uint64_t stream = 0;
  {
    std::lock_guard lock(mutex_);
    RunPtr run = findLocked(socket);
    if (!run || !run->streamOpen) return;
    stream = run->stream;
    if (resultBacklogBytes_ + text.size() > kMaxResultBacklogBytes) {
      if (!run->backlogLogged) QvUtils::M_LOG("dictation results arrive faster than handled");
      run->backlogLogged = true;
      return;
    }
    resultBacklogBytes_ += text.size();
  }
  platform::LifetimeToken::Watch alive = alive_.watch();
  queue_result_deal_->post([this, alive, stream, text] {
    if (alive.expired()) return;
    resultBacklogBytes_ -= text.size();
    streams_.add(stream, text);
  });
}

bool QvAsrTool::dealResult(AsrResultStreams::Stream& stream, const std::string& message) {
  const std::optional<AsrResult> parsed = AsrResultParser::parse(message);
  if (!parsed) return false;  // service errors and malformed messages are dropped
  const AsrUtterance& u = stream.options;
  const AsrTextAssembler::Output out = stream.assembler.take(*parsed, u.dynamic_corr, u.typingMode);
  const std::optional<std::string> to =
      u.asrType == 1 ? std::optional<std::string>(u.traLan.language) : std::nullopt;
  QvAsrToolDelegate* delegate = asrDelegate_.load();
  if (delegate) {
    for (const auto& settled : out.results) {
      delegate->result(settled.text, u.asrType, settled.last, u.asrLan.from, to);
    }
    if (out.reviserText) delegate->reviserText(*out.reviserText, u.asrType);
  }
  if (parsed->status != kFinalStatus) return false;
  closeAfterFinal(stream.id);
  if (delegate) delegate->isLast();
  return true;
}

void QvAsrTool::closeAfterFinal(uint64_t stream) {
  std::lock_guard lock(mutex_);
  RunPtr run = findStreamLocked(stream);
  if (!run) return;
  run->finalReceived = true;
  run->finalWait.cancel();
  run->streamOpen = false;
  if (run->socket) run->socket->disconnect();
}
