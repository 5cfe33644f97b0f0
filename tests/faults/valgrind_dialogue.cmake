# Runs one whole dialogue of the program under valgrind memcheck in a fresh
# scratch folder: every choice, results read back, and refused reads and
# writes. Fails on any memory error and on definite or indirect leaks.
#
#   cmake -DVALGRIND=... -DPROGRAM=... -DSCRATCH=<folder> -P valgrind_dialogue.cmake

file(REMOVE_RECURSE "${SCRATCH}")
file(MAKE_DIRECTORY "${SCRATCH}/adir")
file(WRITE "${SCRATCH}/a.txt" "4\n0 1\n1 2\n2 3\n3 4\n")
file(WRITE "${SCRATCH}/b.txt" "5\n-1 10\n0 20\n1 30\n2 40\n3 50\n")
file(WRITE "${SCRATCH}/same.txt" "3\n2 1\n2 2\n2 3\n")
file(WRITE "${SCRATCH}/cut.txt" "2\n0 1\n1 2.5e")
file(WRITE "${SCRATCH}/huge.txt" "2000000000\n0 1\n")
file(WRITE "${SCRATCH}/stdin.txt"
  "1 a.txt 2 b.txt 3 sum.txt 4 diff.txt 5 prod.txt 6 inter.txt 7 line.txt\n"
  "1 missing.txt 1 adir 2 cut.txt 2 huge.txt 3 /dev/full 6 adir 7 missing/line.txt\n"
  "1 same.txt 2 a.txt 3 sum2.txt 7 line2.txt 1 b.txt 2 a.txt 5 prod2.txt\n"
  "9 x -3 6 inter2.txt 8\n")

execute_process(
  COMMAND "${VALGRIND}" --error-exitcode=99 --leak-check=full
          --errors-for-leak-kinds=definite,indirect --log-file=valgrind.log "${PROGRAM}"
  WORKING_DIRECTORY "${SCRATCH}"
  INPUT_FILE "${SCRATCH}/stdin.txt"
  OUTPUT_FILE "${SCRATCH}/stdout.txt"
  ERROR_FILE "${SCRATCH}/stderr.txt"
  RESULT_VARIABLE status)

# The dialogue has refusals, so the program ends with 1; memcheck's own
# status for errors is 99.
if(NOT status EQUAL 1)
  file(READ "${SCRATCH}/valgrind.log" log)
  message(FATAL_ERROR "memcheck found errors (status ${status}):\n${log}")
endif()
# The dialogue must have run to its end, not stopped at its first request.
foreach(result sum.txt diff.txt prod.txt inter.txt line.txt sum2.txt prod2.txt inter2.txt)
  if(NOT EXISTS "${SCRATCH}/${result}")
    message(FATAL_ERROR "the dialogue under memcheck wrote no ${result}")
  endif()
endforeach()
