# Fails when running lupdate over the sources would change the catalogue's
# source: a text was added, changed or removed without the catalogue.
# -DLUPDATE=<program> -DCATALOGUE=<.ts> -DCOPY=<scratch .ts> -DARGUMENTS=<list>
configure_file(${CATALOGUE} ${COPY} COPYONLY)
execute_process(COMMAND ${LUPDATE} ${ARGUMENTS} -ts ${COPY}
                RESULT_VARIABLE result OUTPUT_QUIET ERROR_QUIET)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "lupdate failed (${result})")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${CATALOGUE} ${COPY} RESULT_VARIABLE differs)
if(differs)
    execute_process(COMMAND diff -u ${CATALOGUE} ${COPY})
    message(FATAL_ERROR "zh_CN.ts is not in step with the sources: run the lupdate target and translate")
endif()
