#include "library/file/IniFile.h"

#include <gtest/gtest.h>

#include <string>

#include "runtime/memory/MemoryManager.h"

namespace {

std::string Value(const IniFile& ini, const char* section, const char* key) {
  IniKey* k = ini.FindSection(section, key);
  return k ? std::string(k->value) : std::string("<missing>");
}

void Parse(IniFile& ini, const std::string& text) { ini.LoadFromString(text.data(), text.size()); }

}  // namespace

TEST(IniFile, SectionsKeysQuotesAndComments) {
  IniFile ini;
  Parse(ini, "[a]\r\nx=1\r\ny = \"two\" ; c\r\n[b]\r\nz=3");
  EXPECT_EQ(Value(ini, "a", "x"), "1");
  EXPECT_EQ(Value(ini, "a", "y"), "two");
  EXPECT_EQ(Value(ini, "b", "z"), "3");
  ASSERT_NE(ini.Sections(), nullptr);
  EXPECT_STREQ(ini.Sections()->name, "b");  // newest first
  EXPECT_STREQ(ini.GetSection("a")->keys->key, "y");
}

TEST(IniFile, MalformedTextNeverFails) {
  struct Case {
    const char* text;
    const char* section;
    const char* key;
    const char* expected;
  } cases[] = {
      {"[s]\r\nk=\r\nn=1", "s", "k", "<missing>"},  // value on the next line: dropped
      {"[s]\r\nk=", "s", "k", ""},                  // at the very end: empty value
      {"junk=1\r\n[s]\r\nk=v", "s", "k", "v"},      // text before the first section is ignored
      {"junk=1\r\n[s]\r\nk=v", "", "junk", "<missing>"},
      {"\xEF\xBB\xBF[s]\nk=v", "s", "k", "v"},      // byte order mark
      {"[Settings]\nk=1\n[settings]\nk=2", "Settings", "k", "1"},
      {"[Settings]\nk=1\n[settings]\nk=2", "settings", "k", "2"},
      {"[s]\nk='quoted # text'  tail\nm=2", "s", "k", "quoted # text"},
      {"[s]\nk=v  # comment\n", "s", "k", "v"},
      {"[s]\nk=v\n[unterminated\nm=1", "s", "m", "<missing>"},
      {"[s]\nno equals at all", "s", "no equals at all", "<missing>"},
      {"", "s", "k", "<missing>"},
      {"[", "s", "k", "<missing>"},
  };
  for (const Case& c : cases) {
    IniFile ini;
    Parse(ini, c.text);
    EXPECT_EQ(Value(ini, c.section, c.key), c.expected) << c.text;
  }
}

// A NUL in a file ends a key's or a bare value's text, trimmed there as its end is.
TEST(IniFile, AKeyOrValueCutByANulIsTrimmedAsItsEndWouldBe) {
  const char text[] = "[s]\nkey ;\r\n\0junk=v\nk=a\"b'c \t\0 d\n";
  IniFile ini;
  ini.LoadFromString(text, sizeof text - 1);
  EXPECT_EQ(Value(ini, "s", "key"), "v");
  EXPECT_EQ(Value(ini, "s", "k"), "a\"b'c");
}

TEST(IniFile, TextWithoutTerminatorIsReadWithinItsLength) {
  const char text[] = {'[', 's', ']', '\n', 'k', '=', 'v', 'x'};
  IniFile ini;
  ini.LoadFromString(text, sizeof text - 1);  // the final 'x' is outside
  EXPECT_EQ(Value(ini, "s", "k"), "v");
}

// A value holding a quote is written so that it reads back whole: in double quotes as every
// other, in single quotes when it holds a double one, bare when it holds both (read bare).
TEST(IniFile, AValueThatWasReadIsWrittenSoThatItReadsBackWhole) {
  struct Case {
    const char* text;
    const char* value;
    const char* written;
  } cases[] = {
      {"[s]\nk=plain", "plain", "[s]\r\nk=\"plain\"\r\n"},
      {"[s]\nk='say \"hi\"'", "say \"hi\"", "[s]\r\nk='say \"hi\"'\r\n"},
      {"[s]\nk=a\"b", "a\"b", "[s]\r\nk='a\"b'\r\n"},
      {"[s]\nk=it's \"x\"", "it's \"x\"", "[s]\r\nk=it's \"x\"\r\n"},
      {"[s]\nk=\"it's\"", "it's", "[s]\r\nk=\"it's\"\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    IniFile ini;
    Parse(ini, c.text);
    char* written = ini.Flush();
    EXPECT_STREQ(written, c.written);
    IniFile again;
    Parse(again, written);
    EXPECT_EQ(Value(again, "s", "k"), c.value);
    MemFree(written);
  }
}
