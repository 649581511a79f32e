#pragma once

#include <memory>
#include <optional>
#include <string>

#include "speech/offline/OfflineModel.h"
#include "speech/offline/OfflineRecognizer.h"

struct ps_decoder_s;

// The recogniser on CMU PocketSphinx, in this process.
class PocketSphinxRecognizer final : public OfflineRecognizer {
 public:
  // None, and the reason in `problem`, when PocketSphinx cannot read the model. PocketSphinx
  // ends the process on some damaged files: check the model with ModelCheckProcess first.
  static std::unique_ptr<PocketSphinxRecognizer> create(const OfflineModel& model,
                                                        std::string* problem);
  ~PocketSphinxRecognizer() override;
  PocketSphinxRecognizer(const PocketSphinxRecognizer&) = delete;
  PocketSphinxRecognizer& operator=(const PocketSphinxRecognizer&) = delete;

  bool startUtterance() override;
  void process(const int16_t* samples, std::size_t count) override;
  std::string hypothesis() override;
  std::string finish() override;

 private:
  explicit PocketSphinxRecognizer(ps_decoder_s* decoder) : decoder_(decoder) {}

  ps_decoder_s* decoder_;
  bool inUtterance_ = false;
};

// Loads the model for the engine: the plain file check, the package's digests, the check in a
// separate process, then the recogniser in this one.
class PocketSphinxLoader final : public OfflineRecognizerLoader {
 public:
  // `checker`: the model-check program; empty skips that step. `checksumList`: the md5sums list
  // of the package that installed the model, where the model folder appears as `listPrefix`;
  // empty skips that step.
  PocketSphinxLoader(OfflineModel model, std::string checker, std::string checksumList = {},
                     std::string listPrefix = {})
      : model_(std::move(model)),
        checker_(std::move(checker)),
        checksumList_(std::move(checksumList)),
        listPrefix_(std::move(listPrefix)) {}
  Loaded load() override;

 private:
  std::optional<std::string> checksumProblem() const;

  OfflineModel model_;
  std::string checker_;
  std::string checksumList_;
  std::string listPrefix_;
};
