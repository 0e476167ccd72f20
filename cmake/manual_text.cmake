# The manual page as plain text, for a system without man (the Windows zip's
# MANUAL.txt): cmake -DGROFF=... -DPAGE=quentar.1 -DTEXT=MANUAL.txt -P this.
# UTF-8 (the page's \(mu and \(*m as themselves) without bold, underline or
# overstrike, so that any editor shows it.
execute_process(COMMAND ${CMAKE_COMMAND} -E env GROFF_NO_SGR=1 ${GROFF} -man -Tutf8 -P-bcou ${PAGE}
  OUTPUT_FILE ${TEXT} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE ${TEXT})
  message(FATAL_ERROR "groff could not make ${TEXT} from ${PAGE}: ${status}")
endif()
