# The Windows hand-out: the programs and README.txt, a short text on the
# port names and the exit statuses, in one zip (cmake --workflow --preset
# windows-handout). The text is taken from the parts of the README marked
# for it, so that it says what the README says.
file(READ ${PROJECT_SOURCE_DIR}/README.md readme)
set(handout_parts "")
set(rest "${readme}")
while(TRUE)
    string(FIND "${rest}" "<!-- handout -->" begin)
    if(begin EQUAL -1)
        break()
    endif()
    string(SUBSTRING "${rest}" ${begin} -1 rest)
    string(LENGTH "<!-- handout -->\n" marker)
    string(SUBSTRING "${rest}" ${marker} -1 rest)
    string(FIND "${rest}" "<!-- /handout -->" end)
    if(end EQUAL -1)
        message(FATAL_ERROR "README.md: a handout part has no end marker")
    endif()
    string(SUBSTRING "${rest}" 0 ${end} part)
    string(APPEND handout_parts "${part}\n")
    string(SUBSTRING "${rest}" ${end} -1 rest)
endwhile()
if(handout_parts STREQUAL "")
    message(FATAL_ERROR "README.md: no part is marked for the hand-out")
endif()

set(handout_text "CMOS image-sensor board kit ${PROJECT_VERSION}, for Windows

The programs in bin\\ each do one thing with the board over its serial line
(500000 baud, 8 data bits, even parity, two stop bits): send one command,
ask for one block of state and show it, or upload a firmware image. They
need nothing else installed. Run one with no arguments to see its usage.

${handout_parts}")
file(WRITE ${PROJECT_BINARY_DIR}/README.txt "${handout_text}")
install(FILES ${PROJECT_BINARY_DIR}/README.txt DESTINATION . COMPONENT programs)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME cmos-board-kit)
set(CPACK_PACKAGE_FILE_NAME "cmos-board-kit-${PROJECT_VERSION}-windows-x64")
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/handout)
include(CPack)
