/*
 * Keeps the page's switch in step with the "type" setting, where "2" means voice control. setData
 * mirrors the stored value into the view. imageClick only turns the mode on: it saves the value,
 * updates the view and logs the change.
 */
#include "control/page/ControlPageModel.h"

#include "core/QvUtils.h"

void ControlPageModel::setData() {
  const auto type = config_.getConfig("type");
  view_.setModeOn(type && *type == "2");
}

void ControlPageModel::imageClick() {
  const auto type = config_.getConfig("type");
  // When the mode is already on, nothing is saved or logged.
  if (type && *type == "2") return;
  config_.setConfig("type", "2");
  view_.setModeOn(true);
  QvUtils::sendLog(1, QvUtils::getSystemTime(), "语音键切换到智能模式");
}

const std::vector<std::string>& ControlPageModel::sampleCommands() {
  // The list is built on the first call, and the returned reference stays valid for the rest of
  // the run.
  static const std::vector<std::string> commands = {
      "我想在京东上买手机",   "我想看新闻",         "我想在京东上买电脑",
      "今天星期几",           "查看科大讯飞的股票", "买一张从北京到上海的火车票",
      "上海的天气怎么样",     "红烧肉怎么做",       "我想在爱奇艺上看西游记",
      "我想听周杰伦的歌",     "我想在淘宝上买衣服", "今天的天气怎么样",
      "在百度上搜索诺贝尔奖", "打开百度",
  };
  return commands;
}
