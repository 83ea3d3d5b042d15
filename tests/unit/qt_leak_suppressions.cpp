// Tests that load Qt's font database: fontconfig leaves parts of its parsed configuration
// unreachable, which is fontconfig's leak, not ours. LeakSanitizer asks for this list.
extern "C" const char* __lsan_default_suppressions();

extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
