# Fails where the object OBJECT defines a weak symbol, as `NM --defined-only`
# shows them (types W, V and u): the linker may pick such a definition for
# the whole program.
#
#   cmake -DNM=nm -DOBJECT=file.o -P check_no_weak_symbols.cmake
execute_process(COMMAND ${NM} --defined-only ${OBJECT} OUTPUT_VARIABLE symbols
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${OBJECT}")
endif()
string(REGEX MATCHALL "[^\n]* [WVu] [^\n]*" weak "${symbols}")
if(weak)
  list(JOIN weak "\n  " shown)
  message(FATAL_ERROR "${OBJECT} defines weak symbols:\n  ${shown}")
endif()
message(STATUS "${OBJECT}: no weak symbol")
