# Compile definitions shared by the plug-in and by everything that links its
# code (tests, benchmarks), so that all of them see the same JUCE.
function(quellon_configure_shared_code target)
    target_compile_definitions(${target}
        PUBLIC
            JUCE_WEB_BROWSER=0
            JUCE_USE_CURL=0
            JUCE_USE_FLAC=0
            JUCE_USE_OGGVORBIS=0
            JUCE_VST3_CAN_REPLACE_VST2=0
            JUCE_DISPLAY_SPLASH_SCREEN=0
            JUCE_REPORT_APP_USAGE=0
            JUCE_STRICT_REFCOUNTEDPOINTER=1
            # The standalone offers JACK beside ALSA. JUCE opens libjack only
            # at run time, so it still starts where JACK is not installed.
            JUCE_JACK=1
            # The engine plans FFTW itself (RealFft); juce::dsp::FFT, which the
            # tests and benchmarks use, runs on the same FFTW: JUCE's own
            # engine is many times slower.
            JUCE_DSP_USE_STATIC_FFTW=1)

    find_library(QUELLON_FFTW3F_STATIC NAMES libfftw3f.a REQUIRED)
    target_link_libraries(${target} PUBLIC ${QUELLON_FFTW3F_STATIC})
endfunction()

# Lets a test or benchmark executable use the shared code as compiled for the
# plug-in: its headers and definitions, but not the JUCE module sources again.
function(quellon_use_shared_code target)
    target_include_directories(${target} PUBLIC $<TARGET_PROPERTY:Quellon,INCLUDE_DIRECTORIES>)
    target_compile_definitions(${target} PUBLIC $<TARGET_PROPERTY:Quellon,COMPILE_DEFINITIONS>)
    target_link_libraries(${target} PUBLIC Quellon)
endfunction()

# The engine's hot loops vectorise only when the compiler may treat maths
# functions as pure and ignore floating-point traps; results are unchanged.
# Contraction into fused multiply-adds stays off, so every target computes
# the same sums. Never -ffast-math: it would reorder the arithmetic.
function(quellon_optimise_engine_sources)
    set_source_files_properties(${ARGN}
        PROPERTIES COMPILE_OPTIONS "-fno-math-errno;-fno-trapping-math;-ffp-contract=off")
endfunction()
