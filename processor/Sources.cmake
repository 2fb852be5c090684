set(QUELLON_PROCESSOR_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/ChannelState.cpp
    ${CMAKE_CURRENT_LIST_DIR}/FiniteParameterGuard.cpp
    ${CMAKE_CURRENT_LIST_DIR}/HalfBandOversampler.cpp
    ${CMAKE_CURRENT_LIST_DIR}/QuellonAudioProcessor.cpp
    ${CMAKE_CURRENT_LIST_DIR}/RealFft.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SavedStateChecks.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SavedStateScanner.cpp)
