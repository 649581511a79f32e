/*
 * Wraps a platform audio input whose callback, while the run flag is set, hands each buffer to the
 * delegate as Base64 on the capture thread. The same callback copies the buffer onto a serial
 * queue, where its level is computed and delivered. The delegate is a weak pointer guarded by
 * delegateMutex_. The level task takes its own copy of that pointer, so it needs neither this
 * object nor the input's buffer.
 */
#include "audio/QvAudioTool.h"

#include <vector>

#include "core/MD5Util.h"
#include "core/QvUtils.h"

QvAudioTool::QvAudioTool(platform::AudioInputFactory& inputs, platform::QueueFactory& queues)
    : queue_(queues.makeSerialQueue(kVolumeQueueLabel)) {
  aqc_.queue = inputs.makeInput(
      aqc_.format, aqc_.frameSize, kBufferCount,
      [this](const uint8_t* data, std::size_t size) { inputCallback(data, size); });
}

QvAudioTool::~QvAudioTool() {
  // The input's callback uses this object: it must be stopped before anything else goes.
  aqc_.run = false;
  if (aqc_.queue) aqc_.queue->stop();
  aqc_.queue.reset();
}

void QvAudioTool::setAudioDelegate(std::weak_ptr<QvAudioToolDelegate> delegate) {
  std::lock_guard<std::mutex> lock(delegateMutex_);
  audioDelegate_ = std::move(delegate);
}

std::shared_ptr<QvAudioToolDelegate> QvAudioTool::delegate() const {
  std::lock_guard<std::mutex> lock(delegateMutex_);
  return audioDelegate_.lock();
}

bool QvAudioTool::start() {
  if (!aqc_.queue) return false;
  // run is set before the input starts, so inputCallback does not drop the first buffers.
  aqc_.run = true;
  if (aqc_.queue->start()) return true;
  QvUtils::M_LOG("audio input did not start: " + aqc_.queue->lastError());
  return false;
}

void QvAudioTool::stop() {
  aqc_.run = false;
  if (aqc_.queue) aqc_.queue->stop();
}

void QvAudioTool::pause() {
  if (aqc_.queue) aqc_.queue->pause();
}

void QvAudioTool::resetData() {
  if (aqc_.queue) aqc_.queue->reset();
}

void QvAudioTool::inputCallback(const uint8_t* data, std::size_t size) {
  if (!aqc_.run) return;
  // Counts 2-byte samples: a 1280-byte buffer adds 640 to recPtr, an odd trailing byte is not
  // counted, and a buffer under 2 bytes is ignored.
  const std::size_t packets = size / 2;
  if (packets > 0) {
    processAudioBuffer(data, size);
    aqc_.recPtr += static_cast<int64_t>(packets);
  }
}

void QvAudioTool::processAudioBuffer(const uint8_t* data, std::size_t size) {
  sendAudio(MD5Util::base64(data, size));

  // The level goes off the capture thread; the buffer is reused once this returns.
  std::weak_ptr<QvAudioToolDelegate> target;
  {
    std::lock_guard<std::mutex> lock(delegateMutex_);
    target = audioDelegate_;
  }
  queue_->post([target, bytes = std::vector<uint8_t>(data, data + size)] {
    sendVolume(target, QvUtils::getVolume(bytes));
  });
}

void QvAudioTool::sendVolume(const std::weak_ptr<QvAudioToolDelegate>& target, int64_t level) {
  if (auto receiver = target.lock()) receiver->volumeBack(level);
}

void QvAudioTool::sendAudio(const std::string& base64) {
  if (auto receiver = delegate()) receiver->audioBack(base64);
}
