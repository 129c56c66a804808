/*
 * Turns a command line into the runner's options and keeps the related global state: game file,
 * token list, game directory and pending restart. Runner_BuildCommandLine joins argv into one
 * line, ParseCommandLine splits it with ReadCommandLineToken, and each switch sets an option or
 * takes the tokens after it as values. Runner_PrepareRestart later writes a new line for another
 * pass. Runner_GameDirectory caches its answer, so it must be reset when the game file changes.
 * Runner_MoveAtFiles stands apart and unpacks '@' in file names into folders.
 */
#include "runner/CommandLine.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "script/Console.h"
#include "script/RuntimeError.h"

namespace {

constexpr size_t kTokenLimit = 4095;
constexpr size_t kTokenListLimit = 100;
// Counts a terminator too, so the restart line itself holds at most 4095 characters.
constexpr size_t kRestartLineLimit = 4096;
constexpr const char* kHashLine = "########################################";

RunnerOptions g_options;
std::string g_gameFile;
std::string g_commandLine;
std::vector<std::string> g_tokens;
std::string g_gameDirectory;
bool g_gameDirectoryCached = false;
bool g_restart = false;

// Text that is not a number gives 0, as does an empty value.
int32_t ReadInt(const std::string& text) { return static_cast<int32_t>(std::atoi(text.c_str())); }

}  // namespace

RunnerOptions& Runner_Options() { return g_options; }
std::string& Runner_GameFile() { return g_gameFile; }
std::string& Runner_CommandLine() { return g_commandLine; }

// Separators are all characters below '!', meaning space and control characters; the unsigned cast
// keeps UTF-8 bytes from counting as such. Quotes are dropped and only switch splitting off and
// on, so a"b c"d reads as the single token ab cd. Returns the position after the token.
const char* ReadCommandLineToken(const char* pos, std::string& token) {
  token.clear();
  while (*pos && static_cast<unsigned char>(*pos) < '!') ++pos;
  bool quoted = false;
  while (*pos && (quoted || static_cast<unsigned char>(*pos) >= '!')) {
    // Characters past the limit are dropped, but reading goes on to the token's real end, so the
    // rest is not taken for another token.
    if (*pos == '"') {
      quoted = !quoted;
    } else if (token.size() < kTokenLimit) {
      token.push_back(*pos);
    }
    ++pos;
  }
  // Every token read is recorded, values included. After 100 the list stops growing while parsing
  // continues.
  if (g_tokens.size() < kTokenListLimit) g_tokens.push_back(token);
  return pos;
}

void ParseCommandLine(const char* commandLine) {
  RunnerOptions& o = g_options;
  // Only the switches the table names as defaults reset; value options of the pass are
  // rebuilt with the options record itself.
  o = RunnerOptions{};
  // A null line still resets the options above but keeps the token list. The game file is not
  // reset in either case, so a line without -game leaves the earlier one in place.
  if (!commandLine) return;
  g_tokens.clear();
  std::string token, value;
  const char* pos = commandLine;
  // Takes the following token as a value without looking at it, so "-game -debug" names a file
  // called -debug. At the end of the line it gives empty text, which ReadInt turns into 0.
  auto next = [&]() -> std::string {
    pos = ReadCommandLineToken(pos, value);
    return value;
  };
  while (true) {
    while (*pos && static_cast<unsigned char>(*pos) < '!') ++pos;
    if (!*pos) break;
    pos = ReadCommandLineToken(pos, token);
    // A token that matches no switch below is ignored here, but scripts can still find it in the
    // token list.
    const std::string& t = token;
    if (t == "-debug") {
      // Only takes effect while no game file is set, so -debug must come before -game, and a file
      // left from an earlier pass also turns it off.
      if (g_gameFile.empty()) {
        o.debug = true;
        o.overlayFlags |= 0x40000002u;
      }
    } else if (t == "-trace") o.trace = true;
    else if (t == "-vmtrace") o.vmTrace = true;
    else if (t == "-ext") o.extTrace = true;
    else if (t == "-noerrors") o.noErrors = true;
    else if (t == "-oldexec") o.oldExec = true;
    else if (t == "-noaudio") o.noAudio = true;
    else if (t == "-inawindow") o.inAWindow = true;
    else if (t == "-minidump") o.miniDump = true;
    else if (t == "-fullminidump") o.fullMiniDump = true;
    else if (t == "-outputdebugstring") o.outputDebugString = true;
    else if (t == "-minidumpdir") o.miniDumpDir = next();
    else if (t == "-game") g_gameFile = next();
    else if (t == "-exit") o.exitGame = next();
    else if (t == "-dir") o.dir = next();
    else if (t == "-zqdebugpath") o.zqDebugPath = next();
    else if (t == "-debugger") o.debuggerPort = ReadInt(next());
    else if (t == "-debuggerwait") o.debuggerWait = true;
    else if (t == "-record") o.record = next();
    else if (t == "-steam") o.steam = true;
    else if (t == "-software") o.software = true;
    else if (t == "-intel") o.intel = true;
    else if (t == "-audiodebug") o.overlayFlags |= 0x40000010u;
    else if (t == "-networkdebug") o.networkDebug = true;
    else if (t == "-vanillaGFX") o.vanillaGfx = true;
    else if (t == "-playback") o.playback = next();
    else if (t == "-output") o.output = next();
    else if (t == "-debugoutput") o.debugOutput = next();
    else if (t == "-headless") o.headless = true;
    else if (t == "-profiledump") {
      // Takes two values in a fixed order, first the output and then the interval; each call to
      // next() moves on by one token.
      o.profileDump = next();
      o.profileInterval = ReadInt(next());
    } else if (t == "-sleepmargin") {
      o.sleepMarginGiven = true;
      o.sleepMargin = ReadInt(next());
    } else if (t == "-multivb") {
      o.vertexBufferGiven = true;
      o.singleBuffer = false;
    } else if (t == "-novb") {
      o.vertexBufferGiven = true;
      o.noVertexBuffer = true;
    } else if (t == "-compresstextures") o.compressTextures = true;
    else if (t == "-manualvsync") o.manualVSync = true;
    else if (t == "-nodirectinput") o.noDirectInput = true;
    else if (t == "-runTest") o.runTest = true;
    else if (t == "-wallpaper") o.wallpaper = true;
    else if (t == "-monitor") o.monitor = next();
    else if (t == "-frames") o.frames = ReadInt(next());
    else if (t == "-fixedclock") o.fixedClock = true;
    else if (t == "-realgraphics") o.realGraphics = true;
    else if (t == "-nullaudio") o.nullAudio = true;
    else if (t == "-wavaudio") o.wavAudio = next();
    else if (t == "-displaysize") o.displaySize = next();
    else if (t == "-watchdog") o.watchdog = next();
    else if (t == "-capture") {
      o.captureFolder = next();
      o.captureFrames = next();
    }
  }
}

// Accepts exactly digits, 'x', digits, with both sides from 1 to 16384. "640x480" gives 640 and
// 480; "640x", "0x480" and "1x2x3" are refused. The outputs are written only on success.
bool Runner_ParseDisplaySize(const std::string& text, int* width, int* height) {
  const size_t x = text.find('x');
  if (x == std::string::npos) return false;
  int sides[2] = {0, 0};
  const std::string parts[2] = {text.substr(0, x), text.substr(x + 1)};
  for (int i = 0; i < 2; ++i) {
    const std::string& p = parts[i];
    // At most five digits get through, so stoi can neither overflow nor throw.
    if (p.empty() || p.size() > 5 || p.find_first_not_of("0123456789") != std::string::npos) return false;
    sides[i] = std::stoi(p);
    if (sides[i] < 1 || sides[i] > 16384) return false;
  }
  *width = sides[0];
  *height = sides[1];
  return true;
}

int32_t Runner_ParameterCount() { return static_cast<int32_t>(g_tokens.size()); }

// The pointer belongs to the token list and is good only until the next parse clears it.
const char* Runner_ParameterString(int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= g_tokens.size()) return nullptr;
  return g_tokens[static_cast<size_t>(index)].c_str();
}

std::string Runner_BuildCommandLine(int argc, char** argv) {
  std::string line;
  for (int i = 0; i < argc; ++i) {
    if (i) line.push_back(' ');
    const std::string a = argv[i] ? argv[i] : "";
    // Quoting keeps an argument with blanks together and keeps an empty one from vanishing, so
    // that it reads back as one token. Quote characters inside arguments are left out, since the
    // reader has no escape for them.
    const bool quote = a.empty() || a.find_first_of(" \t") != std::string::npos;
    if (quote) line.push_back('"');
    for (char c : a)
      if (c != '"') line.push_back(c);
    if (quote) line.push_back('"');
  }
  return line;
}

int Runner_MoveAtFiles(const char* folder) {
  DIR* d = opendir(folder);
  if (!d) return 0;
  // Names are collected first and moved after the directory is closed, because renaming while
  // reading it could skip or repeat entries.
  std::vector<std::string> names;
  while (dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    // Hidden files start with a dot here; read-only ones are found below.
    if (name.empty() || name[0] == '.' || name.find('@') == std::string::npos) continue;
    names.push_back(name);
  }
  closedir(d);
  int moved = 0;
  for (const std::string& name : names) {
    const std::string from = std::string(folder) + "/" + name;
    struct stat st;
    // lstat does not follow symbolic links, so links are left alone along with folders and files
    // the owner may not write.
    if (lstat(from.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || !(st.st_mode & S_IWUSR)) continue;
    std::string built;
    bool ok = true;
    for (char c : name) {
      if (c != '@') {
        built.push_back(c);
        continue;
      }
      // Each '@' ends a folder name; an empty one would climb nowhere and is refused.
      if (built.empty() || built.back() == '/' || built == "." || built.ends_with("/.") ||
          built == ".." || built.ends_with("/..")) {
        ok = false;
        break;
      }
      std::error_code ec;
      // The error is ignored because the folder may already exist; if it could not be made, the
      // rename below fails and the file is not counted.
      std::filesystem::create_directory(std::string(folder) + "/" + built, ec);
      built.push_back('/');
    }
    // A name ending in '@' has no file part left, so that file stays where it is.
    if (!ok || built.empty() || built.back() == '/') continue;
    if (std::rename(from.c_str(), (std::string(folder) + "/" + built).c_str()) == 0) ++moved;
  }
  return moved;
}

const char* Runner_GameDirectory() {
  // Worked out once from the game file, keeping the last slash: "/games/a.zq" gives "/games/", and
  // a name without a slash gives "/". Later changes to the game file are not seen until
  // Runner_ResetGameDirectory.
  if (!g_gameDirectoryCached) {
    const size_t slash = g_gameFile.find_last_of('/');
    g_gameDirectory = slash == std::string::npos ? "/" : g_gameFile.substr(0, slash + 1);
    g_gameDirectoryCached = true;
    DiagnosticConsole_Printf("%s\n", kHashLine);
    DiagnosticConsole_Printf("####!!!!$$$$$$ pwd - %s\n", g_gameDirectory.c_str());
    DiagnosticConsole_Printf("%s\n", kHashLine);
  }
  return g_gameDirectory.c_str();
}

void Runner_ResetGameDirectory() {
  g_gameDirectory.clear();
  g_gameDirectoryCached = false;
}

bool Runner_PrepareRestart() {
  // Without an -exit game there is nothing to restart into, and no state is changed.
  if (g_options.exitGame.empty()) return false;
  Error_SetOccurred(false);
  // The path is quoted so that one with spaces reads back as a single token.
  std::string line = "-game \"" + g_options.exitGame + "\"";
  if (line.size() >= kRestartLineLimit) line.resize(kRestartLineLimit - 1);
  g_commandLine = line;
  // Cleared so that the same request is not used twice; a second call returns false unless the
  // option is set again.
  g_options.exitGame.clear();
  g_restart = true;
  return true;
}

bool Runner_RestartPending() { return g_restart; }
void Runner_ClearRestart() { g_restart = false; }
