// Read by LeakSanitizer in the sanitizer build of the widget tests.
//
// fontconfig 2.14 loses a small block while it parses its configuration, once per
// process when Qt first loads the font list. Whether LeakSanitizer sees it depends on
// what is left on the stack, so it shows in one test process and not in another. The
// library has no frame pointers, so its allocation stacks name only the library.
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
