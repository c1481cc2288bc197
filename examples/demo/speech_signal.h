#pragma once

#include <vector>

// A speech-like test signal: phrases of voiced syllables (a glottal pulse
// train through moving vowel formants, with a falling pitch), some with a
// fricative onset, separated by pauses in which only a low room noise is
// left, so that voice-activity detection has something to drop and noise
// suppression something to remove. Interleaved floats in [-1, 1]; the
// channels differ slightly (a small delay, gain and their own noise).
std::vector<float> synthesize_speech(int sample_rate, int channels, double seconds);
