# Fails unless the plug-in module exports its factory and none of the FFTW
# symbols linked into it.
# Usage: cmake -DNM=<nm> -DMODULE=<module> -P CheckModuleExports.cmake

execute_process(COMMAND "${NM}" -D --defined-only "${MODULE}"
    OUTPUT_VARIABLE symbols
    RESULT_VARIABLE result)

if(NOT result EQUAL 0)
    message(FATAL_ERROR "${NM} could not read ${MODULE}")
endif()

if(NOT symbols MATCHES "GetPluginFactory")
    message(FATAL_ERROR "${MODULE} does not export GetPluginFactory")
endif()

string(REGEX MATCHALL "[^\n]*fftw[^\n]*" leaked "${symbols}")

if(leaked)
    list(JOIN leaked "\n" leakedLines)
    message(FATAL_ERROR "${MODULE} exports FFTW symbols:\n${leakedLines}")
endif()
