#pragma once

#include <memory>
#include <string>

#include "app/AppPorts.h"
#include "core/NotificationCenter.h"
#include "core/ServiceEndpoints.h"
#include "platform/HttpClient.h"
#include "platform/Loop.h"
#include "platform/Pasteboard.h"

class QSocketNotifier;

// The OCR window of the program: the maker's OCR service when the services file configures it,
// Tesseract in process otherwise. Owns the queues; it and the HTTP client must outlive the
// window it makes (the controller's OCR port).
//
// For tests of the whole program: with TESSALY_TEST_OCR_INPUT=stdin, each line read on the
// standard input names a PNG file that is posted as a capture's "ocr_traslate".
class OcrWiring {
 public:
  OcrWiring(platform::Loop& mainLoop, platform::QueueFactory& queues,
            platform::Pasteboard& pasteboard, const ServiceEndpoints& endpoints,
            platform::HttpClient& http);
  ~OcrWiring();
  OcrWiring(const OcrWiring&) = delete;
  OcrWiring& operator=(const OcrWiring&) = delete;

  std::unique_ptr<OcrWindowPort> makeWindow();
  // Starts the test entry when the environment asks for it.
  void listenForTestImages(core::NotificationCenter& center);
  std::string engineName() const;

 private:
  platform::Loop& mainLoop_;
  platform::Pasteboard& pasteboard_;
  ServiceEndpoint endpoint_;
  bool useService_;
  platform::HttpClient& http_;
  std::shared_ptr<platform::Loop> engineQueue_;
  std::shared_ptr<platform::Loop> writerQueue_;
  std::unique_ptr<QSocketNotifier> testInput_;
  std::string pendingInput_;
};
