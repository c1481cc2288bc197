/*
 * Builds a complete WAVE header in memory, then writes it and the samples to disk in one pass.
 * Every size in the header comes from the sample byte count known beforehand, so nothing is
 * patched afterwards. The two public functions pass their sample width and format code to one
 * shared writer, which returns its error text through them.
 */
#include "wav_writer.h"

#include <cstdio>
#include <cstring>

namespace {

void put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

void put32(std::vector<uint8_t>& out, uint32_t v) {
  // Low half first, so the four bytes come out in little-endian order.
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

void put_tag(std::vector<uint8_t>& out, const char* tag) {
  out.insert(out.end(), tag, tag + 4);
}

// format 1 is integer PCM, 3 IEEE float; the float form carries the
// extension-size field and a fact chunk, as the format asks.
std::string write_wav(const std::string& path, const void* data, uint32_t data_bytes,
                      uint16_t format, uint16_t bits, int channels, int sample_rate) {
  const uint32_t block = static_cast<uint32_t>(channels) * bits / 8;
  const bool is_float = format == 3;
  std::vector<uint8_t> header;
  put_tag(header, "RIFF");
  // The RIFF size leaves out its own 8-byte tag and size field. For 1000 bytes of 16-bit samples
  // it is 4 + 24 + 0 + 8 + 1000 = 1036, in a file of 1044 bytes.
  put32(header, 4 + (8 + (is_float ? 18u : 16u)) + (is_float ? 12u : 0u) + 8 + data_bytes);
  put_tag(header, "WAVE");
  put_tag(header, "fmt ");
  put32(header, is_float ? 18 : 16);
  put16(header, format);
  put16(header, static_cast<uint32_t>(channels));
  put32(header, static_cast<uint32_t>(sample_rate));
  put32(header, static_cast<uint32_t>(sample_rate) * block);
  put16(header, block);
  put16(header, bits);
  if (is_float) {
    put16(header, 0);
    put_tag(header, "fact");
    put32(header, 4);
    // Counts samples per channel: 800 bytes of stereo float, at 8 bytes a block, give 100. Needs
    // at least one channel, or the divisor is zero.
    put32(header, data_bytes / block);
  }
  put_tag(header, "data");
  put32(header, data_bytes);
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return "cannot create " + path;
  // WAV is little-endian, as is every machine this runs on.
  bool ok = std::fwrite(header.data(), 1, header.size(), file) == header.size() &&
            std::fwrite(data, 1, data_bytes, file) == data_bytes;
  // Closing comes first in the condition so that it happens even after a failed write; it also
  // reports errors from flushing buffered data.
  ok = std::fclose(file) == 0 && ok;
  return ok ? std::string() : "cannot write " + path;
}

}  // namespace

std::string write_wav_s16(const std::string& path, const std::vector<int16_t>& samples,
                          int channels, int sample_rate) {
  return write_wav(path, samples.data(), static_cast<uint32_t>(samples.size() * 2), 1, 16, channels,
                   sample_rate);
}

std::string write_wav_float(const std::string& path, const std::vector<float>& samples,
                            int channels, int sample_rate) {
  return write_wav(path, samples.data(), static_cast<uint32_t>(samples.size() * 4), 3, 32, channels,
                   sample_rate);
}
