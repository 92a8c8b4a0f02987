# cmake -DCLANG_FORMAT=... -DGIT=... -DSOURCE_DIR=... -P check_format.cmake: fails
# when a C++ source that git tracks is not laid out as .clang-format says, and
# names the first place in each such file.
execute_process(
  COMMAND ${GIT} ls-files -- "*.h" "*.cpp"
  WORKING_DIRECTORY ${SOURCE_DIR}
  RESULT_VARIABLE status
  OUTPUT_VARIABLE listed
  OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "git ls-files in ${SOURCE_DIR} failed (status ${status})")
endif()
string(REPLACE "\n" ";" sources "${listed}")
execute_process(
  COMMAND ${CLANG_FORMAT} --style=file --dry-run --Werror --ferror-limit=1 ${sources}
  WORKING_DIRECTORY ${SOURCE_DIR}
  RESULT_VARIABLE status
  ERROR_VARIABLE faults)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${faults}\nThese sources differ from .clang-format's layout; to lay out every source, run in "
                      "${SOURCE_DIR}:\n  git ls-files -z -- '*.h' '*.cpp' | xargs -0 ${CLANG_FORMAT} -i")
endif()
