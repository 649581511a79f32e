#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Writes the recogniser's hypotheses as the dictation service's result messages, so the client
// assembles them as it does the service's. Progressive utterances get the whole hypothesis as a
// replacement of one open segment each time it changes; the others get it once, with the final
// status.
class OfflineResultWriter {
 public:
  explicit OfflineResultWriter(bool progressive, std::string sid = "offline")
      : progressive_(progressive), sid_(std::move(sid)) {}

  // The message for a hypothesis while the utterance goes on; none when there is nothing new to
  // say.
  std::optional<std::string> partial(const std::string& hypothesis);
  // The messages that end the utterance with the final hypothesis.
  std::vector<std::string> final(const std::string& hypothesis);

  // A refusal in the service's form.
  static std::string error(int64_t code, const std::string& message, const std::string& sid);

 private:
  std::string message(int status, const std::string& text, const char* pgs);

  bool progressive_;
  std::string sid_;
  bool opened_ = false;  // the segment has been sent once ("apd"); later changes replace it
  std::string sent_;
  int64_t sn_ = 0;
};
