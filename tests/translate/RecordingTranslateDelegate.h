#pragma once

#include <string>
#include <vector>

#include "translate/QvTranslateToolDelegate.h"

// Every answer a translation client gave, in the order it gave them.
struct RecordingTranslateDelegate : QvTranslateToolDelegate {
  struct Call {
    bool ok = false;
    std::string text;  // translation, or the failure's reason
    std::string originalText;
    int32_t type = 0;
    bool last = false;
  };

  void traText(const std::string& text, const std::string& originalText, int32_t type,
               bool last) override {
    calls.push_back({true, text, originalText, type, last});
  }
  void traFailed(const std::string& reason, const std::string& originalText, int32_t type,
                 bool last) override {
    calls.push_back({false, reason, originalText, type, last});
  }

  std::vector<Call> calls;
};
