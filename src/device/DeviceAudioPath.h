#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace audio {
class SbcDecoder;
}
class DictationSink;

// A device's audio reports on their way to the dictation client. The gate stops a stream that no
// voice function listens to; encoded reports are decoded with the decoder all devices share
// (480 bytes of PCM each) and sent every 1440 bytes (45 ms); PCM reports are sent every
// 1120 bytes (35 ms). Chunks go out as Base64, then as a level for the voice-level window.
// Runs on the main loop, one report at a time; reads nothing past a report's length.
class DeviceAudioPath {
 public:
  class Host {
   public:
    virtual ~Host() = default;
    // A voice function runs (ASRTYPE 0 to 3).
    virtual bool voiceRunning() const = 0;
    // Audio came while idle: free the slot and stop the device's stream.
    virtual void releaseIdleStream() = 0;
    // Audio while a function runs is a sign of life (HEARTBEATTIME).
    virtual void audioAlive() = 0;
    // The dictation client's input; none: audio is neither decoded nor buffered.
    virtual DictationSink* dictation() = 0;
    // One delivered chunk, raw, for the voice-level window.
    virtual void sendVolume(const std::vector<uint8_t>& chunk) = 0;
  };

  static constexpr int kEncoded = 1;
  static constexpr int kPcm = 2;
  static constexpr std::size_t kPayloadOffset = 2;
  static constexpr std::size_t kEncodedPayload = 60;
  static constexpr std::size_t kPcmPayload = 56;
  static constexpr std::size_t kEncodedChunk = 1440;
  static constexpr std::size_t kPcmChunk = 1120;

  // The buffers are the recording slot's (audioData_0x1b, audioData_0x1c), emptied when a
  // function starts and ends.
  DeviceAudioPath(audio::SbcDecoder& decoder, std::vector<uint8_t>& audioData_0x1b,
                  std::vector<uint8_t>& audioData_0x1c, Host& host);

  // Whole reports as delivered (report id at offset 0).
  void processAudio0x1b(const uint8_t* report, std::size_t length);
  void processAudio0x1c(const uint8_t* report, std::size_t length);
  // One payload that passed the gate: type 1 encoded, type 2 PCM; other types do nothing.
  // Bytes missing from a short payload count as silence, so every report keeps its duration.
  void sigAudioData(const uint8_t* payload, std::size_t length, int type);

  // The process-wide decoder for controllers whose environment names none.
  static audio::SbcDecoder& sharedDecoder();

 private:
  void gate(const uint8_t* report, std::size_t length, std::size_t payloadSize, int type);
  void appendEncoded(const uint8_t* payload, std::size_t length);
  void appendPcm(const uint8_t* payload, std::size_t length);
  void deliverWhenFull(std::vector<uint8_t>& buffer, std::size_t chunkSize, DictationSink& sink);

  audio::SbcDecoder& decoder_;
  std::vector<uint8_t>& audioData_0x1b_;
  std::vector<uint8_t>& audioData_0x1c_;
  Host& host_;
};
