// PocketSphinx's own headers are C and not warning-clean for us: they stay in this file.
#include "speech/offline/PocketSphinxRecognizer.h"

#include <pocketsphinx.h>

#include "core/QvUtils.h"
#include "speech/offline/ModelCheckProcess.h"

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
