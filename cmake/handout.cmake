# The Windows hand-out: the programs and README.txt in one zip (cmake
# --workflow --preset windows-handout). README.txt is the parts of the README
# marked for it, as plain text with Windows line ends (handout_text.cmake),
# so that it says what the README says.
include(${CMAKE_CURRENT_LIST_DIR}/handout_text.cmake)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/README.md)
file(READ ${PROJECT_SOURCE_DIR}/README.md readme)
handout_text("${readme}" handout_parts)

set(handout_title "CMOS image-sensor board kit ${PROJECT_VERSION}, for Windows")
string(LENGTH "${handout_title}" title_length)
string(REPEAT "=" ${title_length} title_rule)
set(handout_text "${handout_title}
${title_rule}

The programs in bin\\ each do one thing with the board over its serial line
(500000 baud, 8 data bits, even parity, two stop bits): send one command,
ask for one block of state and show it, or upload a firmware image. They
need nothing else installed. Run one with no arguments to see its usage.

${handout_parts}")
# file(CONFIGURE) ends each line of its content with the style asked for, and
# writes no other translation on any host; each @ of the text is spelt as a
# variable that holds one, so that nothing in it is taken for a variable.
set(handout_at "@")
string(REPLACE "@" "@handout_at@" handout_text "${handout_text}")
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/README.txt CONTENT "${handout_text}" @ONLY NEWLINE_STYLE CRLF)
install(FILES ${PROJECT_BINARY_DIR}/README.txt DESTINATION . COMPONENT programs)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME cmos-board-kit)
set(CPACK_PACKAGE_FILE_NAME "cmos-board-kit-${PROJECT_VERSION}-windows-x64")
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/handout)
include(CPack)
