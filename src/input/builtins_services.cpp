// Service built-ins: opening URLs and files with the desktop's handler, digests and Base64 of
// strings and files, and the cloud, analytics and rating calls, which have no back end here.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "input/InputRecorder.h"
#include "input/ServiceBuiltins.h"
#include "library/AsyncRequests.h"
#include "library/buffer/Digest.h"
#include "library/file/LoadSave.h"
#include "library/text/Utf8.h"
#include "os/Shell.h"
#include "runtime/ArgGet.h"
#include "runtime/values/Base64.h"
#include "runtime/memory/MemoryManager.h"
#include "runtime/values/RValue.h"
#include "script/Console.h"
#include "script/FunctionTable.h"
#include "script/RuntimeError.h"

namespace {

// ---------------------------------------------------------------- URLs

bool StartsWithNoCase(const char* text, const char* prefix) {
  // Only the text is lowered, so the prefix must be given in lower case. A text shorter than the
  // prefix ends the loop at its zero byte, which can't match. The cast matters because tolower
  // takes no negative values, which bytes above 127 would be as plain char.
  for (; *prefix; ++text, ++prefix)
    if (std::tolower(static_cast<unsigned char>(*text)) != *prefix) return false;
  return true;
}

// Answers 0 when the desktop's handler took the URL and 1 when it did not, the latter also with a
// console line. Backslashes are turned into slashes first, so doubled ones collapse as well.
double OpenURL(const char* url) {
  std::string u(url);
  for (char& c : u)
    if (c == '\\') c = '/';
  // A doubled slash collapses unless it follows a scheme's colon; runs of three become one.
  for (size_t at = u.find("//"); at != std::string::npos; at = u.find("//", at)) {
    if (at > 0 && u[at - 1] == ':') {
      at += 1;
      continue;
    }
    // The search goes on from the same place, so "a///b" shrinks to "a//b" and then to "a/b".
    u.erase(at, 1);
  }
  if (Host_OpenWithDefault(u.c_str())) return 0.0;
  OutputConsole_Printf("OpenURL: ShellExecute failed.\n");
  return 1.0;
}

// Sorts the argument into a file of the game or a URL. The result starts at 0, which is also what
// every error path leaves, so a refused call differs from a successful one only by the reported
// error.
void UrlOpen(RValue& result, int argc, RValue* args) {
  RValue_SetReal(&result, 0.0);
  if (argc != 1) {
    ReportRuntimeError("Illegal argument count");
    return;
  }
  if (RValue_GetKind(&args[0]) != VALUE_STRING) {
    ReportRuntimeError("Illegal argument type");
    return;
  }
  const char* url = ArgGetString(args, 0);
  const char* colon = std::strchr(url, ':');
  // In "c:/x" the colon is the second character, so it counts as a drive letter; "mailto:x" has it
  // later and goes on as a URL.
  if (!colon || colon == url + 1) {  // no scheme, or a drive letter: a file of the game
    char path[1024];
    int found = -1;
    // The save area is asked first, so its copy wins over a bundled file of the same name. When
    // neither has the file, found stays -1 and the error below is reported.
    if (LoadSave_SavePathWide(url)) found = LoadSave_SavePath(path, sizeof path, url);
    else if (LoadSave_BundlePathWide(url)) found = LoadSave_BundlePath(path, sizeof path, url);
    if (found != 0) {
      ReportRuntimeError(
          "Protocol missing from URL. Should start with http, https, mailto etc or reference a saved or included "
          "file.");
      return;
    }
    if (path[0]) {
      // Paths here are absolute: "file:/" and the path without its own leading slash.
      std::string target = std::string("file:/") + (path[0] == '/' ? path + 1 : path);
      // Opened from here because the check further down refuses "file:/". A path such as
      // "/home/a.txt" arrives as "file:/home/a.txt".
      RValue_SetReal(&result, OpenURL(target.c_str()));
      return;
    }
  }
  // Refuses these two schemes when the script names them itself, in upper or lower case; game
  // files have already been dealt with above.
  if (StartsWithNoCase(url, "file:/") || StartsWithNoCase(url, "javascript:")) {
    ReportRuntimeError("Requested URI protocol is not supported.");
    return;
  }
  RValue_SetReal(&result, OpenURL(url));
}

void F_UrlOpen(RValue& result, CInstance*, CInstance*, int argc, RValue* args) { UrlOpen(result, argc, args); }
// The target and options are never read.
void F_UrlOpenExt(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  // UrlOpen insists on exactly one argument, so any larger count is passed on as 1. A count of 0
  // goes through unchanged and gets the argument count error.
  UrlOpen(result, argc >= 1 ? 1 : argc, args);
}

// The save area's copy wins over the bundle's; null for a file in neither.
uint8_t* ReadGameFile(const char* name, int32_t* size) {
  // The caller owns the buffer and gives it back with MemFree; size receives its length.
  if (LoadSave_SavePathWide(name)) return LoadSave_ReadSaveFile(name, size);
  if (LoadSave_BundlePathWide(name)) return LoadSave_ReadBundleFile(name, size);
  return nullptr;
}

// ---------------------------------------------------------------- digests

struct Md5 {
  MD5Context ctx;
  // The context is ready on construction. Feed can then be called repeatedly, but Hex finishes the
  // digest and belongs last, once.
  Md5() { MD5Init(&ctx); }
  void Feed(const void* bytes, size_t n) { MD5Update(&ctx, static_cast<const uint8_t*>(bytes), static_cast<uint32_t>(n)); }
  std::string Hex() {
    MD5Final(&ctx);
    // 32 hex digits and a zero byte. Each step writes two digits and a zero that the next step
    // overwrites; the last zero ends the string.
    char text[33];
    for (int i = 0; i < 16; ++i) std::snprintf(text + 2 * i, 3, "%02x", ctx.digest[i]);
    return text;
  }
};

// Has the same Feed and Hex as Md5, which is all the templates below rely on, so either type can
// be plugged into them.
struct Sha1 {
  SHA1Context ctx;
  Sha1() { SHA1Reset(&ctx); }
  void Feed(const void* bytes, size_t n) { SHA1Input(&ctx, static_cast<const uint8_t*>(bytes), static_cast<uint32_t>(n)); }
  std::string Hex() {
    SHA1Result(&ctx);
    char text[41];
    // The digest comes as five 32-bit words of eight hex digits each; leading zeros are kept, so
    // the text is always 40 characters long.
    for (int i = 0; i < 5; ++i) std::snprintf(text + 8 * i, 9, "%08x", ctx.intermediateHash[i]);
    return text;
  }
};

// Code points below 0x10000 are one unit; larger ones two: the low 16 bits, then the rest.
std::vector<uint8_t> SixteenBitUnits(const char* text) {
  std::vector<uint8_t> bytes;
  const char* p = text;
  while (*p) {
    // Moves p past the whole character, so the loop ends at the text's zero byte.
    const uint32_t c = UTF8_GetChar(&p);
    auto unit = [&bytes](uint32_t u) {
      // Low byte first: 0x20AC is stored as AC 20.
      bytes.push_back(static_cast<uint8_t>(u & 0xFF));
      bytes.push_back(static_cast<uint8_t>((u >> 8) & 0xFF));
    };
    unit(c & 0xFFFF);
    // 0x1F600 gives the units F600 and 0001. These are not UTF-16 surrogate pairs, so digests of
    // such texts differ from those of their UTF-16 form.
    if (c >= 0x10000) unit(c >> 16);
  }
  return bytes;
}

// Digests the string's UTF-8 bytes as they are, without the ending zero.
template <typename Digest>
void F_StringUtf8(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  const char* text = ArgGetString(args, 0);
  Digest d;
  d.Feed(text, std::strlen(text));
  RValue_SetString(&result, d.Hex().c_str());
}

// Digests the 16-bit units of the string, so even plain ASCII text gives a different digest from
// the UTF-8 version: "A" is fed as 41 00.
template <typename Digest>
void F_StringUnicode(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  const std::vector<uint8_t> units = SixteenBitUnits(ArgGetString(args, 0));
  Digest d;
  d.Feed(units.data(), units.size());
  RValue_SetString(&result, d.Hex().c_str());
}

// Digests a whole file of the game at once. A file that can't be read answers an empty string and
// no error, so scripts have to test for that.
template <typename Digest>
void F_File(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  int32_t size = 0;
  uint8_t* data = ReadGameFile(ArgGetString(args, 0), &size);
  if (!data) {
    RValue_SetString(&result, "");
    return;
  }
  Digest d;
  d.Feed(data, static_cast<size_t>(size));
  MemFree(data);
  RValue_SetString(&result, d.Hex().c_str());
}

// ---------------------------------------------------------------- Base64

void F_Base64Encode(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  const char* text = ArgGetString(args, 0);
  const size_t n = std::strlen(text);
  // Base64 needs four characters for every three bytes begun, plus a zero. For n = 10 that is 16 +
  // 1 = 17, and this reserves 4 + 13 + 4 = 21. The zero fill keeps the text terminated.
  std::vector<char> out(4 + 4 * n / 3 + 4, 0);
  Base64_Encode(text, n, out.data(), static_cast<int>(out.size()));
  RValue_SetString(&result, out.data());
}

void F_Base64Decode(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  const char* text = ArgGetString(args, 0);
  const size_t n = std::strlen(text);
  // Four characters decode to at most three bytes: 16 give up to 12, and 12 + 4 = 16 are reserved,
  // so zeros remain after the data.
  std::vector<char> out(3 * n / 4 + 4, 0);
  Base64_Decode(text, out.data(), static_cast<int>(out.size()), true);
  RValue_SetString(&result, out.data());  // ends at the first zero byte
}

// ---------------------------------------------------------------- cloud, analytics, rating: no back end on this platform

bool CloudArgsOk(RValue& result, int argc, RValue* args) {
  // Set first, so each error path in the cloud calls answers 0 without further code.
  RValue_SetReal(&result, 0.0);
  if (argc != 2) {
    ReportRuntimeError("Illegal argument count");
    return false;
  }
  if (RValue_GetKind(&args[0]) != VALUE_STRING && RValue_GetKind(&args[1]) != VALUE_STRING) {
    ReportRuntimeError("Illegal argument type");
    return false;
  }
  return true;
}

// Reads the file only to find out whether it exists: a missing one is logged to the console and
// leaves the result at 0, any other answers the current request id.
void F_CloudFileSave(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  if (!CloudArgsOk(result, argc, args)) return;
  const char* name = ArgGetString(args, 0);
  ArgGetString(args, 1);
  int32_t size = 0;
  uint8_t* data = ReadGameFile(name, &size);
  if (!data) {
    OutputConsole_Printf("ERROR!!! :: Failed to open file: %s\n", name);
    return;
  }
  MemFree(data);  // the cloud hook would take the contents and the description
  RValue_SetReal(&result, Async_CurrentRequestId());
}

// Both strings are fetched and dropped; with valid arguments the answer is the current request id.
void F_CloudStringSave(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  if (!CloudArgsOk(result, argc, args)) return;
  ArgGetString(args, 0);
  ArgGetString(args, 1);
  RValue_SetReal(&result, Async_CurrentRequestId());
}

void F_CloudSynchronise(RValue& result, CInstance*, CInstance*, int, RValue*) {
  RValue_SetReal(&result, Async_CurrentRequestId());
}

void F_AnalyticsEvent(RValue&, CInstance*, CInstance*, int, RValue* args) { ArgGetString(args, 0); }

// Expects the event name followed by string and number pairs, and checks them without sending
// anything.
void F_AnalyticsEventExt(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
  ArgGetString(args, 0);
  // Five arguments make two pairs, at 1 and 2 and at 3 and 4. With four arguments the last one has
  // no partner and is not checked.
  const int pairs = (argc - 1) / 2;
  if (argc - 1 < 2) return;
  bool ok = true;
  // Once a pair fails, ok stays false and the rest are skipped, so several bad pairs still report
  // one error.
  for (int p = 0; p < pairs; ++p)
    ok = ok && RValue_GetKind(&args[1 + 2 * p]) == VALUE_STRING && RValue_GetKind(&args[2 + 2 * p]) == VALUE_REAL;
  if (!ok) ReportRuntimeError("malformed analytics parameter must be string, number pair");
}

// Fetches the four arguments from last to first and drops them.
void F_ShopLeaveRating(RValue&, CInstance*, CInstance*, int, RValue* args) {
  for (int i = 3; i >= 0; --i) ArgGetString(args, i);
}

void F_VelqInputPlayback(RValue&, CInstance*, CInstance*, int, RValue* args) {
  InputRecorder& r = InputRecorder_Get();
  r.LoadPlayback(ArgGetString(args, 0));
  r.StartPlayback();  // refuses by itself when nothing was loaded
}

void F_VelqRecordInputPlayback(RValue&, CInstance*, CInstance*, int, RValue* args) {
  InputRecorder_Get().StartRecording(ArgGetInt32(args, 0));
}

void F_VelqSaveInputPlayback(RValue&, CInstance*, CInstance*, int, RValue* args) {
  InputRecorder_Get().SaveRecording(ArgGetString(args, 0));
}

}  // namespace

// Ties the script names to the functions above. The digest names pick their algorithm through the
// template argument, so a new digest needs a type with Feed and Hex and three lines here.
void Builtins_Register_Services() {
  Function_Add("url_open", F_UrlOpen, 1);
  Function_Add("Zoqo_OpenURL", F_UrlOpen, 1);
  Function_Add("url_open_ext", F_UrlOpenExt, 2);
  Function_Add("Zoqo_OpenURL_ext", F_UrlOpenExt, 2);
  // The longer forms share one function, which reads only the URL; the counts 2 and 3 exist in the
  // table alone.
  Function_Add("url_open_full", F_UrlOpenExt, 3);
  Function_Add("Zoqo_OpenURL_full", F_UrlOpenExt, 3);
  Function_Add("md5_string_utf8", F_StringUtf8<Md5>, 1);
  Function_Add("md5_string_unicode", F_StringUnicode<Md5>, 1);
  Function_Add("md5_file", F_File<Md5>, 1);
  Function_Add("sha1_string_utf8", F_StringUtf8<Sha1>, 1);
  Function_Add("sha1_string_unicode", F_StringUnicode<Sha1>, 1);
  Function_Add("sha1_file", F_File<Sha1>, 1);
  Function_Add("base64_encode", F_Base64Encode, 1);
  Function_Add("base64_decode", F_Base64Decode, 1);
  Function_Add("cloud_file_save", F_CloudFileSave, 2);
  Function_Add("cloud_string_save", F_CloudStringSave, 2);
  Function_Add("cloud_synchronise", F_CloudSynchronise, 0);
  Function_Add("analytics_event", F_AnalyticsEvent, 1);
  // Registered with -1 since the number of pairs varies; the function works from argc.
  Function_Add("analytics_event_ext", F_AnalyticsEventExt, -1);
  Function_Add("shop_leave_rating", F_ShopLeaveRating, 4);
  Function_Add("velq_input_playback", F_VelqInputPlayback, 1);
  Function_Add("velq_record_input_playback", F_VelqRecordInputPlayback, 1);
  Function_Add("velq_save_input_playback", F_VelqSaveInputPlayback, 1);
}
