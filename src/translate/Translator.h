#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "core/ServiceEndpoints.h"
#include "platform/HttpClient.h"
#include "platform/Loop.h"
#include "platform/SecureRandom.h"
#include "translate/QvTranslateToolDelegate.h"
#include "translate/TranslateAnswer.h"

// The request kinds callers pass as `type`.
constexpr int32_t kVoiceTranslation = 0;
constexpr int32_t kSelectTextTranslation = 1;

// What the translation clients share: one call per text, an answer or a failure per call, each
// with its own request's context. Voice-translation answers reach the delegate in the order the
// requests were made (a sentence must not overtake the one before it); other kinds as they come.
//
// What runs where: trans(), the completions and every delegate call on the main loop given in
// Services; the exchanges themselves on the HttpClient's thread. Destroying the client cancels
// what is in flight: no delegate call follows. The delegate must not destroy the client from
// inside one of its calls.
class Translator {
 public:
  struct Services {
    platform::HttpClient& http;
    platform::Loop& mainLoop;
    ServiceEndpoint endpoint;
    platform::SecureRandom* random = nullptr;  // the general API's salt
  };

  explicit Translator(Services services) : services_(std::move(services)) {}
  virtual ~Translator();
  Translator(const Translator&) = delete;
  Translator& operator=(const Translator&) = delete;

  virtual void trans(const std::string& text, int32_t type, bool last, const std::string& from,
                     const std::string& to) = 0;

  QvTranslateToolDelegate* _delegate() const { return delegate_; }
  void set_delegate(QvTranslateToolDelegate* delegate) { delegate_ = delegate; }

  // Requests that have not reached the delegate yet.
  std::size_t pendingCount() const { return pending_.size(); }

  static constexpr int64_t kTimeoutMs = 10000;

 protected:
  struct Context {
    std::string originalText;
    int32_t type = 0;
    bool last = false;
  };
  using Parser = std::function<TranslateAnswer(std::string_view body)>;

  // POSTs the form body to path on the endpoint and reads the answer with parse.
  void post(Context context, const std::string& path, std::string formBody, Parser parse);
  // Answers without a request (an empty text, no network), after the current call returns.
  void answerLater(Context context, TranslateAnswer answer);

  const Services& services() const { return services_; }

 private:
  struct Pending {
    Context context;
    std::optional<TranslateAnswer> answer;
    platform::HttpRequestHandle handle;
  };

  uint64_t add(Context context);
  void settle(uint64_t id, TranslateAnswer answer);
  void deliverReady();

  Services services_;
  QvTranslateToolDelegate* delegate_ = nullptr;
  uint64_t nextId_ = 0;
  std::map<uint64_t, Pending> pending_;  // in request order
};
