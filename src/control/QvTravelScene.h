#pragma once

#include <string>

#include "control/QvScene.h"

// Train and flight tickets: where from, where to and when, from the spoken places and date.
class QvTravelScene : public QvScene {
 public:
  using QvScene::QvScene;
  void handleScene(const SceneSlots& sceneSlots) override;

  // What the sceneSlots say, before the local city fills what is missing.
  struct Trip {
    std::string startCity, startArea, startProvince, endCity, endProvince, date;
    bool operator==(const Trip&) const = default;
  };
  static Trip readTrip(const SceneSlots& sceneSlots);
  // The start city with the local city in place of "CURRENT_CITY" or of nothing; "市" removed
  // from both ends.
  static std::pair<std::string, std::string> places(const Trip& trip, const std::string& localCity);

 protected:
  virtual const char* entryLine() const = 0;
  using SearchUrl = std::string (*)(const std::string& from, const std::string& to,
                                    const std::string& date);
  virtual SearchUrl searchUrl() const = 0;

 private:
  static bool needsLocalCity(const Trip& trip);
};

class QvTrainScene final : public QvTravelScene {
 public:
  using QvTravelScene::QvTravelScene;

 protected:
  const char* entryLine() const override { return "+++进入火车票场景+++"; }
  SearchUrl searchUrl() const override;
};

class QvFlightScene final : public QvTravelScene {
 public:
  using QvTravelScene::QvTravelScene;

 protected:
  const char* entryLine() const override { return "+++进入机票场景"; }
  SearchUrl searchUrl() const override;
};
