#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ocr/OCRWindowView.h"
#include "ocr/OcrRecognizer.h"
#include "platform/NetworkInfo.h"
#include "platform/Pasteboard.h"

namespace ocrtest {

struct FakeNetwork : platform::NetworkInfo {
  bool isReachable() const override { return reachable; }
  // No address is ever reported; tests control only reachability.
  std::optional<std::string> macAddress() const override { return std::nullopt; }
  bool reachable = true;
};

struct FakePasteboard : platform::Pasteboard {
  void setString(const std::string& utf8) override { text = utf8; }
  std::optional<std::string> string() const override { return text; }
  // Empty until setString is called, so string() gives nullopt before the first copy.
  std::optional<std::string> text;
};

// Records each request; the test answers through the delegate as the real engines do.
struct FakeRecognizer : OcrRecognizer {
  void trans(uint64_t tag, const std::string& image) override { requests.push_back({tag, image}); }
  bool isOffline() const override { return offline; }
  // A fixed ten-second limit that no test can change.
  int64_t timeoutMs() const override { return 10000; }
  void answer(uint64_t tag, OcrResult result) {
    // Needs a delegate set first; the result reaches it directly, before answer returns.
    _ocrDelegate()->resultBack(tag, std::move(result));
  }

  struct Request {
    uint64_t tag;
    std::string image;
  };
  std::vector<Request> requests;
  bool offline = false;
};

// What the window shows, as the last call left it.
struct FakeView : OCRWindowView {
  std::optional<OcrSize> setImage(const std::string& png) override {
    image = png;
    // An empty image reports no size; any other image reports imageSize, whatever its bytes are.
    if (png.empty()) return std::nullopt;
    return imageSize;
  }
  OcrSize contentSize() const override { return content; }
  void placeImage(OcrFrame frame) override { placed = frame; }
  void showHint(const std::string& text, Tone tone) override {
    hint = text;
    hintTone = tone;
    // A hint hides the list and showRows clears the hint, so at most one of the two is on show.
    listShown = false;
  }
  void showRows(const std::vector<OcrRow>& shown) override {
    rows = shown;
    listShown = true;
    hint.reset();
  }
  void setSelectAll(bool ticked) override { selectAll = ticked; }
  void setEngineNote(const std::string& text) override { engineNote = text; }
  void showWindow() override { visible = true; }
  void hideWindow() override { visible = false; }
  void showAlert(const std::string& text) override { alerts.push_back(text); }
  void askSavePath(const std::string& proposedName, PathChosen done) override {
    proposed = proposedName;
    // The callback runs before askSavePath returns, with whatever savePath the test set, which is
    // nullopt unless set.
    done(savePath);
  }

  OcrSize imageSize{200, 100};
  OcrSize content{640, 560};
  std::string image;
  std::optional<OcrFrame> placed;
  std::optional<std::string> hint;
  Tone hintTone = Tone::waiting;
  std::vector<OcrRow> rows;
  bool listShown = false;
  bool selectAll = true;
  std::string engineNote;
  bool visible = false;
  std::vector<std::string> alerts;
  std::string proposed;
  std::optional<std::string> savePath;
};

inline OcrResult linesResult(const std::vector<std::string>& texts) {
  OcrResult result;
  result.kind = OcrResult::Kind::lines;
  for (const std::string& text : texts) {
    OCRTraInfo line;
    // IDs count from 1 in input order: {"a", "b"} gives IDs "1" and "2".
    line.ID = std::to_string(result.lines.size() + 1);
    line.Content = text;
    result.lines.push_back(line);
  }
  return result;
}

}  // namespace ocrtest
