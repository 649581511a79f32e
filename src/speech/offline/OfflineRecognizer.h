#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// A speech recogniser working in this process, one utterance at a time. Used from one thread
// only: the engine's queue.
class OfflineRecognizer {
 public:
  virtual ~OfflineRecognizer() = default;
  // False when the recogniser cannot start an utterance.
  virtual bool startUtterance() = 0;
  // 16 kHz mono samples.
  virtual void process(const int16_t* samples, std::size_t count) = 0;
  // The best guess of the utterance so far.
  virtual std::string hypothesis() = 0;
  // Ends the utterance; its final text.
  virtual std::string finish() = 0;
};

// Makes the recogniser, which reads its model: slow, so it runs on the engine's queue.
class OfflineRecognizerLoader {
 public:
  struct Loaded {
    std::unique_ptr<OfflineRecognizer> recognizer;
    std::string problem;  // why there is none, for the log and the toast
  };
  virtual ~OfflineRecognizerLoader() = default;
  virtual Loaded load() = 0;
};
