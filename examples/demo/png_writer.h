#pragma once

#include <cstdint>
#include <string>

// Writes an RGBA picture (R, G, B, A in memory) as a PNG file with FFmpeg's
// PNG encoder. Returns an error text, empty on success.
std::string write_png_rgba(const std::string& path, const uint8_t* rgba, int width, int height);
