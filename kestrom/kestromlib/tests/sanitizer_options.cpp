// The window tests start SDL's X11 video part and Mesa's OpenGL driver, which keep memory LeakSanitizer reports.
// The suppressions live in scripts/. The slow unwinder is not asked for: it deadlocks inside the driver's shader
// compiler, which registers its code's unwind tables while an allocation is being unwound.
extern "C" const char* __lsan_default_options()
{
    // The test data folder is kestrom/kestromlib/tests/data.
    return "suppressions=" DRAVIK_TEST_DATA_DIR "/../../../../scripts/lsan_suppressions.txt";
}
