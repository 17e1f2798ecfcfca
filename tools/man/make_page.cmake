# Writes the man page of zelvrml or of one of its commands from the tool's
# own --help text, with help2man.
#   cmake -DHELP2MAN=... -DTOOL=... -DPAGE_COMMAND=info|"" -DDESCRIPTION=... \
#         -DVERSION=... -DOUTPUT=... -DSEE_ALSO="zelvrml-info(1), ..." -P make_page.cmake
if(PAGE_COMMAND STREQUAL "")
  set(_help "--help")
  set(_name "zelvrml")
else()
  set(_help "${PAGE_COMMAND} --help")
  set(_name "zelvrml-${PAGE_COMMAND}")
endif()
string(TOUPPER "${_name}" _title)
set(_include "${OUTPUT}.include")
file(WRITE "${_include}" "[SEE ALSO]\n${SEE_ALSO}\n")
execute_process(
  COMMAND "${HELP2MAN}" --no-info --section=1 "--manual=User Commands" --source=ZelVisVRML
          "--name=${DESCRIPTION}" "--version-string=${VERSION}" "--help-option=${_help}"
          "--include=${_include}" "--output=${OUTPUT}.tmp" "${TOOL}"
  RESULT_VARIABLE _result)
file(REMOVE "${_include}")
if(NOT _result EQUAL 0)
  message(FATAL_ERROR "help2man failed for '${_name}'")
endif()
file(READ "${OUTPUT}.tmp" _page)
file(REMOVE "${OUTPUT}.tmp")
# help2man names the page after the program; a command's page is named after
# the command.
string(REGEX REPLACE "\n\\.TH ZELVRML " "\n.TH ${_title} " _page "${_page}")
string(REGEX REPLACE "\n\\.SH NAME\nzelvrml " "\n.SH NAME\n${_name} " _page "${_page}")
file(WRITE "${OUTPUT}" "${_page}")
