/*
 * Assembles select-text translation: a save queue, a desktop key watcher, the select-text window's
 * view and control, a selection reader, and the flow that ties them together. The flow reads the
 * selection, translates it with a client chosen from the engine setting, and hands the result to
 * the one window, which the device manager also reaches through an adapter. Voice sessions get
 * translator and select-text callbacks that point back into this object, so it must outlive them.
 */
#include "app/ui/TranslationWiring.h"

#include <cstdlib>

#include "core/QvUtils.h"
#include "device/QvHidDeviceManager.h"
#include "platform/linux/XInputKeyWatcher.h"
#include "platform/linux/XSelectionReader.h"
#include "translate/SelectTextFlow.h"
#include "translate/TranslationEngineChoice.h"
#include "translate/window/SelectTextWindowControl.h"

namespace {

// TESSALY_COPY_WAIT_MS: how long an application may take to copy its selection (default 0.4 s),
// for slow applications and loaded test machines.
int64_t copyWaitMs() {
  const char* value = std::getenv("TESSALY_COPY_WAIT_MS");  // NOLINT(concurrency-mt-unsafe)
  const int64_t ms = value ? QvUtils::integerValue(value) : 0;
  // A missing value, or one at or below zero or above 60000, falls back to the flow's default;
  // 1500 is kept, 90000 is not.
  return ms > 0 && ms <= 60000 ? ms : SelectTextFlow::kCopyDelayMs;
}

// The manager's window is the one select-text window.
class ManagerWindow final : public SelectTextWindow {
 public:
  explicit ManagerWindow(SelectTextWindowControl& control) : control_(control) {}
  void setData(const std::string& originalData, const std::string& traData, int64_t type) override {
    // The interface's 64-bit type is narrowed to int for the control.
    control_.setData(originalData, traData, static_cast<int>(type));
  }

 private:
  SelectTextWindowControl& control_;
};

}  // namespace

// Members are built in declaration order: the writer queue, the desktop watcher and the view must
// exist before the window control that takes them. Destruction runs in reverse.
struct TranslationWiring::Parts {
  std::shared_ptr<platform::Loop> writer;
  platform::XInputKeyWatcher desktop;  // Escape and clicks elsewhere close the window
  std::unique_ptr<SelectTextWindowView> view;
  std::unique_ptr<SelectTextWindowControl> window;
  platform::XSelectionReader reader;
  std::unique_ptr<SelectTextFlow> flow;

  Parts(const Services& s)
      : writer(s.queues.makeSerialQueue("com.tessaly.hctrans.save")),
        desktop(s.mainLoop),
        view(makeSelectTextWindowWidget()),
        window(std::make_unique<SelectTextWindowControl>(s.mainLoop, *writer, s.pasteboard, *view,
                                                         SelectTextWindowControl::defaultWrite(),
                                                         &desktop)),
        reader(s.keyboard) {
    // The Qt view is linked to its control only once both exist.
    connectSelectTextWindowWidget(*view, *window);
  }
};

TranslationWiring::TranslationWiring(Services services)
    : services_(services), parts_(std::make_unique<Parts>(services_)) {
  // A raw pointer is enough: Parts owns the window, and the destructor resets the flow holding
  // this callback first.
  SelectTextWindowControl* window = parts_->window.get();
  parts_->flow = std::make_unique<SelectTextFlow>(
      services_.mainLoop, services_.config, parts_->reader, makeTranslator(),
      [window](const std::string& result, const std::string& original, int64_t kind) {
        window->setData(original, result, static_cast<int>(kind));
      },
      copyWaitMs());
}

TranslationWiring::~TranslationWiring() {
  // The flow goes first so that nothing still holds the window pointer its callback captured.
  parts_->flow.reset();
}

void TranslationWiring::serve(DeviceVoiceSession::Services& voice) {
  // Both lambdas capture this, so the voice services must not be used after this object is gone.
  voice.makeTranslator = [this] { return makeTranslator(); };
  voice.startSelectText = [this] { startSelectText(); };
}

void TranslationWiring::attach(QvHidDeviceManager& manager) {
  // The manager gets its own adapter; the window it forwards to stays owned by Parts.
  manager.setSelectTextWindow(std::make_unique<ManagerWindow>(*parts_->window));
}

std::unique_ptr<Translator> TranslationWiring::makeTranslator() const {
  // The choice is made on every call, so a changed engine setting applies to the next translator;
  // an unset setting is passed as an empty string.
  const TranslationEngine engine = TranslationEngineChoice::choose(
      services_.endpoints,
      services_.config.getConfig(TranslationEngineChoice::kSettingKey).value_or(""));
  return TranslationEngineChoice::make(engine, services_.endpoints, services_.http,
                                       services_.mainLoop, services_.random);
}

void TranslationWiring::startSelectText() {
  QvUtils::M_LOG("划词翻译");
  parts_->flow->startHC();
}
