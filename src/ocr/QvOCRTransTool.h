#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "core/ServiceEndpoints.h"
#include "ocr/OcrRecognizer.h"
#include "platform/HttpClient.h"
#include "platform/LifetimeToken.h"
#include "platform/Loop.h"

// Recognition by the maker's OCR service: the PNG as Base64 in a form body, signed with the
// program's identity the way the translation relay is.
//
// What runs where: trans() and the delegate call on the main loop; the exchange on the
// HttpClient's thread; reading the answer and building the lines on the work queue, so a large
// answer never holds up the main loop. Destroying the tool cancels what is in flight and no
// delegate call follows. The work queue must outlive the tool.
class QvOCRTransTool final : public OcrRecognizer {
 public:
  struct Services {
    platform::HttpClient& http;
    platform::Loop& mainLoop;
    platform::Loop& workQueue;
    ServiceEndpoint endpoint;  // credential "sign_key", else the shared key
  };

  explicit QvOCRTransTool(Services services);
  ~QvOCRTransTool() override;
  QvOCRTransTool(const QvOCRTransTool&) = delete;
  QvOCRTransTool& operator=(const QvOCRTransTool&) = delete;

  void trans(uint64_t tag, const std::string& image) override;
  bool isOffline() const override { return false; }
  int64_t timeoutMs() const override { return kTimeoutMs; }

  // "image=...&sign=...&version=2", both values percent-encoded: Base64's "+" and "/" must
  // reach the service as they were.
  static std::string requestBody(const std::string& image, const std::string& sign);
  // What the service checks: Base64 of the scrambled identity.
  static std::string sign(const std::string& key);

  static constexpr const char* kPath = "/baidu/baiduOcr";
  static constexpr const char* kDefaultSignKey = "tdxquwd_xvdx_1587_3_55_94_68";
  static constexpr int64_t kTimeoutMs = 10000;

 private:
  void deliverLater(uint64_t tag, OcrResult result);
  void deliver(uint64_t tag, OcrResult result);

  Services services_;
  std::map<uint64_t, platform::HttpRequestHandle> inFlight_;
  platform::LifetimeToken alive_;
};
