/*
 * Turns a spoken application name into an action: a fixed set of names opens a web page, a table
 * maps other well-known names to candidate desktop ids, and any remaining name is looked up among
 * the installed entries. targetFor() only decides and touches nothing, so it can be checked on its
 * own. handleScene() takes the decided Target and tries the desktop, falling back to a web search
 * only for names outside the table. A table name that cannot be started is logged as not
 * installed, with no web fallback.
 */
#include "control/QvApplicationScene.h"

#include <map>

#include "control/SceneUrls.h"
#include "core/QvUtils.h"

namespace {

// The applications the semantic service names, as desktop ids of their Linux packages (native,
// flatpak, snap) or of the program that does the same job on a Linux desktop.
const std::map<std::string, std::vector<std::string>>& applicationTable() {
  // Built once on first use; after that every call returns the same map. The shared candidate
  // lists are copied into each key that uses them.
  static const std::map<std::string, std::vector<std::string>> table = [] {
    const std::vector<std::string> qq = {"com.qq.QQ", "qq", "linuxqq"};
    const std::vector<std::string> wps = {"wps-office-prometheus", "wps-office2019-kprometheus",
                                          "com.wps.Office", "wps-office-wps"};
    const std::vector<std::string> excel = {"org.libreoffice.LibreOffice.calc",
                                            "libreoffice-calc",
                                            "wps-office-et",
                                            "wps-office2019-etmain",
                                            "onlyoffice-desktopeditors",
                                            "org.onlyoffice.desktopeditors"};
    const std::vector<std::string> word = {"org.libreoffice.LibreOffice.writer",
                                           "libreoffice-writer",
                                           "wps-office-wps",
                                           "wps-office2019-wpsmain",
                                           "onlyoffice-desktopeditors",
                                           "org.onlyoffice.desktopeditors"};
    // Keys are matched exactly and case-sensitively, so each spelling the service may send ("wps"
    // and "WPS") needs its own row. Candidates are tried in order, so a name listed under two keys
    // starts whichever of them is installed first.
    return std::map<std::string, std::vector<std::string>>{
        {"钉钉", {"com.alibabainc.dingtalk", "dingtalk", "com.dingtalk.DingTalk"}},
        {"微信", {"com.tencent.WeChat", "wechat", "com.tencent.wechat", "wechat-uos"}},
        {"qq音乐", {"qqmusic", "com.qq.QQMusic"}},
        {"网易云音乐",
         {"netease-cloud-music", "com.netease.CloudMusic", "netease-cloud-music-gtk"}},
        {"wps", wps},
        {"WPS", wps},
        {"excel", excel},
        {"EXCEL", excel},
        {"word", word},
        {"WORD", word},
        {"计算器",
         {"org.gnome.Calculator", "gnome-calculator", "org.kde.kalk", "org.kde.kcalc", "kcalc",
          "mate-calc", "galculator", "qalculate-gtk", "io.github.Qalculate"}},
        {"便签",
         {"com.vixalien.sticky", "xpad", "org.kde.knotes", "knotes", "indicator-stickynotes",
          "org.gnome.Gnote", "gnote"}},
        {"腾讯QQ", qq},
        {"QQ", qq},
        {"qq", qq},
    };
  }();
  return table;
}

}  // namespace

// The checks run in order: no name or a mail name does nothing, fixed names give a page, then the
// table, then the by-name fallback. For example, "QQ" finds its table row and yields an
// application Target with the three ids of that row.
QvApplicationScene::Target QvApplicationScene::targetFor(const std::string& app) {
  if (app.empty() || app == "阿里邮箱" || app == "邮件") return {};
  if (app == "日历") return {Target::page, SceneUrls::calendarSearch(), {}};
  if (app == "百度" || app == "baidu" || app == "Baidu") {
    return {Target::page, SceneUrls::baiduHome(), {}};
  }
  const auto& table = applicationTable();
  if (const auto it = table.find(app); it != table.end()) {
    return {Target::application, {}, it->second};
  }
  return {Target::byName, SceneUrls::generalSearch(app), {}};
}

void QvApplicationScene::handleScene(const SceneSlots& sceneSlots) {
  QvUtils::M_LOG("+++进入应用场景");
  // Reads the normalised value of the last slot named application, app or hotkey, so a hotkey
  // command is handled like an application name.
  const std::string app = lastValue(sceneSlots, {"application", "app", "hotkey"}, true);
  logResult(app);
  QvUtils::M_LOG(app);
  const Target target = targetFor(app);
  platform::Workspace& workspace = services().workspace;
  switch (target.kind) {
    case Target::nothing:
      return;
    case Target::page:
      openUrl(target.url);
      return;
    case Target::application:
      // Installed under another name than the usual packages: its entry may still carry it.
      if (!workspace.openApplication(target.desktopIds) && !workspace.openApplicationNamed(app)) {
        QvUtils::sendLog(0, QvUtils::getSystemTime(), "没有安装应用：" + app);
      }
      return;
    case Target::byName:
      // A name outside the table becomes a general web search only when no installed entry matches
      // it.
      if (!workspace.openApplicationNamed(app)) openUrl(target.url);
      return;
  }
}
