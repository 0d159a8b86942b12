# Our own targets build warning-free, and warnings are errors so they stay that way.
# Third-party headers come in as system includes and are not held to this.
function(pelmora_warnings target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wnon-virtual-dtor
    -Woverloaded-virtual -Wimplicit-fallthrough)
  # The fuzz build (another compiler) reports its warnings without stopping.
  if(PELMORA_WARNINGS_AS_ERRORS)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
