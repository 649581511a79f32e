#pragma once

#include <string>
#include <vector>

// One recognised line as the OCR window lists it.
struct OCRTraInfo {
  bool isCheck = false;
  std::string ID;                  // 1-based line number in recognition order, decimal
  std::string Content;             // the recognised text
  std::string traContent;          // reserved for a translation of the line; not filled
  std::vector<std::string> array;  // reserved
  bool operator==(const OCRTraInfo&) const = default;
};

// What one recognition came to, built off the main thread and handed to the window on it.
struct OcrResult {
  enum class Kind {
    lines,        // recognised; `lines` may be empty (nothing found)
    noResult,     // the service answered that it found nothing it could read
    error,        // the answer or the image could not be read
    noNetwork,    // nothing was sent: no network
    failed,       // the exchange failed (connection, status, time-out of the transfer)
    unavailable,  // the offline engine cannot run (its data is missing)
  };
  Kind kind = Kind::error;
  std::vector<OCRTraInfo> lines;
  std::string detail;  // for the log
};
