# Locates the Debian packages the plugin and its tests build with.
find_package(Threads REQUIRED)

find_path(VEK_RAPIDJSON_INCLUDE rapidjson/rapidjson.h REQUIRED)
add_library(vek_rapidjson INTERFACE)
target_include_directories(vek_rapidjson SYSTEM INTERFACE "${VEK_RAPIDJSON_INCLUDE}")
# Strings may hold NUL bytes and std::string is the natural exchange type.
target_compile_definitions(vek_rapidjson INTERFACE RAPIDJSON_HAS_STDSTRING=1)

find_path(VEK_YAML_INCLUDE yaml.h REQUIRED)
find_library(VEK_YAML_LIBRARY NAMES libyaml.a yaml REQUIRED)
add_library(vek_yaml INTERFACE)
target_include_directories(vek_yaml SYSTEM INTERFACE "${VEK_YAML_INCLUDE}")
target_link_libraries(vek_yaml INTERFACE "${VEK_YAML_LIBRARY}")

if(VEK_BUILD_TESTS)
  # Built inside each build so the 32-bit build gets its own copy.
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL SYSTEM)
  include(GoogleTest)
endif()
