// The shared library's objects all come from the static library; CMake wants one source.
