#!/usr/bin/env bash
# Runs the benchmarks of a built tree and prints the ratios the engine is held
# to, each from the fastest of several repetitions:
#   scripts/run-benchmarks.sh [build dir] [repetitions]
set -euo pipefail
cd "$(dirname "$0")/.."

dir=${1:-build}
repetitions=${2:-9}

# One line per benchmark: name, CPU time in microseconds, and its real-time
# or per-sample counter (0 if it has none).
fastest() {
    "$1" --benchmark_repetitions="$repetitions" --benchmark_report_aggregates_only=true \
        --benchmark_format=json 2>/dev/null |
        awk -F'[:,]' '
            /"name"/ { split($0, quoted, "\""); name = quoted[4]; counter = 0 }
            /"realTimeFactor"|"perInputSample"/ { counter = $2 }
            /"cpu_time"/ { cpu = $2 }
            /^ *}/ && name ~ /_min$/ { sub(/_min$/, "", name); print name, cpu + 0, counter + 0; name = "" }'
}

juceFft=$(find "$dir/bench" -type f -name QuellonJuceFftBenchmarks -perm -u+x | head -n 1)
results=$( (fastest "$juceFft" | sed 's/^/juce./'; fastest "$dir/bench/QuellonBenchmarks") )

echo "$results" | awk '
    { time[$1] = $2; counter[$1] = $3 }
    END {
        printf "FFT pair (2048), FFTW / JUCE engine:       %6.3f  (at most 0.2)\n", time["fftPair"] / time["juce.fftPair"]
        printf "Frame, worst case / FFT pair:              %6.3f  (at most 2.5)\n", time["frameWorstCase"] / time["fftPair"]
        printf "Frame, realistic / FFT pair:               %6.3f  (at most 2.0)\n", time["frameRealistic"] / time["fftPair"]
        printf "Oversampler up+down, stereo 512 / JUCE:    %6.3f  (at most 0.6)\n", time["oversamplerUpDown"] / time["juceOversamplerUpDown"]
        printf "Oversampler up+down per sample and channel: %5.2f ns\n", counter["oversamplerUpDown"] * 1e9
        for (f = 1; f <= 4; f *= 2)
            printf "Real-time factor, stereo 48 kHz, %dx:       %8.5f  (CPU s per s of audio)\n", f, counter["realTime/factor:" f]
        printf "\nFFT pair: %.2f us (JUCE engine %.2f us); frame: worst %.2f us, realistic %.2f us\n", time["fftPair"], time["juce.fftPair"], time["frameWorstCase"], time["frameRealistic"]
    }'
