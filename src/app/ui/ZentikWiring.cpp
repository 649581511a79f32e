/*
 * Wires the AI application's pieces into the ports the controller's factory asks for. The download
 * port holds the download window and the installer and only answers offerDownload; the tool port
 * forwards the link calls and ignores offerDownload. makeTool hands the link the installer of the
 * last download port made, so makeDownloadWindow must come first, and that port must outlive the
 * tool's link.
 */
#include "app/ui/ZentikWiring.h"

#include "ai/DownloadFolder.h"
#include "ai/QvWebSocketZentikSocket.h"
#include "ai/ZentikInstaller.h"
#include "ai/ZentikLink.h"
#include "ai/ui/ZentikDownloadWindow.h"
#include "platform/linux/LoopbackProbe.h"

namespace {

class DownloadPort final : public ZentikPort {
 public:
  // window_ is declared before installer_, so it is built first and can be given to the installer.
  DownloadPort(ZentikInstaller::Services services, std::function<QWidget*()> mainWindow)
      : window_(std::move(mainWindow)), installer_(std::move(services), window_) {}
  ZentikInstaller& installer() { return installer_; }

  // The link calls do nothing on this port; it only offers the download.
  void openAIWindow() override {}
  void sendContentToAIAPP(const std::string&) override {}
  void sendHeartBeatToAIAPP() override {}
  void sendExitToAIAPP() override {}
  void offerDownload(const std::optional<std::string>& version) override {
    installer_.offerDownload(version);
  }

 private:
  ZentikDownloadWindow window_;
  ZentikInstaller installer_;
};

class ToolPort final : public ZentikPort {
 public:
  explicit ToolPort(ZentikLink::Services services) : link_(std::move(services)) {}

  void openAIWindow() override { link_.openAIWindow(); }
  void sendContentToAIAPP(const std::string& text) override { link_.sendContentToAIAPP(text); }
  void sendHeartBeatToAIAPP() override { link_.sendHeartBeatToAIAPP(); }
  void sendExitToAIAPP() override { link_.sendExitToAIAPP(); }
  // The tool port never offers a download itself.
  void offerDownload(const std::optional<std::string>&) override {}
  void destroy() override { link_.destroy(); }

 private:
  ZentikLink link_;
};

}  // namespace

ZentikWiring::ZentikWiring(Services services)
    : services_(std::move(services)), handOver_(services_.mainLoop, services_.center) {
  // Socket callbacks are set to the main loop whatever the caller passed.
  services_.sockets.callbackQueue = &services_.mainLoop;
}

ZentikWiring::~ZentikWiring() = default;

std::unique_ptr<ZentikPort> ZentikWiring::makeDownloadWindow() {
  // The download folder is looked up from the process each time the installer asks, not fixed
  // here.
  ZentikInstaller::Services installer{services_.mainLoop,
                                      services_.queues,
                                      services_.center,
                                      services_.http,
                                      services_.workspace,
                                      services_.endpoints.get(ServiceEndpoints::kSoftwareSite),
                                      [] { return DownloadFolder::fromProcess(); },
                                      services_.selectAIPage};
  auto port = std::make_unique<DownloadPort>(std::move(installer), services_.mainWindow);
  // Only a raw pointer is kept; the returned port owns the installer, and a later call replaces
  // the pointer.
  installer_ = &port->installer();
  return port;
}

std::unique_ptr<ZentikPort> ZentikWiring::makeTool() {
  // The socket address comes from the AI endpoint's url with an empty argument.
  const std::string url = services_.endpoints.get(ServiceEndpoints::kAILink).url("");
  ZentikLink::Services link{
      services_.mainLoop,
      services_.center,
      services_.config,
      services_.workspace,
      QvWebSocketZentikSocket::factory(url, services_.sockets,
                                       [](const std::string& host, uint16_t port) {
                                         // The socket factory gets a probe that asks whether the
                                         // loopback refuses the given host and port.
                                         return platform::loopbackRefuses({host, port, false});
                                       }),
      installer_,
      services_.hasAIDevice,
      {}};
  return std::make_unique<ToolPort>(std::move(link));
}
