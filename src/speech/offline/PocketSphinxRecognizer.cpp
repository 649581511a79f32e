// PocketSphinx's own headers are C and not warning-clean for us: they stay in this file.
#include "speech/offline/PocketSphinxRecognizer.h"

#include <pocketsphinx.h>

#include <fstream>

#include "core/QvUtils.h"
#include "speech/offline/ModelCheckProcess.h"
#include "speech/offline/ModelChecksums.h"

std::unique_ptr<PocketSphinxRecognizer> PocketSphinxRecognizer::create(const OfflineModel& model,
                                                                       std::string* problem) {
  // Its log goes nowhere: the model was checked, and failures are reported by us in one line.
  cmd_ln_t* config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", model.acousticModel.c_str(),
                                 "-lm", model.languageModel.c_str(), "-dict",
                                 model.dictionary.c_str(), "-logfn", "/dev/null", nullptr);
  if (!config) {
    if (problem) *problem = "PocketSphinx refused its configuration";
    return nullptr;
  }
  ps_decoder_t* decoder = ps_init(config);
  cmd_ln_free_r(config);  // the decoder keeps its own reference
  if (!decoder) {
    if (problem) *problem = "PocketSphinx cannot read the model in " + model.acousticModel;
    return nullptr;
  }
  return std::unique_ptr<PocketSphinxRecognizer>(new PocketSphinxRecognizer(decoder));
}

PocketSphinxRecognizer::~PocketSphinxRecognizer() {
  if (inUtterance_) ps_end_utt(decoder_);
  ps_free(decoder_);
}

bool PocketSphinxRecognizer::startUtterance() {
  if (inUtterance_) ps_end_utt(decoder_);
  inUtterance_ = ps_start_utt(decoder_) == 0;
  return inUtterance_;
}

void PocketSphinxRecognizer::process(const int16_t* samples, std::size_t count) {
  if (!inUtterance_ || count == 0) return;
  ps_process_raw(decoder_, samples, count, FALSE, FALSE);
}

std::string PocketSphinxRecognizer::hypothesis() {
  if (!inUtterance_) return {};
  const char* hyp = ps_get_hyp(decoder_, nullptr);
  return hyp ? hyp : "";
}

std::string PocketSphinxRecognizer::finish() {
  if (!inUtterance_) return {};
  inUtterance_ = false;
  if (ps_end_utt(decoder_) < 0) return {};
  const char* hyp = ps_get_hyp(decoder_, nullptr);
  return hyp ? hyp : "";
}

OfflineRecognizerLoader::Loaded PocketSphinxLoader::load() {
  Loaded out;
  if (auto missing = model_.missingPart()) {
    out.problem = *missing;
    return out;
  }
  if (auto damaged = checksumProblem()) {
    out.problem = *damaged;
    return out;
  }
  if (checker_.empty()) {
    // A broken installation; the model itself is most likely fine.
    QvUtils::M_LOG("tessaly-model-check not found: loading the offline model unchecked");
  } else if (auto problem = ModelCheckProcess::run(checker_, model_)) {
    out.problem = *problem;
    return out;
  }
  out.recognizer = PocketSphinxRecognizer::create(model_, &out.problem);
  return out;
}

std::optional<std::string> PocketSphinxLoader::checksumProblem() const {
  if (checksumList_.empty()) return std::nullopt;
  constexpr std::size_t kMaxListBytes = 1 << 20;
  std::ifstream in(checksumList_, std::ios::binary);
  std::string list(kMaxListBytes, '\0');
  in.read(list.data(), static_cast<std::streamsize>(list.size()));
  list.resize(static_cast<std::size_t>(in.gcount()));
  // Only the files this model reads: a damaged file it does not use is no reason to refuse it.
  std::vector<ModelChecksums::Entry> entries;
  for (auto& entry : ModelChecksums::parse(list, listPrefix_)) {
    const std::string path = model_.folder + "/" + entry.relative;
    if (path == model_.languageModel || path == model_.dictionary ||
        path.rfind(model_.acousticModel + "/", 0) == 0) {
      entries.push_back(std::move(entry));
    }
  }
  if (entries.empty()) {
    // Not installed by the package, or its list is gone: the other checks still run.
    QvUtils::M_LOG("no package digests for the offline model in " + checksumList_);
    return std::nullopt;
  }
  return ModelChecksums::verify(model_.folder, entries);
}
