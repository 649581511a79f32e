// The program: start the platform application loop and hand over to the controller.
#include <unistd.h>

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "app/AppDelegate.h"
#include "app/HidDeviceManagerLink.h"
#include "app/InstanceCommand.h"
#include "app/KeyListener.h"
#include "app/ToolsMenu.h"
#include "app/ui/AccountWiring.h"
#include "app/ui/CaptureWiring.h"
#include "app/ui/MainWindow.h"
#include "app/ui/OcrWiring.h"
#include "app/ui/Pages.h"
#include "app/ui/QtCollaboratorFactory.h"
#include "app/ui/TranslationWiring.h"
#include "app/ui/ZentikWiring.h"
#include "control/VoiceControl.h"
#include "core/CoreServices.h"
#include "core/QvConfig.h"
#include "core/QvUtils.h"
#include "core/ServiceEndpoints.h"
#include "device/OldDevice.h"
#include "platform/linux/CurlHttpClient.h"
#include "platform/linux/DisplayCheck.h"
#include "platform/linux/LinuxHidBackend.h"
#include "platform/linux/LinuxNetworkInfo.h"
#include "platform/linux/LinuxStreamConnector.h"
#include "platform/linux/OpenSslRandom.h"
#include "platform/linux/PulseAudioInput.h"
#include "platform/linux/PulseSourceProbe.h"
#include "platform/linux/SocketHidBackend.h"
#include "platform/linux/XInputKeyWatcher.h"
#include "platform/linux/XTestKeyboard.h"
#include "platform/linux/XdgWorkspace.h"
#include "platform/qt/QtInstanceChannel.h"
#include "platform/qt/QtLoop.h"
#include "platform/qt/QtPasteboard.h"
#include "platform/std/StdLoop.h"
#include "session/DeviceVoiceSession.h"
#include "session/ui/QtVoiceWindowFactory.h"
#include "speech/QvWebSocketAsrSocket.h"
#include "speech/offline/DictationEngineChoice.h"
#include "speech/offline/ModelCheckProcess.h"
#include "speech/offline/ModelChecksums.h"
#include "speech/offline/OfflineAsrSocket.h"
#include "speech/offline/PocketSphinxRecognizer.h"

namespace {

// The HID backend the environment asks for: the simulator's socket when TESSALY_DEVSIM names one,
// else udev and hidapi.
std::unique_ptr<platform::HidBackend> makeHidBackend(platform::Loop& mainLoop) {
  const char* socket = std::getenv("TESSALY_DEVSIM");
  if (socket && *socket) {
    QvUtils::M_LOG(std::string("device simulator at ") + socket);
    return std::make_unique<platform::SocketHidBackend>(mainLoop, socket);
  }
  return std::make_unique<platform::LinuxHidBackend>(mainLoop);
}

// A wrong argument is refused before anything starts. Returns the exit status when the start
// ends here.
std::optional<int> answerCommandLine(const CommandLine& line) {
  if (!line.error.empty()) {
    std::fprintf(stderr, "tessaly: %s\n", line.error.c_str());
    return 2;
  }
  if (line.help) {
    std::fputs(usageText().c_str(), stdout);
    return 0;
  }
  if (line.version) {
    std::printf("tessaly %s\n", TESSALY_VERSION);
    return 0;
  }
  return std::nullopt;
}

// Another instance may already run in this session: then hand it the verb and end. Returns the
// exit status when this start ends here; nothing when it goes on as the instance.
std::optional<int> handOverToRunningInstance(platform::QtInstanceChannel& channel,
                                             InstanceVerb verb) {
  switch (channel.claim()) {
    case platform::QtInstanceChannel::Role::Instance:
      if (verb != InstanceVerb::Quit) return std::nullopt;
      std::fprintf(stderr, "tessaly: not running, nothing to quit.\n");
      return 0;
    case platform::QtInstanceChannel::Role::LaterStart: {
      std::string message;
      const int status =
          handOverStatus(channel.request(instanceRequestLine(verb), 10000), &message);
      if (!message.empty()) std::fprintf(stderr, "%s\n", message.c_str());
      return status;
    }
    case platform::QtInstanceChannel::Role::Unavailable:
      break;
  }
  // Better a program that runs than none: say why later starts cannot reach this one.
  std::fprintf(stderr, "tessaly: cannot make sure that only one instance runs: %s\n",
               channel.problem().c_str());
  return verb == InstanceVerb::Quit ? std::optional<int>(1) : std::nullopt;
}

// The instance answers later starts on the main loop.
void serveLaterStarts(platform::QtInstanceChannel& channel, InstanceRequestHandler& handler) {
  const bool listening =
      channel.listen([&handler](const std::string& line) { return handler.answer(line); },
                     [](const std::string& line) { QvUtils::M_LOG(line); });
  if (!listening)
    QvUtils::M_LOG("instance channel: later starts cannot reach this program: " +
                   channel.problem());
}

// The voice session's view of the keyboard-hotkey device.
class OldDeviceVoiceOwner final : public VoiceSessionOwner {
 public:
  explicit OldDeviceVoiceOwner(OldDevice& device) : device_(device) {}
  Options voiceOptions() const override {
    return {device_.usePunctunation, device_.useLineFeed, device_.waveMode};
  }
  void stop() override { device_.stop(); }

 private:
  OldDevice& device_;
};

// The key monitors drive the controller's voice-key entry points.
KeyListener::Actions keyActions(AppDelegate*& controller, capture::ScreenShotManager& capture) {
  KeyListener::Actions actions;
  actions.startCapture = [&capture] { capture.startCapture(); };
  actions.endCapture = [&capture] { capture.endCapture(std::nullopt); };
  actions.back = [&capture] { capture.back(); };
  actions.asrDown = [&controller] { controller->asrDown(); };
  actions.asrUp = [&controller] { controller->asrUp(); };
  actions.traDown = [&controller] { controller->traDown(); };
  actions.traUp = [&controller] { controller->traUp(); };
  return actions;
}

}  // namespace

int main(int argc, char** argv) {
  const CommandLine commandLine = parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  if (const std::optional<int> status = answerCommandLine(commandLine)) return *status;
  platform::DisplayCheck display;
  if (!display.reachable()) {
    std::fprintf(stderr,
                 "tessaly: cannot open the display (DISPLAY=%s); start it from a desktop session "
                 "or under xvfb-run.\n",
                 std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "");
    return 1;
  }
  QApplication app(argc, argv);
  display.release();  // Qt's own connection keeps the server from resetting now
  QApplication::setApplicationName("Tessaly");
  // Without a tray (GNOME without an extension) a closed window must not end the program either:
  // the keys keep working, and starting it again shows the window.
  QApplication::setQuitOnLastWindowClosed(false);
  platform::QtInstanceChannel instance(
      instanceDirectory(std::getenv("XDG_RUNTIME_DIR"), ::getuid()));
  if (const std::optional<int> status = handOverToRunningInstance(instance, commandLine.verb)) {
    return *status;
  }

  platform::QtLoop mainLoop;
  // The one HTTP client of the program (one libcurl thread), for every service that needs it.
  platform::CurlHttpClient http;
  core::NotificationCenter center;
  platform::LinuxNetworkInfo network;
  core::CoreServices::install({&platform::SystemClock::instance(), &mainLoop, &center, &network});
  QvConfig& config = QvConfig::getInstance();
  platform::XdgWorkspace workspace;
  ToolsMenu tools(center, &workspace, TESSALY_WEBSITE_URL);

  // Dictation in process unless the services file configures the service.
  const DictationEngine dictation = DictationEngineChoice::fromProcessEnvironment();
  const std::string dictationName = DictationEngineChoice::describe(dictation);
  AppDelegate* controller = nullptr;
  const PageContext pages{tools, dictationName, [&controller] {
                            if (controller) controller->navCheckAIdevice();
                          }};
  MainWindow shell(
      [&pages](PageType type, QWidget* parent) { return makePage(type, parent, pages); },
      {[&](const std::string& title) { controller->ItemClick(title); },
       [&] { controller->toQuorvel(); }, [&] { controller->exitQuorvel(); },
       [&] { controller->applicationShouldHandleReopen(false); }});
  QtCollaboratorFactory factory(center, [&shell] { return shell.window(); });
  // The voice session's services: dictation over WebSocket, typing through XTest, the voice
  // windows and the computer microphone.
  std::string servicesProblem;
  const ServiceEndpoints endpoints = ServiceEndpoints::fromEnvironment(&servicesProblem);
  if (!servicesProblem.empty()) QvUtils::M_LOG("服务配置无法使用: " + servicesProblem);
  platform::XTestKeyboard keyboard;
  platform::LinuxStreamConnector connector;
  platform::OpenSslRandom random;
  platform::StdQueueFactory backgroundQueues;
  QvWebSocketAsrSocketFactory cloudSockets{
      QvWebSocket::Services{connector, random, &mainLoop, &backgroundQueues}, mainLoop};
  // The offline engine loads its model on its own queue when the first utterance opens.
  OfflineDictationEngine offlineEngine(
      backgroundQueues, mainLoop,
      std::make_unique<PocketSphinxLoader>(
          OfflineModel::inFolder(OfflineModel::kDebianFolder), ModelCheckProcess::findChecker(),
          ModelChecksums::kDebianList, ModelChecksums::kDebianPrefix));
  OfflineAsrSocketFactory offlineSockets(offlineEngine, mainLoop);
  AsrSocketFactory& asrSockets = dictation == DictationEngine::cloud
                                     ? static_cast<AsrSocketFactory&>(cloudSockets)
                                     : offlineSockets;
  QvUtils::M_LOG("dictation: " + dictationName);
  // The AI application's link, its installer download and the AI key's hand-over.
  ZentikWiring zentik({mainLoop, backgroundQueues, center, config, workspace, http,
                       QvWebSocket::Services{connector, random, &mainLoop, &backgroundQueues},
                       endpoints, [&shell] { return shell.window(); },
                       [&controller] {
                         if (controller) controller->ItemClick("Zentik");
                       },
                       [&controller] {
                         return controller && controller->deviceMgr() &&
                                controller->deviceMgr()->hasAIDevice();
                       }});
  factory.zentikDownloadMaker = [&zentik] { return zentik.makeDownloadWindow(); };
  factory.zentikToolMaker = [&zentik] { return zentik.makeTool(); };
  QtVoiceWindowFactory voiceWindows;
  platform::PulseAudioInputFactory microphone;
  platform::QtPasteboard pasteboard;
  CaptureWiring capture(mainLoop, center, config, pasteboard);
  TranslationWiring translation(
      {mainLoop, backgroundQueues, config, endpoints, http, &random, keyboard, pasteboard});

  // Voice control: the control function's utterances go to the semantic service.
  VoiceControl voiceControl(
      {http, backgroundQueues, workspace, endpoints,
       [&] { mainLoop.post([&] { controller->applicationShouldHandleReopen(false); }); }});

  // The device link: HID discovery starts when the controller's initData asks for the manager.
  platform::PulseSourceProbe microphoneCheck(backgroundQueues);
  factory.deviceManagerMaker = [&] {
    DeviceEnvironment env;
    env.mainLoop = &mainLoop;
    env.queues = &backgroundQueues;
    env.config = &config;
    env.workspace = &workspace;
    env.capture = &capture.starter();
    env.http = &http;
    env.firmwareService = endpoints.get(ServiceEndpoints::kFirmware);
    DeviceVoiceSession::Services voice{mainLoop,
                                       backgroundQueues,
                                       config,
                                       asrSockets,
                                       endpoints.get(ServiceEndpoints::kDictation),
                                       keyboard,
                                       &voiceWindows,
                                       &microphone,
                                       &pasteboard};
    voice.aiHandOver = &zentik.voiceHandOver();
    translation.serve(voice);
    voice.controlHandOver = &voiceControl.handOver();
    env.makeVoiceHooks = [voice](QvHidDevice& device) -> std::unique_ptr<VoiceSessionHooks> {
      return std::make_unique<DeviceVoiceSession>(device, voice);
    };
    auto link = std::make_unique<HidDeviceManagerLink>(makeHidBackend(mainLoop), env);
    auto hotkeyDevice = std::make_unique<OldDevice>(
        env,
        [voice](OldDevice& device) -> std::unique_ptr<VoiceSessionHooks> {
          return std::make_unique<DeviceVoiceSession>(std::make_unique<OldDeviceVoiceOwner>(device),
                                                      voice);
        },
        &link->manager());
    hotkeyDevice->setMicrophoneCheck(&microphoneCheck);
    link->manager().setHotkeyDevice(std::move(hotkeyDevice));
    translation.attach(link->manager());
    return link;
  };
  // The desktop's keys for the keyboard-hotkey devices, through a connection of their own.
  platform::XInputKeyWatcher keyWatcher(mainLoop);
  factory.keyMonitorMaker = [&]() -> std::unique_ptr<KeyMonitorPort> {
    return std::make_unique<KeyListener>(keyWatcher, config,
                                         keyActions(controller, capture.manager()),
                                         KeyListener::Session::fromEnvironment());
  };
  AccountWiring account({mainLoop, backgroundQueues, workspace, config, endpoints,
                         [&shell] { return shell.window(); }, [&] { controller->appExit(); },
                         TESSALY_VERSION, TESSALY_WEBSITE_URL});
  factory.versionUpdateMaker = [&account] { return account.makeVersionUpdateWindow(); };
  factory.permissionsMaker = [&account] { return account.makePermissionsWindow(); };
  // Text recognition of captures: Tesseract unless the services file names an OCR service.
  OcrWiring ocr(mainLoop, backgroundQueues, pasteboard, endpoints, http);
  factory.ocrWindowMaker = [&ocr] { return ocr.makeWindow(); };
  AppDelegate delegate(mainLoop, center, config, shell, factory);
  controller = &delegate;

  delegate.applicationDidFinishLaunching();
  account.installAccount(shell.window(), center);
  ocr.listenForTestImages(center);
  InstanceRequestHandler laterStarts(
      mainLoop,
      {[&delegate] { delegate.applicationShouldHandleReopen(false); },
       [&delegate] { delegate.exitQuorvel(); }, [&capture] { capture.manager().startCapture(); }});
  serveLaterStarts(instance, laterStarts);
  if (commandLine.verb == InstanceVerb::Capture)
    mainLoop.post([&capture] { capture.manager().startCapture(); });
  QObject::connect(&app, &QCoreApplication::aboutToQuit,
                   [&delegate] { delegate.applicationWillTerminate(); });
  const int status = QApplication::exec();
  core::CoreServices::install({nullptr, nullptr, nullptr, nullptr});
  return status;
}
