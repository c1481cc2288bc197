// The audio referee on Linux: Debian's ffmpeg program, with libopus and
// libspeex behind it.
#include <speex/speex.h>
#include <speex/speex_header.h>

#include <cstdio>
#include <memory>
#include <sstream>
#include <string>

#include "support/audio_referee.h"
#include "support/ffmpeg_referee.h"

namespace qc_test {
namespace {

// The options keep ffmpeg from reading the terminal or asking before it overwrites a file. The
// trailing space lets callers append arguments directly.
const char* const kFfmpeg = "ffmpeg -v error -nostdin -y ";

std::string raw_input(int rate, int channels, const std::string& path) {
  // Raw PCM has no header, so format, rate and channel count must be given, and before -i, because
  // ffmpeg applies options to the file that follows them.
  return "-f s16le -ar " + std::to_string(rate) + " -ac " + std::to_string(channels) + " -i '" +
         path + "' ";
}

// The packets of an Ogg file ffmpeg wrote, after its two header packets.
Packets audio_packets_of(const std::string& command, const std::string& ogg_path) {
  int code = 0;
  run_command(command, &code);
  if (code != 0) return {};
  Packets packets = ogg_packets(read_file(ogg_path));
  // Guards the erase below, which needs two packets to remove. A file with exactly two holds no
  // audio and also ends up empty.
  if (packets.size() < 2) return {};
  packets.erase(packets.begin(), packets.begin() + 2);
  return packets;
}

}  // namespace

std::vector<uint8_t> referee_resample(const std::vector<uint8_t>& s16, int in_rate, int channels,
                                      int out_rate) {
  TempDir dir;
  write_file(dir.file("in.raw"), s16);
  int code = 0;
  run_command(std::string(kFfmpeg) + raw_input(in_rate, channels, dir.file("in.raw")) +
                  "-ac 1 -ar " + std::to_string(out_rate) + " -f s16le '" + dir.file("out.raw") +
                  "'",
              &code);
  if (code != 0) return {};
  return read_file(dir.file("out.raw"));
}

Packets referee_opus_packets(const std::vector<uint8_t>& s16, int channels, double frame_ms) {
  TempDir dir;
  write_file(dir.file("in.raw"), s16);
  std::ostringstream duration;
  // Streaming the number prints 20 as "20" and 2.5 as "2.5", without the padding zeros
  // std::to_string would add.
  duration << frame_ms;
  return audio_packets_of(std::string(kFfmpeg) + raw_input(48000, channels, dir.file("in.raw")) +
                              "-c:a libopus -frame_duration " + duration.str() + " -f ogg '" +
                              dir.file("out.ogg") + "'",
                          dir.file("out.ogg"));
}

bool referee_has_speex() {
  return true;
}

Packets referee_speex_packets(const std::vector<uint8_t>& s16, int rate) {
  TempDir dir;
  write_file(dir.file("in.raw"), s16);
  // One frame per packet is what referee_speex_decode assumes when it counts samples.
  return audio_packets_of(std::string(kFfmpeg) + raw_input(rate, 1, dir.file("in.raw")) +
                              "-c:a libspeex -frames_per_packet 1 -f ogg '" + dir.file("out.ogg") +
                              "'",
                          dir.file("out.ogg"));
}

std::vector<uint8_t> referee_speex_decode(const Packets& packets, int rate) {
  // Speex in Ogg: the Speex header, a comment packet, then the frames, each
  // page's granule counting the samples up to its end.
  const SpeexMode* mode = rate == 8000 ? &speex_nb_mode : &speex_wb_mode;
  SpeexHeader header;
  speex_init_header(&header, rate, 1, mode);
  header.frames_per_packet = 1;
  int header_bytes = 0;
  // The Speex library allocates this buffer, so it must go back through speex_header_free rather
  // than delete.
  std::unique_ptr<char, void (*)(void*)> header_packet(
      speex_header_to_packet(&header, &header_bytes), speex_header_free);
  if (!header_packet) return {};
  Packets file_packets;
  file_packets.emplace_back(header_packet.get(), header_packet.get() + header_bytes);
  // The comment packet: a 7-byte vendor string and no user comments.
  file_packets.push_back({7, 0, 0, 0, 'q', 'c', '_', 't', 'e', 's', 't', 0, 0, 0, 0});
  // One granule per packet, in the same order as file_packets; the two header packets end at
  // sample 0. Three narrowband frames of 160 samples give 0, 0, 160, 320, 480.
  std::vector<int64_t> granules = {0, 0};
  int64_t samples = 0;
  for (const auto& packet : packets) {
    file_packets.push_back(packet);
    samples += header.frame_size;
    granules.push_back(samples);
  }

  TempDir dir;
  write_file(dir.file("in.ogg"), ogg_file(file_packets, granules, 0x51C0DEC5));
  int code = 0;
  // Placed before -i, -c:a chooses the decoder for the input, so libspeex does the decoding.
  run_command(std::string(kFfmpeg) + "-c:a libspeex -i '" + dir.file("in.ogg") +
                  "' -f s16le -ac 1 '" + dir.file("out.raw") + "'",
              &code);
  if (code != 0) return {};
  return read_file(dir.file("out.raw"));
}

}  // namespace qc_test
