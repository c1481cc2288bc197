// What the referee does the same way on every system.
#include "support/ffmpeg_referee.h"

#include <cmath>
#include <fstream>
#include <iterator>

namespace qc_test {

void write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream file(path, std::ios::binary);
  file.write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> read_file(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  // A file that cannot be opened yields an empty vector, since the iterator is at its end at once.
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), {});
}

double psnr(const uint8_t* a, const uint8_t* b, size_t size, size_t stride, size_t used) {
  double squared = 0.0;
  size_t count = 0;
  for (size_t i = 0; i < size; ++i) {
    if (i % stride >= used) continue;
    const double d = static_cast<double>(a[i]) - static_cast<double>(b[i]);
    squared += d * d;
    ++count;
  }
  // Zero error would divide by zero below, so identical input, or input with no counted byte, gets
  // the fixed 99. A mean squared error of 1 gives 10 * log10(65025), about 48.13 dB.
  if (count == 0 || squared == 0.0) return 99.0;
  return 10.0 * std::log10(255.0 * 255.0 / (squared / static_cast<double>(count)));
}

}  // namespace qc_test
