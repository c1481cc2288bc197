#pragma once

#include <cstdint>
#include <string>
#include <vector>

// RIFF WAVE files of interleaved samples. Return an error text, empty on
// success.
std::string write_wav_s16(const std::string& path, const std::vector<int16_t>& samples,
                          int channels, int sample_rate);
std::string write_wav_float(const std::string& path, const std::vector<float>& samples,
                            int channels, int sample_rate);
