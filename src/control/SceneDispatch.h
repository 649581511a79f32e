#pragma once

#include <memory>
#include <string>

#include "control/QvScene.h"

// The scene that serves a semantic service (and, for the maker's combined skill, the intent).
// None for a service no scene serves, or for an intent of the combined skill that does nothing.
struct SceneChoice {
  enum Kind { none, unknownService, scene } kind = none;
  std::string consoleLine;
  std::unique_ptr<QvScene> (*make)(const SceneServices&) = nullptr;
};

SceneChoice chooseScene(const std::string& service, const std::string& semanticIntent);
