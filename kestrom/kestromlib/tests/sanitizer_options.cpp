// The window tests start SDL's X11 video part and Mesa's OpenGL driver, which keep memory LeakSanitizer reports.
// The suppressions live in scripts/; matching them needs whole stacks through libraries without frame pointers.
extern "C" const char* __asan_default_options()
{
    return "fast_unwind_on_malloc=0";
}

extern "C" const char* __lsan_default_options()
{
    // The test data folder is kestrom/kestromlib/tests/data.
    return "suppressions=" DRAVIK_TEST_DATA_DIR "/../../../../scripts/lsan_suppressions.txt";
}
