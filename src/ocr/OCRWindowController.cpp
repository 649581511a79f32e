/*
 * Drives the OCR window. Each new image gets a tag, goes to the recogniser and starts a time-out.
 * Only the answer carrying the current tag, arriving while the state is still waiting, fills the
 * check list of recognised lines. The ticked lines can be copied to the pasteboard or written to a
 * file the user picks; the write runs on the writer loop and reports back on the main loop.
 * Callbacks that may outlive the controller check a weak pointer to alive_ before touching it.
 */
#include "ocr/OCRWindowController.h"

#include <algorithm>
#include <utility>

#include "core/QvConfig.h"
#include "core/QvUtils.h"

namespace {

// UTF-16 code units of UTF-8 text: one per code point, two above the basic plane.
std::size_t utf16Units(std::string_view text) {
  std::size_t units = 0;
  // Example: "é" (C3 A9) counts 1, and a four-byte sequence counts 2.
  for (unsigned char byte : text) {
    if ((byte & 0xC0) != 0x80) ++units;  // a lead byte starts a code point
    if (byte >= 0xF0) ++units;           // four-byte sequences need a surrogate pair
  }
  return units;
}

const char* describe(OcrResult::Kind kind) {
  switch (kind) {
    case OcrResult::Kind::lines:
      return "lines";
    case OcrResult::Kind::noResult:
      return "no result";
    case OcrResult::Kind::error:
      return "error";
    case OcrResult::Kind::noNetwork:
      return "no network";
    case OcrResult::Kind::failed:
      return "failed";
    case OcrResult::Kind::unavailable:
      return "unavailable";
  }
  // Reached only for a value outside the listed kinds.
  return "?";
}

}  // namespace

OCRWindowController::OCRWindowController(Services services, OCRWindowView& view)
    : services_(std::move(services)), view_(view), timeout_(services_.mainLoop) {
  // When no writer is given, files go through QvConfig::writeAtomically.
  if (!services_.write) {
    services_.write = [](const std::string& path, const std::string& text) {
      return QvConfig::writeAtomically(path, text, true);
    };
  }
  // Answers come back through resultBack(); the destructor undoes this registration.
  services_.engine.set_ocrDelegate(this);
  view_.setEngineNote(services_.engine.isOffline() ? "离线识别：图片只在本机处理，不会发送出去"
                                                   : "在线识别：图片将发送到 OCR 服务");
}

OCRWindowController::~OCRWindowController() {
  // The delegate is cleared only while this controller is still registered, so one set later by
  // other code stays in place.
  if (services_.engine._ocrDelegate() == this) services_.engine.set_ocrDelegate(nullptr);
}

void OCRWindowController::setData(const std::string& image) {
  _imageData = image;
  _dataArray.clear();
  // The tag is bumped before trans() is called, so answers for any earlier image no longer match.
  ++tag_;
  showState(State::waiting, kWaiting, OCRWindowView::Tone::waiting);
  imageSize_ = view_.setImage(_imageData);
  if (!imageSize_) QvUtils::M_LOG("OCR: the image cannot be shown");
  layoutImage();
  QvUtils::M_LOG("OCR: recognising image " + std::to_string(tag_) + " (" +
                 std::to_string(image.size()) + " bytes)");
  services_.engine.trans(tag_, _imageData);
  // The time-out length comes from the engine; OCRTimeOut() acts only while the state is still
  // waiting.
  timeout_.schedule(services_.engine.timeoutMs(), [this] { OCRTimeOut(); });
  view_.setSelectAll(false);
  view_.showWindow();
}

void OCRWindowController::resultBack(uint64_t tag, OcrResult result) {
  // The answer is dropped when its tag is stale or the window has left waiting through a time-out,
  // destroy() or an earlier answer.
  if (tag != tag_ || state_ != State::waiting) {
    QvUtils::M_LOG("OCR: dropped a late answer for image " + std::to_string(tag));
    return;
  }
  // Stopping the time-out keeps it from overwriting the result.
  timeout_.cancel();
  QvUtils::M_LOG(std::string("OCR: image ") + std::to_string(tag) + ": " + describe(result.kind) +
                 " " + std::to_string(result.lines.size()) +
                 (result.detail.empty() ? "" : " (" + result.detail + ")"));
  show(std::move(result));
}

void OCRWindowController::show(OcrResult result) {
  using Tone = OCRWindowView::Tone;
  switch (result.kind) {
    case OcrResult::Kind::lines:
      _dataArray = std::move(result.lines);
      // An answer of kind lines with no lines shows the same hint as noResult.
      if (_dataArray.empty()) {
        showState(State::empty, kEmpty, Tone::waiting);
      } else {
        // The state is set directly because showRows() replaces the hint; showHint() is not used
        // here.
        state_ = State::result;
        reload();
      }
      return;
    case OcrResult::Kind::noResult:
      showState(State::empty, kEmpty, Tone::waiting);
      return;
    case OcrResult::Kind::error:
      // A malformed answer keeps the grey tone; the network-side failures below use the failed
      // state and the alarm tone.
      showState(State::error, kError, Tone::waiting);
      return;
    case OcrResult::Kind::noNetwork:
      showState(State::failed, kNoNetwork, Tone::alarm);
      return;
    case OcrResult::Kind::failed:
      showState(State::failed, kFailed, Tone::alarm);
      return;
    case OcrResult::Kind::unavailable:
      showState(State::failed, kUnavailable, Tone::alarm);
      return;
  }
}

void OCRWindowController::OCRTimeOut() {
  if (state_ != State::waiting) return;
  QvUtils::M_LOG("OCR: image " + std::to_string(tag_) + " timed out");
  showState(State::timeout, kTimeout, OCRWindowView::Tone::alarm);
}

void OCRWindowController::showState(State state, const char* text, OCRWindowView::Tone tone) {
  state_ = state;
  view_.showHint(text, tone);
}

void OCRWindowController::reload() {
  std::vector<OcrRow> rows;
  rows.reserve(_dataArray.size());
  for (const OCRTraInfo& line : _dataArray) {
    // The row text is "ID.  Content", but the height is measured on Content alone.
    rows.push_back({line.ID + ".  " + line.Content, line.isCheck, rowHeight(line.Content)});
  }
  view_.showRows(rows);
}

bool OCRWindowController::allChecked() const {
  return std::all_of(_dataArray.begin(), _dataArray.end(),
                     [](const OCRTraInfo& line) { return line.isCheck; });
}

void OCRWindowController::rowClicked(std::size_t row) {
  // Clicks past the end of the list are ignored.
  if (row >= _dataArray.size()) return;
  _dataArray[row].isCheck = !_dataArray[row].isCheck;
  reload();
  // allChecked() is true for an empty list.
  view_.setSelectAll(allChecked());
}

void OCRWindowController::checkAllContent() {
  // If any line is unticked, all get ticked; if all are ticked, all get unticked. An empty list
  // counts as all ticked, so the box ends unticked.
  const bool tick = !allChecked();
  for (OCRTraInfo& line : _dataArray) line.isCheck = tick;
  view_.setSelectAll(tick);
  // Outside the result state the hint stays on screen and is not replaced by the list.
  if (state_ == State::result) reload();
}

std::string OCRWindowController::selectedText(const std::vector<OCRTraInfo>& lines) {
  std::string text;
  for (const OCRTraInfo& line : lines) {
    if (line.isCheck) text += line.Content + "\n";
  }
  return text;
}

void OCRWindowController::copyClick() {
  const std::string text = selectedText(_dataArray);
  // With nothing ticked the text is empty, so the copy is refused with an alert.
  if (text.empty()) {
    view_.showAlert("选中内容为空");
    return;
  }
  services_.pasteboard.setString(text);
  view_.showAlert("复制成功");
  QvUtils::sendLog(16, QvUtils::getSystemTime(), "OCR文本复制成功");
}

void OCRWindowController::saveClick() {
  std::string text = selectedText(_dataArray);
  if (text.empty()) {
    view_.showAlert("选中内容为空");
    return;
  }
  view_.askSavePath(QvUtils::createFileName() + ".txt",
                    [this, weak = std::weak_ptr<int>(alive_),
                     text = std::move(text)](const std::optional<std::string>& path) {
                      // A cancelled dialog or an empty path writes nothing, and a destroyed
                      // controller leaves the weak pointer expired.
                      if (weak.lock() && path && !path->empty()) writeFile(*path, text);
                    });
}

void OCRWindowController::writeFile(const std::string& path, std::string text) {
  platform::Loop& main = services_.mainLoop;
  // The write function, path and text are copied in, so the writer-loop task uses no member; only
  // the main-loop reply touches view_, after checking alive_.
  services_.writer.post([this, weak = std::weak_ptr<int>(alive_), &main, write = services_.write,
                         path, text = std::move(text)] {
    const bool written = write(path, text);
    main.post([this, weak, written, path] {
      if (!weak.lock()) return;
      if (written) {
        QvUtils::sendLog(16, QvUtils::getSystemTime(), "OCR文本保存成功");
        QvUtils::M_LOG("OCR: text saved to " + path);
        view_.showAlert("保存成功");
      } else {
        QvUtils::M_LOG("OCR: cannot write " + path);
        view_.showAlert("保存失败");
      }
    });
  });
}

OcrFrame OCRWindowController::imageFrame(OcrSize content, OcrSize image) {
  // An image without a positive size gets an all-zero frame.
  if (image.width <= 0 || image.height <= 0) return {};
  const double W = content.width;
  const double H = content.height;
  // With content 640×560, a 100×400 image gets h 440 and w 110, giving the frame {97, 64, 110,
  // 440}. An 800×600 image would be 586.67 wide, over 304, so it is narrowed to 304×228 at {8,
  // 166}.
  double h = H - 120;
  double w = image.width * h / image.height;
  if (w > W - 336) {
    w = W - 336;
    h = image.height * w / image.width;
    return {8, (H - h) / 2, w, h};
  }
  return {(W - 336 - w) / 2, 64, w, h};
}

int OCRWindowController::rowHeight(std::string_view content) {
  const std::size_t units = utf16Units(content);
  // This rounds up: 31 units make 3 rows, 60 high; 20 units make 2 rows, which the minimum keeps
  // at 40.
  const int rows = static_cast<int>((units + 14) / 15);
  return std::max(40, rows * 20);
}

void OCRWindowController::layoutImage() {
  // Nothing moves when setImage() could not read the image.
  if (imageSize_) view_.placeImage(imageFrame(view_.contentSize(), *imageSize_));
}

void OCRWindowController::closed() {
  // Closing only hides: the window is reused for the next capture.
  view_.hideWindow();
}

void OCRWindowController::destroy() {
  timeout_.cancel();
  ++tag_;  // whatever is still on its way belongs to no image now
  // With the state hidden, a pending OCRTimeOut() or resultBack() does nothing.
  state_ = State::hidden;
  view_.hideWindow();
}
