#pragma once

#include <cstdint>
#include <string>

#include "ocr/OcrResult.h"

// Receives the outcome of each request, on the main loop, tagged with the request it answers.
class QvOCRTransToolDelegate {
 public:
  virtual ~QvOCRTransToolDelegate() = default;
  virtual void resultBack(uint64_t tag, OcrResult result) = 0;
};

// A text recogniser for the OCR window: the maker's service or the offline engine. Every call
// is answered once through the delegate, never from inside trans() itself; a tag lets the window
// tell the answer for its current image from a late one for an earlier image.
class OcrRecognizer {
 public:
  virtual ~OcrRecognizer() = default;
  // Main loop only. image: the PNG bytes.
  virtual void trans(uint64_t tag, const std::string& image) = 0;
  // True when the image never leaves this machine.
  virtual bool isOffline() const = 0;
  // How long the window waits for an answer before it reports a time-out.
  virtual int64_t timeoutMs() const = 0;

  QvOCRTransToolDelegate* _ocrDelegate() const { return delegate_; }
  void set_ocrDelegate(QvOCRTransToolDelegate* delegate) { delegate_ = delegate; }

 private:
  QvOCRTransToolDelegate* delegate_ = nullptr;
};
