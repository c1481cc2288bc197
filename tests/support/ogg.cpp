/*
 * Splits a file of Ogg pages into packets, and wraps packets into such a file, one to a page.
 * Reading steps from page to page by the length each header implies and carries an unfinished
 * packet over to the stream's next page. Writing builds each page with a zero checksum field and
 * patches the CRC in last.
 */
#include "support/ogg.h"

#include <array>
#include <cstring>

namespace qc_test {
namespace {

constexpr size_t kPageHeaderBytes = 27;

// Ogg's CRC-32: polynomial 0x04C11DB7, MSB first, no reflection, no final xor.
uint32_t ogg_crc(const uint8_t* data, size_t size) {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      // Each entry is the CRC of one byte placed in the top bits. For i = 1 seven shifts give
      // 0x80000000, and the eighth drops that bit and leaves 0x04C11DB7.
      uint32_t r = i << 24;
      for (int bit = 0; bit < 8; ++bit) r = (r & 0x80000000u) ? (r << 1) ^ 0x04C11DB7u : r << 1;
      t[i] = r;
    }
    return t;
  }();
  uint32_t crc = 0;
  for (size_t i = 0; i < size; ++i) crc = (crc << 8) ^ table[((crc >> 24) ^ data[i]) & 0xFF];
  return crc;
}

void put_le(std::vector<uint8_t>& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(uint8_t(value >> (8 * i)));
}

uint32_t get_le32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

Packets ogg_packets(const std::vector<uint8_t>& file) {
  Packets packets;
  std::vector<uint8_t> pending;
  bool have_serial = false;
  uint32_t serial = 0;
  size_t at = 0;
  // Fewer than 27 bytes at the end are ignored, and the packets found so far are returned.
  while (at + kPageHeaderBytes <= file.size()) {
    const uint8_t* page = file.data() + at;
    // A missing marker or a page cut short discards the packets already read as well.
    if (std::memcmp(page, "OggS", 4) != 0) return {};
    const size_t segments = page[26];
    // The segment table must lie within the file before its entries are summed, and the sum is
    // then checked in the same way.
    if (at + kPageHeaderBytes + segments > file.size()) return {};
    const uint8_t* lacing = page + kPageHeaderBytes;
    size_t body = 0;
    for (size_t i = 0; i < segments; ++i) body += lacing[i];
    const size_t page_bytes = kPageHeaderBytes + segments + body;
    if (at + page_bytes > file.size()) return {};
    const uint32_t page_serial = get_le32(page + 14);
    // The first page picks the stream. Pages with another serial are stepped over but still
    // advance `at`.
    if (!have_serial) {
      serial = page_serial;
      have_serial = true;
    }
    if (page_serial == serial) {
      const uint8_t* data = lacing + segments;
      for (size_t i = 0; i < segments; ++i) {
        pending.insert(pending.end(), data, data + lacing[i]);
        data += lacing[i];
        // Segments of 255, 255 and 90 make one packet of 600 bytes. After a 255 the packet goes
        // on, perhaps on a later page, which is why pending lives outside the page loop.
        if (lacing[i] < 255) {  // a packet ends here
          packets.push_back(std::move(pending));
          // A moved-from vector has no specified contents, so it is cleared before reuse.
          pending.clear();
        }
      }
    }
    at += page_bytes;
  }
  return packets;
}

std::vector<uint8_t> ogg_file(const Packets& packets, const std::vector<int64_t>& granules,
                              uint32_t serial) {
  std::vector<uint8_t> file;
  for (size_t n = 0; n < packets.size(); ++n) {
    const std::vector<uint8_t>& packet = packets[n];
    std::vector<uint8_t> page = {'O', 'g', 'g', 'S', 0};
    uint8_t flags = 0;
    if (n == 0) flags |= 0x02;                   // beginning of stream
    if (n + 1 == packets.size()) flags |= 0x04;  // end of stream
    page.push_back(flags);
    // granules needs at least as many entries as packets.
    put_le(page, uint64_t(granules[n]), 8);
    put_le(page, serial, 4);
    put_le(page, n, 4);  // page sequence number
    put_le(page, 0, 4);  // CRC, filled in below
    // Lacing: 255-byte segments and a last one below 255 (0 when the size is
    // a multiple of 255). One page holds at most 255 segments: packets here
    // stay below 65025 bytes.
    const size_t full = packet.size() / 255;
    // A 510-byte packet has full = 2, so three segments are written: 255, 255 and 0. Without the
    // closing 0 a reader would take the packet as unfinished.
    page.push_back(uint8_t(full + 1));
    for (size_t i = 0; i < full; ++i) page.push_back(255);
    page.push_back(uint8_t(packet.size() % 255));
    page.insert(page.end(), packet.begin(), packet.end());
    // The CRC covers the whole page with its own field, bytes 22 to 25, still zero, so it is
    // computed before they are overwritten.
    const uint32_t crc = ogg_crc(page.data(), page.size());
    for (int i = 0; i < 4; ++i) page[22 + size_t(i)] = uint8_t(crc >> (8 * i));
    file.insert(file.end(), page.begin(), page.end());
  }
  return file;
}

}  // namespace qc_test
