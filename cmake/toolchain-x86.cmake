# The 32-bit reference build: the host's record layouts hold exactly here. Arithmetic is SSE2's
# IEEE single and double precision, as on the reference platform: x87 extended precision would
# round products and number readings twice. CMakeLists.txt adds VEK_X86_SSE2_FLAGS to every
# compile rather than to the cached flags, so that a build folder configured before them
# computes the same.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
set(CMAKE_C_FLAGS_INIT -m32)
set(CMAKE_CXX_FLAGS_INIT -m32)
set(VEK_X86_SSE2_FLAGS -msse2 -mfpmath=sse)
set(CMAKE_EXE_LINKER_FLAGS_INIT -m32)
set(CMAKE_SHARED_LINKER_FLAGS_INIT -m32)
set(CMAKE_MODULE_LINKER_FLAGS_INIT -m32)
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
