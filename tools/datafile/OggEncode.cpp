// Ogg Vorbis images of generated sound, for test fixtures and samples (libvorbisenc).
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <stdexcept>

#include "datafile/GameData.h"

namespace DataFile {

namespace {
// The page's header and body are two buffers that libogg owns and reuses on the next page call, so
// both are copied out at once, header first.
void Append(std::vector<uint8_t>& out, const ogg_page& page) {
  out.insert(out.end(), page.header, page.header + page.header_len);
  out.insert(out.end(), page.body, page.body + page.body_len);
}
}  // namespace

// Takes interleaved 16-bit samples and returns the whole encoded stream in memory. Mono and stereo
// with a positive rate are accepted; other formats throw before the encoder is touched.
std::vector<uint8_t> DataFile_MakeOgg(int32_t channels, int32_t rate, const std::vector<int16_t>& samples) {
  if (channels < 1 || channels > 2 || rate <= 0) throw std::invalid_argument("DataFile_MakeOgg: bad format");
  vorbis_info vi;
  vorbis_info_init(&vi);
  if (vorbis_encode_init_vbr(&vi, channels, rate, 0.6f) != 0) {
    vorbis_info_clear(&vi);
    throw std::runtime_error("DataFile_MakeOgg: the encoder refused the format");
  }
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  vorbis_dsp_state vd;
  vorbis_block vb;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  ogg_stream_init(&os, 1);
  std::vector<uint8_t> out;
  ogg_packet header, comments, codebooks;
  vorbis_analysis_headerout(&vd, &vc, &header, &comments, &codebooks);
  ogg_stream_packetin(&os, &header);
  ogg_stream_packetin(&os, &comments);
  ogg_stream_packetin(&os, &codebooks);
  // Flushing, rather than waiting for a full page, pushes the three header packets out now, so the
  // audio starts on a fresh page as Vorbis in Ogg requires.
  ogg_page page;
  while (ogg_stream_flush(&os, &page)) Append(out, page);

  // The division drops an incomplete last frame: 5 stereo samples make 2 frames.
  const size_t frames = samples.size() / size_t(channels);
  size_t done = 0;
  bool eos = false;
  while (!eos) {
    // 2500 frames go in as 1024, 1024 and 452; the next pass gets 0 and ends the input. Empty
    // input gets 0 at once.
    const size_t n = std::min<size_t>(1024, frames - done);
    // Writing zero frames tells the encoder that the input is over. It then marks its last packet,
    // whose page sets eos and ends the outer loop.
    if (n == 0) {
      vorbis_analysis_wrote(&vd, 0);
    } else {
      float** in = vorbis_analysis_buffer(&vd, int(n));
      for (size_t i = 0; i < n; ++i)
        for (int32_t c = 0; c < channels; ++c)
          in[c][i] = float(samples[(done + i) * size_t(channels) + size_t(c)]) / 32768.0f;
      vorbis_analysis_wrote(&vd, int(n));
      done += n;
    }
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      ogg_packet packet;
      while (vorbis_bitrate_flushpacket(&vd, &packet)) {
        ogg_stream_packetin(&os, &packet);
        while (ogg_stream_pageout(&os, &page)) {
          Append(out, page);
          if (ogg_page_eos(&page)) eos = true;
        }
      }
    }
  }
  // Teardown runs in reverse order of setup, because the block refers to the dsp state and that to
  // the info.
  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  return out;
}

}  // namespace DataFile
