# How the test programs are compiled. Their own code needs line tables for a failure's
# backtrace, not full debug information or full optimisation: -O1 -g1 halves the
# time of compiling it. The headers nearly every test file includes (GoogleTest,
# GoogleMock, JSON, fmt and the standard library's) are compiled once per build, into
# pelmora_test_support's precompiled header, which every test program reuses.
option(PELMORA_PRECOMPILED_HEADERS "Precompile the test programs' common headers" ON)

set(PELMORA_TEST_PRECOMPILED_HEADERS
  <gtest/gtest.h> <gmock/gmock.h> <nlohmann/json.hpp> <fmt/format.h>
  <algorithm> <atomic> <chrono> <condition_variable> <cstdint> <filesystem> <fstream>
  <functional> <map> <memory> <mutex> <optional> <set> <sstream> <string> <string_view>
  <thread> <utility> <vector>)

# `support` holds the header; each of `programs` takes it as it is (same flags).
function(pelmora_test_programs support)
  foreach(target ${support} ${ARGN})
    target_compile_options(${target} PRIVATE -O1 -g1)
  endforeach()
  if(NOT PELMORA_PRECOMPILED_HEADERS)
    return()
  endif()
  target_precompile_headers(${support} PRIVATE ${PELMORA_TEST_PRECOMPILED_HEADERS})
  foreach(program ${ARGN})
    target_precompile_headers(${program} REUSE_FROM ${support})
  endforeach()
endfunction()
