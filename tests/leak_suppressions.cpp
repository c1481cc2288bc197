// Built into every test program and the fuzz seed generator. Debian's x265 3.5 leaks a block on
// every encoder open and close (the test streams are made with it), and x264 leaks its parameter
// strings when it refuses to open; neither is ours to fix. LeakSanitizer reads this hook at
// start-up, so leaks that any other module makes are still reported; other builds never call it.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
  return "leak:libx265.so\n"
         "leak:libx264.so\n";
}
