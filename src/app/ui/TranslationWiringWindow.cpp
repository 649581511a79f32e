/*
 * Hides the Qt select-text widget behind a maker and a linker.
 */
#include "app/ui/TranslationWiring.h"
#include "translate/ui/SelectTextWindowWidget.h"

std::unique_ptr<SelectTextWindowView> makeSelectTextWindowWidget() {
  return std::make_unique<SelectTextWindowWidget>();
}

void connectSelectTextWindowWidget(SelectTextWindowView& view, SelectTextWindowControl& control) {
  // The view must come from makeSelectTextWindowWidget, since the cast is unchecked.
  static_cast<SelectTextWindowWidget&>(view).setControl(&control);
}
