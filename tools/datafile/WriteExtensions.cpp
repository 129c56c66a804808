// The EXTN chunk: extension packages with their files, functions and options.
#include "datafile/Format.h"
#include "datafile/FormWriter.h"
#include "datafile/GameData.h"

namespace DataFile {

namespace {

// Packs three bytes into 24 bits and emits four 6-bit characters, with '=' for those that have no
// input byte. "True" splits into "Tru" and "e", giving "VHJ1" and "ZQ=="; empty text stays empty.
std::string Base64(const std::string& text) {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < text.size(); i += 3) {
    // Going through uint8_t keeps bytes from 0x80 up from sign-extending into the other bits.
    uint32_t v = uint32_t(uint8_t(text[i])) << 16;
    if (i + 1 < text.size()) v |= uint32_t(uint8_t(text[i + 1])) << 8;
    if (i + 2 < text.size()) v |= uint32_t(uint8_t(text[i + 2]));
    out += kAlphabet[v >> 18 & 63];
    out += kAlphabet[v >> 12 & 63];
    out += i + 1 < text.size() ? kAlphabet[v >> 6 & 63] : '=';
    out += i + 2 < text.size() ? kAlphabet[v & 63] : '=';
  }
  return out;
}

// Empty text is stored as a zero word instead of a string reference.
void Text(CChunk& c, const std::string& s) {
  if (s.empty()) c.U32(0); else c.StringRef(s);
}

// A count and its offset table; records with `present` false keep a zero offset.
template <typename T, typename F>
void OffsetList(CChunk& c, const std::vector<T>& items, F&& write) {
  c.U32(uint32_t(items.size()));
  const size_t table = c.Table(items.size());
  for (size_t i = 0; i < items.size(); ++i) {
    if (!items[i].present) continue;
    c.PatchOffset(table + 4 * i, c.Size());
    write(items[i]);
  }
}

// The argument types follow their count inline, so a function record varies in length and is
// reached through the file's offset table.
void WriteFunction(CChunk& c, const ExtensionFunctionDef& f) {
  Text(c, f.name);
  c.I32(f.id);
  c.I32(f.kind);
  c.I32(f.returnType);
  Text(c, f.externalName);
  c.U32(uint32_t(f.argumentTypes.size()));
  for (int32_t t : f.argumentTypes) c.I32(t);
}

// The final function's name precedes the init function's. Functions have no `present` flag, so
// each table slot gets a record.
void WriteFile(CChunk& c, const ExtensionFileDef& file) {
  Text(c, file.fileName);
  Text(c, file.finalFunction);
  Text(c, file.initFunction);
  c.I32(file.kind);
  c.U32(uint32_t(file.functions.size()));
  const size_t table = c.Table(file.functions.size());
  for (size_t i = 0; i < file.functions.size(); ++i) {
    c.PatchOffset(table + 4 * i, c.Size());
    WriteFunction(c, file.functions[i]);
  }
}

}  // namespace

void DataFile_WriteExtensions(CChunk& c, const GameData& game) {
  c.U32(uint32_t(game.extensions.size()));
  const size_t table = c.Table(game.extensions.size());
  // The count word takes 4 bytes, which puts the package table at offset 4, where the format
  // constant expects it.
  static_assert(Extn::kPackageTable == 4);
  for (size_t i = 0; i < game.extensions.size(); ++i) {
    const ExtensionDef& p = game.extensions[i];
    if (!p.present) continue;
    const size_t at = c.Size();
    c.PatchOffset(table + 4 * i, at);
    Text(c, p.folderName);
    Text(c, p.name);
    Text(c, p.version);
    Text(c, p.label);
    // Both list offsets are reserved before either list, since the lists vary in length. Four text
    // words make 16 bytes, and these two bring the package to 24. An empty list still gets an
    // offset, to a count of 0.
    const size_t lists = c.Table(2);
    static_assert(Extn::kPackageFiles == 16 && Extn::kPackageSize == 24);
    c.PatchOffset(lists, c.Size());
    OffsetList(c, p.files, [&](const ExtensionFileDef& f) { WriteFile(c, f); });
    c.PatchOffset(lists + 4, c.Size());
    OffsetList(c, p.options, [&](const ExtensionOptionDef& o) {
      Text(c, o.name);
      Text(c, Base64(o.value));
      c.I32(o.kind);
    });
  }
}

}  // namespace DataFile
