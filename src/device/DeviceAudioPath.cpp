/*
 * Carries audio reports from a device to the dictation sink. Each report passes through gate,
 * which checks the host and strips the 2-byte header. sigAudioData then appends decoded or raw PCM
 * to the matching buffer, and deliverWhenFull sends a full chunk as Base64 and then passes the raw
 * bytes to the host's level reading. The buffers belong to the caller, are held by reference and
 * persist between calls, so each report adds a fixed amount until a chunk fills.
 */
#include "device/DeviceAudioPath.h"

#include <algorithm>

#include "audio/DeviceFrameAssembler.h"
#include "audio/SbcDecoder.h"
#include "core/MD5Util.h"
#include "device/DictationSink.h"

DeviceAudioPath::DeviceAudioPath(audio::SbcDecoder& decoder, std::vector<uint8_t>& audioData_0x1b,
                                 std::vector<uint8_t>& audioData_0x1c, Host& host)
    : decoder_(decoder),
      audioData_0x1b_(audioData_0x1b),
      audioData_0x1c_(audioData_0x1c),
      host_(host) {
  // Chunks are whole multiples of a report, so the buffers never grow past these.
  audioData_0x1b_.reserve(kEncodedChunk);
  audioData_0x1c_.reserve(kPcmChunk);
}

audio::SbcDecoder& DeviceAudioPath::sharedDecoder() {
  // A function-local static: it is created on first use and shared by every caller for the life of
  // the process.
  static audio::SbcDecoder decoder;
  return decoder;
}

void DeviceAudioPath::processAudio0x1b(const uint8_t* report, std::size_t length) {
  gate(report, length, kEncodedPayload, kEncoded);
}

void DeviceAudioPath::processAudio0x1c(const uint8_t* report, std::size_t length) {
  gate(report, length, kPcmPayload, kPcm);
}

void DeviceAudioPath::gate(const uint8_t* report, std::size_t length, std::size_t payloadSize,
                           int type) {
  // While no voice function runs, the report is dropped and the host is asked to release the
  // stream.
  if (!host_.voiceRunning()) {
    host_.releaseIdleStream();
    return;
  }
  host_.audioAlive();
  // The payload is clipped: a 64-byte encoded report gives min(60, 62) = 60 bytes. A report of 2
  // bytes or fewer gives 0, which is passed on as a null payload.
  const std::size_t available =
      length > kPayloadOffset ? std::min(payloadSize, length - kPayloadOffset) : 0;
  sigAudioData(available > 0 ? report + kPayloadOffset : nullptr, available, type);
}

void DeviceAudioPath::sigAudioData(const uint8_t* payload, std::size_t length, int type) {
  if (type != kEncoded && type != kPcm) return;
  DictationSink* sink = host_.dictation();
  if (!sink) return;
  // A null payload is treated as zero bytes, so the appends count the whole report as missing.
  if (!payload) length = 0;
  if (type == kEncoded) {
    appendEncoded(payload, length);
    deliverWhenFull(audioData_0x1b_, kEncodedChunk, *sink);
  } else {
    appendPcm(payload, length);
    deliverWhenFull(audioData_0x1c_, kPcmChunk, *sink);
  }
}

void DeviceAudioPath::appendEncoded(const uint8_t* payload, std::size_t length) {
  audio::DeviceFrameAssembler::Pcm pcm;
  // At 480 PCM bytes per report, three encoded reports fill one 1440-byte chunk.
  audio::DeviceFrameAssembler::decodeReport(decoder_, payload, std::min(length, kEncodedPayload),
                                            pcm);
  audioData_0x1b_.insert(audioData_0x1b_.end(), pcm.begin(), pcm.end());
}

void DeviceAudioPath::appendPcm(const uint8_t* payload, std::size_t length) {
  const std::size_t used = std::min(length, kPcmPayload);
  if (used > 0) audioData_0x1c_.insert(audioData_0x1c_.end(), payload, payload + used);
  // A short payload is padded with zeros up to 56 bytes; a 40-byte payload gets 16 zero bytes.
  // Twenty full reports of 56 bytes make the 1120-byte chunk.
  audioData_0x1c_.insert(audioData_0x1c_.end(), kPcmPayload - used, 0);
}

void DeviceAudioPath::deliverWhenFull(std::vector<uint8_t>& buffer, std::size_t chunkSize,
                                      DictationSink& sink) {
  // Delivery happens once the buffer reaches the chunk size, and the whole buffer goes out as one
  // chunk.
  if (buffer.size() < chunkSize) return;
  std::vector<uint8_t> chunk(buffer.begin(), buffer.end());
  buffer.clear();  // before delivery: the receiver may stop the function
  sink.writeData(MD5Util::base64(chunk));
  // The level window gets the same raw chunk, after the sink has received it.
  host_.sendVolume(chunk);
}
