#include "speech/QvAsrTool.h"

#include "core/QvConfig.h"
#include "core/QvUtils.h"
#include "speech/AsrFrames.h"
#include "speech/AsrSignedUrl.h"

namespace {
constexpr const char* kResultQueueLabel = "com.quorvel.deal_result";
constexpr const char* kUploadQueueLabel = "com.quorvel.upload";
constexpr int64_t kFinalStatus = 2;
}  // namespace

// Hands socket events to the tool; sockets hold it weakly, so a retired socket that outlives
// the tool has no one to tell.
class QvAsrTool::EventRelay final : public AsrSocket::Events {
 public:
  explicit EventRelay(QvAsrTool& tool) : tool_(tool) {}
  void socketDidConnect(AsrSocket& socket) override { tool_.didConnect(socket); }
  void socketDidDisconnect(AsrSocket& socket,
                           const std::optional<QvWebSocketError>& error) override {
    tool_.didDisconnect(socket, error);
  }
  void socketDidReceiveMessage(AsrSocket& socket, const std::string& text) override {
    tool_.didReceiveMessage(socket, text);
  }

 private:
  QvAsrTool& tool_;
};

QvAsrTool::QvAsrTool(Services services)
    : services_(std::move(services)),
      queue_result_deal_(services_.queues.makeSerialQueue(kResultQueueLabel)),
      relay_(std::make_shared<EventRelay>(*this)),
      alive_(std::make_shared<int>(0)) {}

QvAsrTool::~QvAsrTool() {
  std::shared_ptr<platform::Loop> uploadQueue;
  std::shared_ptr<AsrSocket> socket;
  {
    std::lock_guard lock(mutex_);
    stopUploadLocked();
    uploadQueue = std::move(uploadQueue_);
    socket = std::move(webSocket_);
  }
  alive_.reset();
  uploadQueue.reset();  // a real queue joins its thread here, after any tick in progress
  queue_result_deal_.reset();
  relay_.reset();
  if (socket && !services_.mainQueue.runsOnCurrentThread()) {
    services_.mainQueue.post([socket] {});
  }
}

void QvAsrTool::initParam() {
  QvConfig& config = services_.config;
  std::lock_guard lock(mutex_);
  AsrUtterance& u = utterance_;
  u.removePun = false;
  u.dynamic_corr = false;
  switch (u.asrType) {
    case 0: {
      u.asrLan = QvUtils::getIFlyAsrLanValue(config.getConfig("asrLan"));
      const auto removePun = config.getConfig("remove_pun");
      u.removePun = removePun && *removePun != "0";
      const auto dynamicCorr = config.getConfig("dynamic_corr");
      u.dynamic_corr = !dynamicCorr || *dynamicCorr == "1";
      break;
    }
    case 1:
      u.asrLan = QvUtils::getIFlyAsrLanValue(config.getConfig("asrLan_tra"));
      u.traLan = QvUtils::getBaiduToLanValue(config.getConfig("traLan"));
      break;
    case 2:
      u.asrLan = QvUtils::getAILanValue();
      break;
    default:
      u.asrLan = QvUtils::getIFlyAsrLanValue(config.getConfig("asrLan"));
      break;
  }
  clearTextsLater();
}

std::string QvAsrTool::getURL() const {
  return AsrSignedUrl::make(services_.endpoint.host, QvUtils::getTimeForIFly(),
                            services_.credentials);
}

void QvAsrTool::connect(int64_t type, int64_t typingMode) {
  {
    std::lock_guard lock(mutex_);
    status_ = 0;
    ending_ = false;
    utterance_.asrType = type;
    utterance_.typingMode = typingMode;
  }
  initParam();
  std::shared_ptr<AsrSocket> previous;
  {
    std::lock_guard lock(mutex_);
    isReConnect_ = true;
    disconnectIndex_ = 0;
    previous = connectServiceLocked();
    startUploadServiceLocked();
  }
  retire(std::move(previous));
}

void QvAsrTool::writeData(const std::optional<std::string>& chunk) {
  if (!chunk) return;
  audioQueue_.add(*chunk);
  if (!QvUtils::networkConnect()) {
    const int64_t before = disconnectIndex_.fetch_add(1);
    if (before >= kMaxChunksWithoutService) {
      QvUtils::M_LOG("network down for " + std::to_string(before + 1) + " chunks");
      if (auto* delegate = asrDelegate_.load())
        delegate->asrError("当前网络不可用，识别服务已断开");
    }
    return;
  }
  bool connected = false;
  {
    std::lock_guard lock(mutex_);
    connected = webSocket_ && webSocket_->isConnected();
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
  if (!webSocket_) {
    stopUploadLocked();
    return;
  }
  const bool connected = webSocket_->isConnected();
  if ((connected && audioQueue_.isEmpty()) || (!connected && !isReConnect_)) {
    // Nothing left to send, or no connection left to send it on.
    stopUploadLocked();
    sendEndFrameLocked();
    return;
  }
  // Audio already queued (perhaps while the connection was still opening) is part of what the
  // user said: the upload timer sends it, then the end frame.
  ending_ = true;
  startUploadServiceLocked();
}

void QvAsrTool::destory() {
  std::lock_guard lock(mutex_);
  stopUploadLocked();
}

void QvAsrTool::reConnect() {
  std::shared_ptr<AsrSocket> previous;
  {
    std::lock_guard lock(mutex_);
    if (isReConnect_) return;
    isReConnect_ = true;
    status_ = 0;
    clearTextsLater();
    previous = connectServiceLocked();
  }
  retire(std::move(previous));
}

int64_t QvAsrTool::status() const {
  std::lock_guard lock(mutex_);
  return status_;
}

bool QvAsrTool::isReConnect() const {
  std::lock_guard lock(mutex_);
  return isReConnect_;
}

AsrUtterance QvAsrTool::utterance() const {
  std::lock_guard lock(mutex_);
  return utterance_;
}

std::shared_ptr<AsrSocket> QvAsrTool::connectServiceLocked() {
  std::shared_ptr<AsrSocket> previous = std::move(webSocket_);
  webSocket_ = services_.sockets.makeSocket(getURL(), relay_);
  webSocket_->connect();
  return previous;
}

void QvAsrTool::retire(std::shared_ptr<AsrSocket> socket) {
  if (!socket) return;
  socket->disconnect();
  // Released on the sockets' callback queue, never under a callback of its own.
  services_.mainQueue.post([socket = std::move(socket)] {});
}

void QvAsrTool::startUploadServiceLocked() {
  if (gcd_upload_.isPending()) return;
  if (!uploadQueue_) uploadQueue_ = services_.queues.makeSerialQueue(kUploadQueueLabel);
  std::weak_ptr<int> alive = alive_;
  gcd_upload_ = uploadQueue_->repeat(kUploadIntervalMs, [this, alive] {
    if (!alive.expired()) uploadTo();
  });
}

void QvAsrTool::stopUploadLocked() {
  gcd_upload_.cancel();
  gcd_upload_ = {};
}

void QvAsrTool::uploadTo() {
  if (!QvUtils::networkConnect()) return;
  std::lock_guard lock(mutex_);
  if (!gcd_upload_.isPending() || !webSocket_ || !webSocket_->isConnected()) return;
  std::optional<std::string> chunk = audioQueue_.next();
  if (!chunk) {
    if (ending_) {
      stopUploadLocked();
      sendEndFrameLocked();
    }
    return;
  }
  if (status_ == 0) {
    webSocket_->writeString(AsrFrames::first(services_.credentials.appId, utterance_, *chunk));
    status_ = 1;
  } else {
    webSocket_->writeString(AsrFrames::following(*chunk));
  }
}

void QvAsrTool::sendEndFrameLocked() {
  ending_ = false;
  status_ = kFinalStatus;
  if (webSocket_) webSocket_->writeString(AsrFrames::end());
}

void QvAsrTool::clearTextsLater() {
  std::weak_ptr<int> alive = alive_;
  queue_result_deal_->post([this, alive] {
    if (!alive.expired()) assembler_.clear();
  });
}

void QvAsrTool::didConnect(AsrSocket& socket) {
  std::lock_guard lock(mutex_);
  if (&socket == webSocket_.get()) isReConnect_ = false;
}

void QvAsrTool::didDisconnect(AsrSocket& socket, const std::optional<QvWebSocketError>& error) {
  std::lock_guard lock(mutex_);
  if (&socket != webSocket_.get()) return;
  if (error) {
    QvUtils::M_LOG("dictation connection ended: " + std::to_string(error->code) + " " +
                   error->description);
  }
  isReConnect_ = false;
  if (ending_) {
    // The connection went before the rest of the utterance could be sent.
    ending_ = false;
    stopUploadLocked();
    const std::size_t dropped = audioQueue_.count();
    audioQueue_.clear();
    QvUtils::M_LOG("dictation connection lost while ending the utterance; " +
                   std::to_string(dropped) + " chunks not sent");
  }
}

void QvAsrTool::didReceiveMessage(AsrSocket& socket, const std::string& text) {
  {
    std::lock_guard lock(mutex_);
    if (&socket != webSocket_.get()) return;
  }
  std::weak_ptr<int> alive = alive_;
  queue_result_deal_->post([this, alive, text] {
    if (!alive.expired()) dealResult(text);
  });
}

void QvAsrTool::dealResult(const std::string& message) {
  const std::optional<AsrResult> parsed = AsrResultParser::parse(message);
  if (!parsed) return;  // service errors and malformed messages are dropped
  const AsrUtterance u = utterance();
  const AsrTextAssembler::Output out = assembler_.take(*parsed, u.dynamic_corr, u.typingMode);
  const std::optional<std::string> to =
      u.asrType == 1 ? std::optional<std::string>(u.traLan.language) : std::nullopt;
  QvAsrToolDelegate* delegate = asrDelegate_.load();
  if (delegate) {
    for (const auto& settled : out.results) {
      delegate->result(settled.text, u.asrType, settled.last, u.asrLan.from, to);
    }
    if (out.reviserText) delegate->reviserText(*out.reviserText, u.asrType);
  }
  if (parsed->status != kFinalStatus) return;
  closeAfterFinal();
  if (delegate) delegate->isLast();
}

void QvAsrTool::closeAfterFinal() {
  std::lock_guard lock(mutex_);
  if (webSocket_) webSocket_->disconnect();
}
