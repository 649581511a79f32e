/*
 * Test doubles for the offline engine. WordRecognizer turns each run of one 16-bit sample value
 * into a word and records every sample it gets and each start and finish. FakeLoader makes a fresh
 * WordRecognizer on each load, or fails with its set problem. wordChunk builds the Base64 audio
 * that the recogniser hears as one word. RecordingSocketEvents counts a socket's connects and
 * disconnects and keeps its messages.
 */
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/MD5Util.h"
#include "speech/AsrSocket.h"
#include "speech/offline/OfflineRecognizer.h"

// A recogniser that hears one word per sample value: a run of 1s is "go", of 2s "forward"...
// It records what it was given.
class WordRecognizer final : public OfflineRecognizer {
 public:
  static std::string wordFor(int16_t value) {
    static const std::map<int16_t, std::string> words = {
        {1, "go"}, {2, "forward"}, {3, "ten"}, {4, "meters"}, {5, "back"}, {6, "left"}};
    auto it = words.find(value);
    return it == words.end() ? std::string() : it->second;
  }

  bool startUtterance() override {
    ++starts;
    open = true;
    heard.clear();
    last = 0;
    return true;
  }
  void process(const int16_t* samples, std::size_t count) override {
    received.insert(received.end(), samples, samples + count);
    for (std::size_t i = 0; i < count; ++i) {
      // A word starts only when the value changes, so 640 equal samples split over any number of
      // process calls give one word. Zero and unknown values give no word but still reset last, so
      // 1,0,1 is heard as "go go".
      if (samples[i] == last) continue;
      last = samples[i];
      const std::string word = wordFor(last);
      if (!word.empty()) heard += (heard.empty() ? "" : " ") + word;
    }
  }
  std::string hypothesis() override { return heard; }
  std::string finish() override {
    ++finishes;
    open = false;
    return heard;
  }

  int starts = 0;
  int finishes = 0;
  bool open = false;
  std::vector<int16_t> received;

 private:
  std::string heard;
  int16_t last = 0;
};

class FakeLoader final : public OfflineRecognizerLoader {
 public:
  // With a problem, loading fails with it.
  explicit FakeLoader(WordRecognizer*& made, std::string problem = {})
      : made_(made), problem_(std::move(problem)) {}
  Loaded load() override {
    ++loads;
    if (!problem_.empty()) return {nullptr, problem_};
    auto recognizer = std::make_unique<WordRecognizer>();
    // made_ refers to the test's own pointer, so the test can still reach the recogniser after
    // ownership passes to the caller.
    made_ = recognizer.get();
    return {std::move(recognizer), {}};
  }
  int loads = 0;

 private:
  WordRecognizer*& made_;
  std::string problem_;
};

// 40 ms of "audio" that the word recogniser hears as the word of `value`, in Base64.
inline std::string wordChunk(int16_t value, std::size_t samples = 640) {
  std::vector<uint8_t> bytes;
  for (std::size_t i = 0; i < samples; ++i) {
    // Samples are little-endian: 640 samples make 1280 bytes, which is 40 ms at the 16 000 samples
    // a second the 40 ms comment implies.
    bytes.push_back(static_cast<uint8_t>(value & 0xff));
    bytes.push_back(static_cast<uint8_t>((value >> 8) & 0xff));
  }
  return MD5Util::base64(bytes);
}

// What one socket reported.
class RecordingSocketEvents final : public AsrSocket::Events {
 public:
  void socketDidConnect(AsrSocket&) override { ++connects; }
  void socketDidDisconnect(AsrSocket&, const std::optional<QvWebSocketError>& error) override {
    ++disconnects;
    lastError = error;
  }
  void socketDidReceiveMessage(AsrSocket&, const std::string& text) override {
    messages.push_back(text);
  }
  int connects = 0;
  int disconnects = 0;
  std::optional<QvWebSocketError> lastError;
  std::vector<std::string> messages;
};
