#pragma once

#include <memory>
#include <string>

#include "ocr/OcrRecognizer.h"
#include "platform/LifetimeToken.h"
#include "platform/Loop.h"

// Reads the lines of one PNG image. Called on the engine queue only, one image at a time.
class OcrLineRecognizer {
 public:
  virtual ~OcrLineRecognizer() = default;
  virtual OcrResult recognize(const std::string& png) = 0;
};

// Recognition in this process: nothing leaves the machine. Images wait on the engine queue and
// are read one at a time; an image that is still waiting when a newer one arrives is skipped,
// since the window only shows the newest.
//
// What runs where: trans() and the delegate call on the main loop; recognising on the engine
// queue, which keeps the recogniser alive for as long as its tasks need it. Destroying the
// engine drops answers still on their way.
class OfflineOcrEngine final : public OcrRecognizer {
 public:
  OfflineOcrEngine(platform::Loop& mainLoop, std::shared_ptr<platform::Loop> engineQueue,
                   std::unique_ptr<OcrLineRecognizer> recognizer);
  ~OfflineOcrEngine() override;
  OfflineOcrEngine(const OfflineOcrEngine&) = delete;
  OfflineOcrEngine& operator=(const OfflineOcrEngine&) = delete;

  void trans(uint64_t tag, const std::string& image) override;
  bool isOffline() const override { return true; }
  // A large capture read at three times its size takes a while on a small machine.
  int64_t timeoutMs() const override { return kTimeoutMs; }

  static constexpr int64_t kTimeoutMs = 60000;

 private:
  struct Shared;

  platform::Loop& mainLoop_;
  std::shared_ptr<platform::Loop> engineQueue_;
  std::shared_ptr<Shared> shared_;
  platform::LifetimeToken alive_;
};
