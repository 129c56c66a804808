// The skeleton part of a skeletal sprite: version, lengths, page size or page entries, and
// the skeleton JSON and atlas texts, each scrambled with the running key.
#include <string>

#include "datafile/Format.h"
#include "datafile/FormWriter.h"
#include "datafile/GameData.h"

namespace DataFile {

namespace {

std::string Scramble(const std::string& text) {
  std::string out = text;
  uint8_t k = Sprt::kSkeletonKeySeed;
  for (char& ch : out) {
    ch = char(uint8_t(uint8_t(ch) + k));
    k = uint8_t(k * (k + 1));
  }
  return out;
}

}  // namespace

void DataFile_WriteSkeleton(CChunk& c, const SpriteDef& s) {
  const std::string json = Scramble(s.skeletonText), atlas = Scramble(s.atlasText);
  c.U32(s.skeletonVersion);
  c.U32(0);
  c.U32(uint32_t(json.size()));
  c.U32(uint32_t(atlas.size()));
  const bool pages = s.skeletonVersion >= Sprt::kSkeletonPagesVersion && s.skeletonVersion <= 3;
  if (pages) {
    c.U32(uint32_t(s.skeletonPages.size()));
  } else {
    const auto first = s.skeletonPages.empty() ? std::pair<uint32_t, uint32_t>{0, 0} : s.skeletonPages[0];
    c.U32(0), c.U32(first.first), c.U32(first.second);
  }
  c.Bytes(json.data(), json.size());
  c.Bytes(atlas.data(), atlas.size());
  if (pages)
    for (const auto& p : s.skeletonPages) c.U32(p.first), c.U32(p.second), c.U32(0);
}

}  // namespace DataFile
