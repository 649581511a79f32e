#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "control/QvScene.h"
#include "control/SemanticAnswer.h"
#include "core/ServiceEndpoints.h"
#include "platform/HttpClient.h"

// The semantic-understanding client: one recognised sentence in, the understood command handed
// to its scene; what is not understood becomes a web search for the sentence.
//
// What runs where: sendToAiui() returns at once; the public-address look-up, the request's
// answer, dealData() and the scenes run on the control queue of SceneServices. The client keeps
// itself alive through its pending request and is released once the answer is dispatched.
class QvAIUIUtils : public std::enable_shared_from_this<QvAIUIUtils> {
 public:
  struct Services {
    SceneServices scenes;
    ServiceEndpoint semantic;  // credentials "app_id", "api_key"
    // Shows our own main window ("打开秘书"); called on the control queue.
    std::function<void()> showMainWindow;
  };

  // The parts of a request that change every time.
  struct RequestParts {
    std::string authId;
    std::string clientIp;
    int64_t curTime = 0;  // Unix seconds
  };

  static void sendToAiui(const Services& services, const std::string& text);

  // The signed request for one sentence.
  static platform::HttpRequest buildRequest(const ServiceEndpoint& semantic,
                                            const std::string& text, const RequestParts& parts);
  // Dispatches an answer of the service to the scenes.
  static void dealData(const Services& services, const std::string& body);
  // The web search for a sentence nothing else could serve.
  static void toWeb(platform::Workspace& workspace, const std::string& text);
  static std::string createUUID();

  // No answer within this long: the sentence is given up (logged like a missing answer).
  static constexpr int64_t kTimeoutMs = 10000;
  static constexpr const char* kPath = "/v2/aiui";

  explicit QvAIUIUtils(Services services) : services_(std::move(services)) {}

 private:
  void request(const std::string& text, const std::string& clientIp);

  Services services_;
};
