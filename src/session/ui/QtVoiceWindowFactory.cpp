/*
 * Builds the Qt voice windows. Each call returns a new window that the caller owns, typed as the
 * platform-neutral view it implements.
 */
#include "session/ui/QtVoiceWindowFactory.h"

#include "session/ui/QvCorrectWindow.h"
#include "session/ui/QvWaveWindow.h"

std::unique_ptr<WaveWindowView> QtVoiceWindowFactory::makeWaveWindow() {
  return std::make_unique<QvWaveWindow>();
}

std::unique_ptr<CorrectWindowView> QtVoiceWindowFactory::makeCorrectWindow() {
  return std::make_unique<QvCorrectWindow>();
}
