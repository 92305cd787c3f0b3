# One case of the hand-out's text from Markdown (cmake/handout_text.cmake):
# cmake -DCASE=NAME -P handout_text_test.cmake. Converts and CrlfReadme turn
# handout_fixture.md, as written and with CRLF line ends (a Windows checkout),
# into handout_fixture.txt; every other case is Markdown that must stop the
# configure, with the message the test expects.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/handout_text.cmake)

set(NoEndMarker "<!-- handout -->\ntext\n")
set(EndMarkerAlone "text\n<!-- /handout -->\n")
set(NothingMarked "text\n")
set(EmptyPart "<!-- handout -->\n\n<!-- /handout -->\n")
set(LinuxAsideWithoutEnd "<!-- handout -->\ntext<!-- linux --> on Linux\n<!-- /handout -->\n")
set(LongCodeSpan "<!-- handout -->\nthe ``a`b`` span\n<!-- /handout -->\n")
set(UnpairedBacktick "<!-- handout -->\nthe `a span\n<!-- /handout -->\n")
set(BacktickInCodeBlock "<!-- handout -->\n    echo `date`\n<!-- /handout -->\n")

if(CASE STREQUAL "Converts" OR CASE STREQUAL "CrlfReadme")
    file(READ ${CMAKE_CURRENT_LIST_DIR}/handout_fixture.md markdown)
    if(CASE STREQUAL "CrlfReadme")
        string(REPLACE "\n" "\r\n" markdown "${markdown}")
    endif()
    file(READ ${CMAKE_CURRENT_LIST_DIR}/handout_fixture.txt expected)
    handout_text("${markdown}" text)
    if(NOT text STREQUAL expected)
        message(FATAL_ERROR "the text is not handout_fixture.txt but:\n${text}")
    endif()
    message(STATUS "the text is handout_fixture.txt")
elseif(DEFINED ${CASE})
    handout_text("${${CASE}}" text)
    message(FATAL_ERROR "converted, not refused:\n${text}")
else()
    message(FATAL_ERROR "no case ${CASE}")
endif()
