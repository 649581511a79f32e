#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

// Sizes and places in the OCR window's content, in device-independent pixels, top-left origin.
struct OcrSize {
  double width = 0;
  double height = 0;
  bool operator==(const OcrSize&) const = default;
};

struct OcrFrame {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  bool operator==(const OcrFrame&) const = default;
};

// One row of the list as the view draws it.
struct OcrRow {
  std::string text;  // "ID.  Content"
  bool checked = false;
  int height = 40;
  bool operator==(const OcrRow&) const = default;
};

// The OCR window as its controller drives it. Main thread only.
class OCRWindowView {
 public:
  enum class Tone { waiting, alarm };  // light grey; red
  using PathChosen = std::function<void(const std::optional<std::string>& path)>;

  virtual ~OCRWindowView() = default;
  // Shows the image; its size in pixels, or none when it cannot be read as an image.
  virtual std::optional<OcrSize> setImage(const std::string& png) = 0;
  virtual OcrSize contentSize() const = 0;
  virtual void placeImage(OcrFrame frame) = 0;
  // The hint line replaces the list; showRows() brings the list back.
  virtual void showHint(const std::string& text, Tone tone) = 0;
  virtual void showRows(const std::vector<OcrRow>& rows) = 0;
  virtual void setSelectAll(bool ticked) = 0;
  // Which engine reads the image, under the languages note.
  virtual void setEngineNote(const std::string& text) = 0;
  virtual void showWindow() = 0;
  virtual void hideWindow() = 0;
  // A short message over the window ("复制成功", "选中内容为空").
  virtual void showAlert(const std::string& text) = 0;
  // Asks where to save; done gets the path, or none when the user cancelled.
  virtual void askSavePath(const std::string& proposedName, PathChosen done) = 0;
};
