# cmake -DGROFF=... -DPAGE=... -DVERSION=... [-DMAN=...] -P check_man_page.cmake: fails on any
# warning of groff's, on a footer without the version, and where man cannot
# find the page in the build tree's share/man.
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C.UTF-8 ${GROFF} -man -ww -z ${PAGE}
  RESULT_VARIABLE status
  ERROR_VARIABLE warnings)
if(NOT status EQUAL 0 OR NOT warnings STREQUAL "")
  message(FATAL_ERROR "groff -man -ww on ${PAGE} (status ${status}):\n${warnings}")
endif()

execute_process(
  COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C ${GROFF} -man -Tascii -P-c -P-b -P-u ${PAGE}
  OUTPUT_VARIABLE text)
string(REGEX MATCH "[^\n]*\n*$" footer "${text}")
if(NOT footer MATCHES "Vesk2 ${VERSION}" OR text MATCHES "@[A-Za-z_]+@")
  message(FATAL_ERROR "${PAGE}: the footer is '${footer}', not of Vesk2 ${VERSION}, or a variable is left in the page")
endif()

if(MAN)
  get_filename_component(section_dir ${PAGE} DIRECTORY)
  get_filename_component(man_dir ${section_dir} DIRECTORY)
  get_filename_component(name ${PAGE} NAME_WE)
  execute_process(COMMAND ${MAN} -M ${man_dir} -w ${name} OUTPUT_VARIABLE found OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT found STREQUAL PAGE)
    message(FATAL_ERROR "man -M ${man_dir} -w ${name} finds '${found}', not ${PAGE}")
  endif()
endif()
