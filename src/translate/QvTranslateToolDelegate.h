#pragma once

#include <cstdint>
#include <string>

// Receives the answers of a translation client, on the loop the client was given. Each answer
// carries the context of its own request: the text it translated, its kind and its last flag.
class QvTranslateToolDelegate {
 public:
  virtual ~QvTranslateToolDelegate() = default;
  virtual void traText(const std::string& text, const std::string& originalText, int32_t type,
                       bool last) {
    (void)text, (void)originalText, (void)type, (void)last;
  }
  // The request failed (no network, transport, service error); `reason` is for the log.
  virtual void traFailed(const std::string& reason, const std::string& originalText, int32_t type,
                         bool last) {
    (void)reason, (void)originalText, (void)type, (void)last;
  }
};
