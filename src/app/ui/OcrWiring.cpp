/*
 * Picks one OCR engine when constructed: the remote service or the offline recognizer, as
 * OcrEngineChoice decides. Each makeWindow call then builds a port that owns an engine, a window
 * and a controller. Requests arrive as std::any holding image bytes. listenForTestImages can read
 * newline-separated image paths from standard input and post each file's bytes as an OCR request.
 */
#include "app/ui/OcrWiring.h"

#include <unistd.h>

#include <QSocketNotifier>
#include <any>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "core/QvUtils.h"
#include "ocr/OCRWindowController.h"
#include "ocr/OcrEngineChoice.h"
#include "ocr/QvOCRTransTool.h"
#include "ocr/TesseractLineRecognizer.h"
#include "ocr/ui/OCRWindow.h"

namespace {

// The controller's OCR port: the recogniser, the controller and the window, torn down in that
// order's reverse.
class OcrWindowPortImpl final : public OcrWindowPort {
 public:
  OcrWindowPortImpl(std::unique_ptr<OcrRecognizer> engine, platform::Loop& mainLoop,
                    platform::Loop& writer, platform::Pasteboard& pasteboard)
      : engine_(std::move(engine)),
        window_(std::make_unique<OCRWindow>()),
        control_(std::make_unique<OCRWindowController>(
            OCRWindowController::Services{mainLoop, writer, pasteboard, *engine_, {}}, *window_)) {
    // The window gets its controller pointer only after both exist, because the controller is
    // built from the window.
    window_->setControl(control_.get());
  }
  ~OcrWindowPortImpl() override {
    // The window is detached from the controller first, then the controller goes before the window
    // it holds. engine_, declared first, is destroyed last because the controller uses *engine_.
    window_->setControl(nullptr);
    control_.reset();
    window_.reset();
  }

  void setData(const std::any& request) override {
    // A std::string or a byte vector is accepted, and the vector is copied into a string. Any
    // other payload is logged and dropped.
    if (const auto* bytes = std::any_cast<std::string>(&request)) {
      control_->setData(*bytes);
    } else if (const auto* data = std::any_cast<std::vector<uint8_t>>(&request)) {
      control_->setData(std::string(data->begin(), data->end()));
    } else {
      QvUtils::M_LOG("OCR: the request carries no image bytes");
    }
  }
  void destroy() override { control_->destroy(); }

 private:
  std::unique_ptr<OcrRecognizer> engine_;
  std::unique_ptr<OCRWindow> window_;
  std::unique_ptr<OCRWindowController> control_;
};

// The whole file is read in binary. nullopt is returned only when the file cannot be opened.
std::optional<std::string> readImage(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

}  // namespace

OcrWiring::OcrWiring(platform::Loop& mainLoop, platform::QueueFactory& queues,
                     platform::Pasteboard& pasteboard, const ServiceEndpoints& endpoints,
                     platform::HttpClient& http)
    : mainLoop_(mainLoop),
      pasteboard_(pasteboard),
      endpoint_(endpoints.get(OcrEngineChoice::kRole)),
      useService_(OcrEngineChoice::useService(endpoints)),
      http_(http),
      // One engine serves: the service's answers or the offline recognition get the queue.
      engineQueue_(queues.makeSerialQueue(useService_ ? "com.quorvel.ocr_answer"
                                                      : "com.quorvel.offline_ocr")),
      writerQueue_(queues.makeSerialQueue("com.quorvel.ocr_save")) {}

OcrWiring::~OcrWiring() = default;

std::string OcrWiring::engineName() const {
  return useService_ ? "the OCR service at " + endpoint_.host : "Tesseract (offline)";
}

std::unique_ptr<OcrWindowPort> OcrWiring::makeWindow() {
  QvUtils::M_LOG("OCR: " + engineName());
  std::unique_ptr<OcrRecognizer> engine;
  if (useService_) {
    engine = std::make_unique<QvOCRTransTool>(
        QvOCRTransTool::Services{http_, mainLoop_, *engineQueue_, endpoint_});
  } else {
    // The offline engine takes the queue handle itself, while the service client takes a reference
    // to the queue.
    engine = std::make_unique<OfflineOcrEngine>(mainLoop_, engineQueue_,
                                                std::make_unique<TesseractLineRecognizer>());
  }
  return std::make_unique<OcrWindowPortImpl>(std::move(engine), mainLoop_, *writerQueue_,
                                             pasteboard_);
}

void OcrWiring::listenForTestImages(core::NotificationCenter& center) {
  const char* input = std::getenv("TESSALY_TEST_OCR_INPUT");  // NOLINT(concurrency-mt-unsafe)
  // This listens only when the variable is exactly "stdin".
  if (!input || std::string(input) != "stdin") return;
  testInput_ = std::make_unique<QSocketNotifier>(STDIN_FILENO, QSocketNotifier::Read);
  QObject::connect(testInput_.get(), &QSocketNotifier::activated, [this, &center] {
    char buffer[4096];
    const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
    // A read of 0 (end of input) or a negative read (error) disables the notifier so it stops
    // firing.
    if (got <= 0) {
      testInput_->setEnabled(false);
      return;
    }
    // A partial line waits in pendingInput_ until its newline arrives. Example: chunks "a.png\nb."
    // and "png\n" post a.png after the first and b.png after the second.
    pendingInput_.append(buffer, static_cast<std::size_t>(got));
    std::size_t end = 0;
    while ((end = pendingInput_.find('\n')) != std::string::npos) {
      const std::string path = pendingInput_.substr(0, end);
      pendingInput_.erase(0, end + 1);
      if (std::optional<std::string> image = readImage(path)) {
        center.post("ocr_traslate", std::move(*image));
      } else {
        QvUtils::M_LOG("OCR: cannot read " + path);
      }
    }
  });
}
