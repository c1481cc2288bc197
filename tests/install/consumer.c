/* A program of a library user's: built as C against the installed header and
 * library only, it converts a black 2 x 2 picture. */
#include <quelmo_codecs.h>
#include <stdio.h>

int main(void) {
  const uint8_t i420[6] = {16, 16, 16, 16, 128, 128};
  uint8_t rgba[16] = {0};
  YUV420PtoRGBA32(i420, rgba, 2, 2);
  for (int i = 0; i < 16; ++i) {
    if (rgba[i] != (i % 4 == 3 ? 255 : 0)) {
      fprintf(stderr, "byte %d is %d\n", i, rgba[i]);
      return 1;
    }
  }
  if (GetLastErrorCode() != QC_ERROR_NONE) return 1;
  puts("consumer: converted");
  return 0;
}
