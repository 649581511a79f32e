#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "ProgramEnvironment.h"
#include "core/MD5Util.h"
#include "device/VoiceSessionHooks.h"

// Keeps every audio chunk a device controller hands to the dictation client. writeData may run
// on a loop thread while the test reads, hence the lock.
class SpeechCapture final : public VoiceSessionHooks, public DictationSink {
 public:
  DictationSink* dictation() override { return this; }
  void writeData(std::string base64) override {
    std::lock_guard lock(mutex_);
    chunks_.push_back(std::move(base64));
  }

  std::vector<std::string> chunks() const {
    std::lock_guard lock(mutex_);
    return chunks_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> chunks_;
};

// Decodes Base64 chunks into PCM; false when one is not valid Base64 or not `chunkSize` bytes.
inline bool joinChunks(const std::vector<std::string>& chunks, std::size_t chunkSize,
                       std::vector<uint8_t>& pcm, std::string& problem) {
  for (std::size_t i = 0; i < chunks.size(); ++i) {
    const auto bytes = MD5Util::base64Decode(chunks[i]);
    if (!bytes || bytes->size() != chunkSize) {
      problem = "chunk " + std::to_string(i) + " is " +
                (bytes ? std::to_string(bytes->size()) + " bytes" : "not Base64");
      return false;
    }
    pcm.insert(pcm.end(), bytes->begin(), bytes->end());
  }
  return true;
}

// The text the service emulator's recogniser hears in 16 kHz PCM (tools/services/tonecode-hear,
// with Debian's python3). The trailing newline of its answer is removed.
inline std::string hear(const std::vector<uint8_t>& pcm) {
  const std::string file = (std::filesystem::temp_directory_path() /
                            ("tessaly-speech-" + std::to_string(getpid()) + "-" +
                             std::to_string(reinterpret_cast<uintptr_t>(&pcm)) + ".pcm"))
                               .string();
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(pcm.data()), static_cast<std::streamsize>(pcm.size()));
  const std::string command = std::string("/usr/bin/python3 ") + TESSALY_SOURCE_DIR +
                              "/tools/services/tonecode-hear < " + file;
  const testsupport::CommandResult heard = testsupport::runCommand(command);
  std::string text = heard.output;
  if (heard.status != 0) text = "(tonecode-hear failed) " + text;
  std::filesystem::remove(file);
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}
