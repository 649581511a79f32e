#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The voice session's side of a dictation client. All operations are optional. result,
// reviserText and isLast run on the client's result queue; asrError on the thread that called
// writeData.
class QvAsrToolDelegate {
 public:
  virtual ~QvAsrToolDelegate() = default;
  // A settled piece of text; form is the spoken language's translation source, to the
  // translation target (none unless translating).
  virtual void result(const std::string& /*text*/, int64_t /*type*/, bool /*last*/,
                      const std::string& /*form*/, const std::optional<std::string>& /*to*/) {}
  // The text to show while the utterance is open; it may still change.
  virtual void reviserText(const std::string& /*text*/, int64_t /*type*/) {}
  virtual void isLast() {}
  virtual void asrError(const std::string& /*message*/) {}
};
