set(QUELLON_EDITOR_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/GainReductionDisplay.cpp
    ${CMAKE_CURRENT_LIST_DIR}/InteractiveSpectrum.cpp
    ${CMAKE_CURRENT_LIST_DIR}/QuellonLookAndFeel.cpp)
