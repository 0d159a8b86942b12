# How the test programs are compiled. Their own code needs line tables for a failure's
# backtrace, not full debug information or full optimisation: -O1 -g1 halves the
# time of compiling it. (A shared precompiled header saved a further sixth, but GCC
# writes the checkout's path into it, so a fresh clone missed the compiler cache for
# every test object; the cache serves far more.)
function(pelmora_test_programs)
  foreach(target ${ARGN})
    target_compile_options(${target} PRIVATE -O1 -g1)
  endforeach()
endfunction()
