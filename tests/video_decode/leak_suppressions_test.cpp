// libx265, which makes the test streams, leaks a few of its own buffers when
// an encoder closes; those are not this library's. The sanitizer runtime
// looks this hook up by name.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
  return "leak:libx265.so\n";
}
