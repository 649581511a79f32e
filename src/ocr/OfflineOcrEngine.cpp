/*
 * Recognises images off the main loop. trans() records its tag as the newest in Shared, which the
 * queued tasks also hold by shared_ptr so the recogniser outlives the engine. It then posts a task
 * that reads the image only if no newer tag has arrived, and posts the result back to the main
 * loop for the delegate unless the engine has been destroyed.
 */
#include "ocr/OfflineOcrEngine.h"

#include <atomic>
#include <utility>

#include "core/QvUtils.h"

struct OfflineOcrEngine::Shared {
  explicit Shared(std::unique_ptr<OcrLineRecognizer> r) : recognizer(std::move(r)) {}
  std::unique_ptr<OcrLineRecognizer> recognizer;
  std::atomic<uint64_t> newest{0};
};

OfflineOcrEngine::OfflineOcrEngine(platform::Loop& mainLoop,
                                   std::shared_ptr<platform::Loop> engineQueue,
                                   std::unique_ptr<OcrLineRecognizer> recognizer)
    : mainLoop_(mainLoop),
      engineQueue_(std::move(engineQueue)),
      shared_(std::make_shared<Shared>(std::move(recognizer))) {}

OfflineOcrEngine::~OfflineOcrEngine() {
  alive_.end();
}

void OfflineOcrEngine::trans(uint64_t tag, const std::string& image) {
  shared_->newest.store(tag);
  platform::Loop& main = mainLoop_;
  engineQueue_->post([this, shared = shared_, tag, image, &main, watch = alive_.watch()] {
    // With trans(5) then trans(6) before task 5 runs, task 5 sees 6 and returns, so tag 5 gets no
    // answer from here.
    if (shared->newest.load() != tag) {
      QvUtils::M_LOG("OCR: image " + std::to_string(tag) + " skipped, a newer one waits");
      return;
    }
    OcrResult result = shared->recognizer->recognize(image);
    main.post([this, tag, watch, result = std::move(result)]() mutable {
      if (watch.expired() || !_ocrDelegate()) return;
      _ocrDelegate()->resultBack(tag, std::move(result));
    });
  });
}
