#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ocr/OCRWindowView.h"
#include "ocr/OcrRecognizer.h"
#include "platform/Loop.h"
#include "platform/Pasteboard.h"

// The OCR window: the captured image on the left, the recognised lines as a check list on the
// right, select all, copy and save. Created once and reused for every capture.
//
// Each image gets a new tag; only the answer with the current tag, and only while the window
// still waits for it, changes what the window shows, so a late answer for an earlier image (or
// one after the time-out) never fills the list of a newer one.
//
// What runs where: everything on the main loop; the recogniser answers there too. The save's
// file write runs on the writer queue and its outcome comes back on the main loop.
class OCRWindowController final : public QvOCRTransToolDelegate {
 public:
  enum class State { hidden, waiting, result, empty, error, failed, timeout };
  // Replaces the file at path with text; false when it could not.
  using WriteFile = std::function<bool(const std::string& path, const std::string& text)>;

  struct Services {
    platform::Loop& mainLoop;
    platform::Loop& writer;
    platform::Pasteboard& pasteboard;
    OcrRecognizer& engine;
    WriteFile write;  // empty: written atomically next to the target
  };

  static constexpr double kWidth = 640;
  static constexpr double kHeight = 560;

  OCRWindowController(Services services, OCRWindowView& view);
  ~OCRWindowController() override;
  OCRWindowController(const OCRWindowController&) = delete;
  OCRWindowController& operator=(const OCRWindowController&) = delete;

  // A new image: start over from waiting and show the window.
  void setData(const std::string& image);
  void resultBack(uint64_t tag, OcrResult result) override;
  void OCRTimeOut();

  void rowClicked(std::size_t row);
  void checkAllContent();
  void copyClick();
  void saveClick();
  // The window changed size: lay the image out again.
  void layoutImage();
  void closed();
  void destroy();

  State state() const { return state_; }
  const std::vector<OCRTraInfo>& lines() const { return _dataArray; }
  uint64_t currentTag() const { return tag_; }

  // max(40, ceil(UTF-16 units / 15) × 20).
  static int rowHeight(std::string_view content);
  // Where the image goes in content of the given size.
  static OcrFrame imageFrame(OcrSize content, OcrSize image);
  // The ticked lines, each followed by "\n".
  static std::string selectedText(const std::vector<OCRTraInfo>& lines);

  static constexpr const char* kWaiting = "    Ocr识别，请稍后...";
  static constexpr const char* kTimeout = "    Ocr 识别超时，请重试";
  static constexpr const char* kError = "    Ocr 识别出错";
  static constexpr const char* kEmpty = "    Ocr 识别无结果";
  static constexpr const char* kNoNetwork = "    当前网络不可用，请检查";
  static constexpr const char* kFailed = "    Ocr 识别失败，请检查网络后重试";
  static constexpr const char* kUnavailable = "    离线识别不可用：缺少中文或英文识别数据";

 private:
  void show(OcrResult result);
  void showState(State state, const char* text, OCRWindowView::Tone tone);
  void reload();
  bool allChecked() const;
  void writeFile(const std::string& path, std::string text);

  Services services_;
  OCRWindowView& view_;
  platform::DelayedCall timeout_;
  State state_ = State::hidden;
  uint64_t tag_ = 0;
  std::string _imageData;
  std::vector<OCRTraInfo> _dataArray;
  std::optional<OcrSize> imageSize_;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};
