# The warning set for the project's own targets, applied PRIVATE so that
# consumers of a target never inherit it.
function(tabfunc_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wconversion -Wshadow)
  if(TABFUNC_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
