/*
 * Collects launchable application entries from the .desktop files under a list of folders, and
 * looks one up by desktop id or by a spoken name. applicationDirs turns environment variables into
 * an ordered folder list, which the constructor stores. all() walks each folder recursively and
 * sorts its files. It derives an id from each relative path, keeps only the first file seen for an
 * id, reads it with a size cap and hands the text to parse. find and match each call all() again,
 * so every look-up rereads the disk.
 */
#include "platform/linux/DesktopEntryIndex.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace platform {
namespace {

namespace fs = std::filesystem;

// An entry is a few kilobytes; a huge file there is not one.
constexpr std::uintmax_t kMaxEntryBytes = 256 * 1024;
// Eight characters long; find() strips exactly that many from an id.
constexpr const char* kSuffix = ".desktop";

// Strips carriage returns too, because getline leaves the '\r' of CRLF files on each line; an
// all-blank text gives an empty string.
std::string trim(std::string_view text) {
  const auto begin = text.find_first_not_of(" \t\r");
  if (begin == std::string_view::npos) return {};
  const auto end = text.find_last_not_of(" \t\r");
  return std::string(text.substr(begin, end - begin + 1));
}

// Only A to Z change; any other byte, including each byte of a UTF-8 sequence, passes unchanged.
std::string lowerAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// Splits a list value at unescaped ";" and resolves the escapes of the format.
std::vector<std::string> splitList(std::string_view value) {
  std::vector<std::string> items;
  std::string current;
  for (std::size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    // "\s", "\n" and "\t" become their characters, and any other escaped character is kept as
    // itself, so "\;" stays inside an item; a lone backslash at the very end falls through and is
    // kept. Example: "Web;Browser\;x; ;" gives ["Web", "Browser;x"].
    if (c == '\\' && i + 1 < value.size()) {
      const char next = value[++i];
      current += next == 's' ? ' ' : next == 'n' ? '\n' : next == 't' ? '\t' : next;
    } else if (c == ';') {
      // Blank items, such as the one after a trailing ";", are dropped.
      if (!trim(current).empty()) items.push_back(trim(current));
      current.clear();
    } else {
      current += c;
    }
  }
  // The last item usually has no ";" after it.
  if (!trim(current).empty()) items.push_back(trim(current));
  return items;
}

// The program of an Exec line: its first word, unquoted, without folders.
std::string execProgram(std::string_view exec) {
  std::string word;
  std::size_t i = 0;
  while (i < exec.size() && exec[i] == ' ') ++i;
  // A quoted first word may hold spaces; a backslash takes the next character literally, and a
  // missing closing quote takes the rest of the line.
  if (i < exec.size() && exec[i] == '"') {
    for (++i; i < exec.size() && exec[i] != '"'; ++i) {
      if (exec[i] == '\\' && i + 1 < exec.size()) ++i;
      word += exec[i];
    }
  } else {
    for (; i < exec.size() && exec[i] != ' '; ++i) word += exec[i];
  }
  // Example: "/usr/bin/firefox %u" gives "firefox", and "\"/opt/My App/app\" %U" gives "app"; "env
  // FOO=1 app" gives "env".
  const auto slash = word.rfind('/');
  return slash == std::string::npos ? word : word.substr(slash + 1);
}

// "Name[de]" gives "Name", so every localized variant is collected with the plain key.
std::string baseKey(const std::string& key) {
  const auto bracket = key.find('[');
  return bracket == std::string::npos ? key : key.substr(0, bracket);
}

std::optional<std::string> readSmallFile(const fs::path& path) {
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  // The size is checked before anything is read, so a file larger than kMaxEntryBytes, or one
  // whose size cannot be queried, is skipped without being opened.
  if (ec || size > kMaxEntryBytes) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Applied to both the spoken name and each candidate, so both sides are compared in the same form.
std::string normalised(const std::string& name) {
  return lowerAscii(trim(name));
}

bool carries(const std::vector<std::string>& values, const std::string& wanted) {
  return std::any_of(values.begin(), values.end(),
                     [&](const std::string& v) { return normalised(v) == wanted; });
}

}  // namespace

DesktopEntryIndex::Environment DesktopEntryIndex::processEnvironment() {
  return [](const char* name) -> std::optional<std::string> {
    const char* value = std::getenv(name);  // NOLINT(concurrency-mt-unsafe): read-only use
    // An empty variable counts as unset, so an empty XDG_DATA_HOME falls back to HOME.
    if (!value || !*value) return std::nullopt;
    return std::string(value);
  };
}

// Example with only HOME=/home/u set: /home/u/.local/share/applications,
// /usr/local/share/applications, /usr/share/applications, the user and system flatpak exports with
// /applications appended, then the snap folder. With neither XDG_DATA_HOME nor HOME there is no
// user folder.
std::vector<std::string> DesktopEntryIndex::applicationDirs(const Environment& environment) {
  std::vector<std::string> dataDirs;
  const auto home = environment("HOME");
  if (auto dataHome = environment("XDG_DATA_HOME")) {
    dataDirs.push_back(*dataHome);
  } else if (home) {
    dataDirs.push_back(*home + "/.local/share");
  }
  const std::string systemDirs =
      environment("XDG_DATA_DIRS").value_or("/usr/local/share:/usr/share");
  std::stringstream split(systemDirs);
  for (std::string dir; std::getline(split, dir, ':');) {
    // Empty segments, as in "a::b", are skipped.
    if (!dir.empty()) dataDirs.push_back(dir);
  }
  // Sandboxed packages export their entries here; sessions do not always list these folders.
  if (home) dataDirs.push_back(*home + "/.local/share/flatpak/exports/share");
  dataDirs.push_back("/var/lib/flatpak/exports/share");
  std::vector<std::string> dirs;
  // Duplicates are matched by exact text and the first occurrence keeps its place; "/usr/share/"
  // and "/usr/share" count as different folders.
  std::set<std::string> seen;
  for (const auto& dir : dataDirs) {
    const std::string applications = dir + "/applications";
    if (seen.insert(applications).second) dirs.push_back(applications);
  }
  // Snap keeps its entries in a folder of its own, without an "applications" parent.
  if (seen.insert("/var/lib/snapd/desktop/applications").second) {
    dirs.push_back("/var/lib/snapd/desktop/applications");
  }
  return dirs;
}

std::optional<DesktopEntry> DesktopEntryIndex::parse(const std::string& text, std::string id,
                                                     std::string path) {
  // Everything apart from id and path starts empty and is filled only from keys of the main group.
  DesktopEntry entry{std::move(id), std::move(path), {}, {}, {}, {}, {}};
  bool inMainGroup = false;
  bool application = false;
  bool hidden = false;
  std::string exec;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    const std::string trimmed = trim(line);
    // Only whole-line comments are recognised; a '#' later in a line is part of the value.
    if (trimmed.empty() || trimmed.front() == '#') continue;
    if (trimmed.front() == '[') {
      // Any group header switches the group, so keys of action groups and other groups are
      // ignored.
      inMainGroup = trimmed == "[Desktop Entry]";
      continue;
    }
    const auto equals = trimmed.find('=');
    // Lines without '=' are ignored.
    if (!inMainGroup || equals == std::string::npos) continue;
    const std::string key = trim(std::string_view(trimmed).substr(0, equals));
    const std::string value = trim(std::string_view(trimmed).substr(equals + 1));
    const std::string base = baseKey(key);
    // Type, Hidden, Exec and StartupWMClass are compared on the full key, so their localized forms
    // are ignored. A repeated key overwrites the earlier value, while Name, GenericName and
    // Keywords append in file order.
    if (key == "Type") {
      application = value == "Application";
    } else if (key == "Hidden") {
      // Only the exact value "true" hides the entry.
      hidden = value == "true";
    } else if (key == "Exec") {
      exec = value;
    } else if (key == "StartupWMClass") {
      entry.startupWmClass = value;
    } else if (base == "Name") {
      entry.names.push_back(value);
    } else if (base == "GenericName") {
      entry.genericNames.push_back(value);
    } else if (base == "Keywords") {
      for (auto& word : splitList(value)) entry.keywords.push_back(std::move(word));
    }
  }
  // Hidden=true means the user deleted the entry; one without Exec cannot be started by us.
  if (!application || hidden || exec.empty()) return std::nullopt;
  entry.execName = execProgram(exec);
  return entry;
}

std::vector<DesktopEntry> DesktopEntryIndex::all() const {
  std::vector<DesktopEntry> entries;
  std::set<std::string> seen;
  for (const auto& dir : dirs_) {
    std::error_code ec;
    std::vector<fs::path> files;
    // A missing or unreadable folder sets ec, so the loop never runs. An error during iteration
    // stops that folder but keeps the files already found.
    fs::recursive_directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
      // is_regular_file follows symbolic links, so a linked entry counts.
      if (it->path().extension() == kSuffix && it->is_regular_file(ec)) files.push_back(it->path());
    }
    // Directory order is arbitrary: sorting makes a name that several entries carry always
    // start the same one.
    std::sort(files.begin(), files.end());
    for (const fs::path& path : files) {
      // replace_extension() with no argument drops ".desktop". Example: "<dir>/kde/x.desktop"
      // gives "kde/x", which becomes "kde-x".
      std::string id = fs::relative(path, dir, ec).replace_extension().string();
      std::replace(id.begin(), id.end(), '/', '-');
      // The first folder that has an id decides, even when its entry is hidden.
      if (!seen.insert(id).second) continue;
      const auto text = readSmallFile(path);
      if (!text) continue;
      if (auto entry = parse(*text, id, path.string())) entries.push_back(std::move(*entry));
    }
  }
  return entries;
}

std::optional<DesktopEntry> DesktopEntryIndex::find(const std::string& desktopId) const {
  std::string id = desktopId;
  // A bare ".desktop" is left as it is; "x.desktop" becomes "x".
  if (id.size() > 8 && id.ends_with(kSuffix)) id.resize(id.size() - 8);
  // Ids are unique within all(), so the first match is the only one.
  for (auto& entry : all()) {
    if (entry.id == id) return std::move(entry);
  }
  return std::nullopt;
}

std::optional<DesktopEntry> DesktopEntryIndex::match(const std::string& spokenName) const {
  const std::string wanted = normalised(spokenName);
  if (wanted.empty()) return std::nullopt;
  const auto entries = all();
  // The loop goes field by field: every entry's names are tried before any generic name. Example:
  // if entry A has GenericName "Files" and the later entry B has Name "Files", "files" returns B.
  for (auto member : {&DesktopEntry::names, &DesktopEntry::genericNames, &DesktopEntry::keywords}) {
    for (const auto& entry : entries) {
      if (carries(entry.*member, wanted)) return entry;
    }
  }
  return std::nullopt;
}

}  // namespace platform
