set(QUELLON_EDITOR_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/GainReductionDisplay.cpp
    ${CMAKE_CURRENT_LIST_DIR}/IntelligencePanel.cpp
    ${CMAKE_CURRENT_LIST_DIR}/InteractiveSpectrum.cpp
    ${CMAKE_CURRENT_LIST_DIR}/OndrelLogoComponent.cpp
    ${CMAKE_CURRENT_LIST_DIR}/OndrelMeter.cpp
    ${CMAKE_CURRENT_LIST_DIR}/QuellonAudioProcessorEditor.cpp
    ${CMAKE_CURRENT_LIST_DIR}/QuellonLookAndFeel.cpp)
