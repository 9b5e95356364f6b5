// Options the sanitizer runtimes read at start-up. Tests check what a failed allocation
// does, so the address and thread sanitizers must return null rather than stop the program.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }
extern "C" const char* __tsan_default_options() { return "allocator_may_return_null=1"; }
