# Sanitizer builds: every target of the tree, JUCE's modules included, is
# instrumented, so that a fault is caught wherever in the shared code it lies.
#   -DQUELLON_SANITIZERS=address;undefined   (the test suite under ASan + UBSan)
#   -DQUELLON_SANITIZERS=thread              (the concurrency stress test)
set(QUELLON_SANITIZERS "" CACHE STRING "Sanitizers to build every target with, e.g. address;undefined or thread")

if(QUELLON_SANITIZERS)
    list(JOIN QUELLON_SANITIZERS "," sanitizerList)
    # -O1 and line tables only: JUCE's big unity sources compile several
    # times faster than at -O3 with full debug information, and reports still
    # name file and line.
    add_compile_options(-fsanitize=${sanitizerList} -fno-omit-frame-pointer -O1 -g1)
    add_link_options(-fsanitize=${sanitizerList})

    # The loader runs the per-bin passes' CPU dispatch before any sanitizer's
    # runtime has started; instrumented (ThreadSanitizer does), it crashes.
    # Sanitized trees build each pass once, for the baseline CPU.
    add_compile_definitions(QUELLON_NO_CPU_DISPATCH=1)

    # ThreadSanitizer's suppressions name functions. Kept out of line, no
    # function loses its name to a caller whose returns share its code.
    if("thread" IN_LIST QUELLON_SANITIZERS)
        add_compile_options(-fno-inline)
    endif()

    # An undefined-behaviour report must fail the run, not scroll past.
    if("undefined" IN_LIST QUELLON_SANITIZERS)
        add_compile_options(-fno-sanitize-recover=undefined)
    endif()
endif()

# Fuzzers: coverage feedback from every target, JUCE's XML parser included;
# only the fuzzer executables link libFuzzer's main.
if(QUELLON_BUILD_FUZZERS)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "QUELLON_BUILD_FUZZERS needs clang")
    endif()
    add_compile_options(-fsanitize=fuzzer-no-link)
    add_compile_definitions(QUELLON_NO_CPU_DISPATCH=1)
endif()
