#pragma once

#include <memory>

#include "core/QvConfig.h"
#include "core/ServiceEndpoints.h"
#include "platform/HttpClient.h"
#include "platform/Keyboard.h"
#include "platform/Loop.h"
#include "platform/Pasteboard.h"
#include "platform/SecureRandom.h"
#include "session/DeviceVoiceSession.h"
#include "translate/Translator.h"

class QvHidDeviceManager;
class SelectTextWindowView;
class SelectTextWindowControl;

// The program's translation: the client the user's engine choice names, voice translation in
// every device's voice session, and select-text translation from the desktop's selection into
// the one select-text window. Made once in main, before the device manager, and outliving it.
class TranslationWiring {
 public:
  struct Services {
    platform::Loop& mainLoop;
    platform::QueueFactory& queues;
    QvConfig& config;
    const ServiceEndpoints& endpoints;
    platform::HttpClient& http;
    platform::SecureRandom* random;
    platform::Keyboard& keyboard;
    platform::Pasteboard& pasteboard;
  };

  explicit TranslationWiring(Services services);
  ~TranslationWiring();
  TranslationWiring(const TranslationWiring&) = delete;
  TranslationWiring& operator=(const TranslationWiring&) = delete;

  // Voice translation and the select-text key for the voice sessions made with voice.
  void serve(DeviceVoiceSession::Services& voice);
  // The manager forwards select-text results of every device to the window.
  void attach(QvHidDeviceManager& manager);

  std::unique_ptr<Translator> makeTranslator() const;
  void startSelectText();

 private:
  struct Parts;
  Services services_;
  std::unique_ptr<Parts> parts_;
};

// The select-text window's Qt view (TranslationWiringWindow.cpp, which keeps Qt out of this
// file's users).
std::unique_ptr<SelectTextWindowView> makeSelectTextWindowWidget();
void connectSelectTextWindowWidget(SelectTextWindowView& view, SelectTextWindowControl& control);
