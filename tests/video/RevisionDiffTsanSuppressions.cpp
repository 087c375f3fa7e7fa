// Under ThreadSanitizer: FFmpeg's frame-threaded decoding hands pictures between its
// worker threads through atomics inside libavcodec and libavutil, which are not
// instrumented, so freeing a picture that a decoder thread allocated looks like a race.
// Those reports come from inside FFmpeg only; races in our own code still fail.
// Likewise Pango starts fontconfig's initialisation on a thread of its own while the
// drawing of a test frame goes on reading fontconfig's state, both inside fontconfig.

#if defined(__SANITIZE_THREAD__)
extern "C" const char* __tsan_default_suppressions() {
    return "race:libavcodec.so\n"
           "race:libavutil.so\n"
           "race:libfontconfig.so\n";
}
#endif
