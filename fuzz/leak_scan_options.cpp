// LeakSanitizer's options for every fuzz target. A binding value is 20 bytes in the 64-bit
// layout, so in an array of them every other value's arena pointer lies on a 4-byte boundary:
// the leak scan must read pointers at any alignment, or an arena held only by such an element
// is reported as leaked while its owner still lives.
extern "C" const char* __lsan_default_options() { return "use_unaligned=1"; }
