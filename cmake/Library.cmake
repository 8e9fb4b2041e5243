# What every file is compiled with. The flags must be the same throughout, or the precompiled
# header could not be shared.
add_library(quovix_common INTERFACE)
target_include_directories(quovix_common INTERFACE
  ${PROJECT_SOURCE_DIR}/src ${PROJECT_BINARY_DIR}/embedded)
target_compile_definitions(quovix_common INTERFACE JSON_USE_IMPLICIT_CONVERSIONS=0)
target_link_libraries(quovix_common INTERFACE
  Boost::headers nlohmann_json::nlohmann_json PkgConfig::fmt Threads::Threads)

file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/precompiled.cpp CONTENT "")
add_library(quovix_precompiled OBJECT ${PROJECT_BINARY_DIR}/precompiled.cpp)
target_link_libraries(quovix_precompiled PRIVATE quovix_common)
target_precompile_headers(quovix_precompiled PRIVATE
  <algorithm> <chrono> <expected> <filesystem> <functional> <map> <mutex> <ranges> <set> <thread>
  <unordered_map> <variant> <boost/asio/awaitable.hpp> <boost/asio/io_context.hpp>
  <boost/asio/steady_timer.hpp> <boost/asio/use_awaitable.hpp> <fmt/format.h> <nlohmann/json.hpp>)

# Makes the bytes of `file` available to `target`: for the name page/scripts/poll.js,
# `#include "page/scripts/poll.js.h"` gives the string_view `embedded::poll_js`.
function(quovix_embed target file name)
  set(header ${PROJECT_BINARY_DIR}/embedded/${name}.h)
  add_custom_command(OUTPUT ${header}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${file} -DOUTPUT=${header} -P ${PROJECT_SOURCE_DIR}/cmake/Embed.cmake
    DEPENDS ${file} ${PROJECT_SOURCE_DIR}/cmake/Embed.cmake
    COMMENT "Embedding ${name}")
  target_sources(${target} PRIVATE ${header})
endfunction()

# The library of the folder src/<folder>, and its tests from tests/unit/<folder>.
# USES names other folders, LINKS system libraries. Files that are not C++ are embedded.
function(quovix_library folder)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "USES;LINKS")
  set(target quovix_${folder})
  list(TRANSFORM arg_USES PREPEND quovix_)

  file(GLOB_RECURSE files CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} *)
  list(REMOVE_ITEM files CMakeLists.txt main.cpp)
  add_library(${target} STATIC ${PROJECT_BINARY_DIR}/precompiled.cpp)
  foreach(file IN LISTS files)
    if(file MATCHES "\\.(cpp|h)$")
      target_sources(${target} PRIVATE ${file})
    else()
      quovix_embed(${target} ${CMAKE_CURRENT_SOURCE_DIR}/${file} ${folder}/${file})
    endif()
  endforeach()
  target_link_libraries(${target} PUBLIC quovix_common ${arg_USES} PRIVATE ${arg_LINKS})
  target_precompile_headers(${target} REUSE_FROM quovix_precompiled)

  file(GLOB_RECURSE tests CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/unit/${folder}/*.cpp)
  if(QUOVIX_TESTS AND tests)
    add_executable(${folder}_test ${tests})
    target_include_directories(${folder}_test PRIVATE ${PROJECT_SOURCE_DIR}/tests/unit)
    target_link_libraries(${folder}_test PRIVATE ${target} ${arg_LINKS} GTest::gmock_main)
    target_precompile_headers(${folder}_test REUSE_FROM quovix_precompiled)
    set_target_properties(${folder}_test PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tests)
    add_test(NAME ${folder} COMMAND ${folder}_test --gtest_brief=1 WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
  endif()
endfunction()
