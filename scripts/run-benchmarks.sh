#!/usr/bin/env bash
# Runs the benchmarks of a built tree and prints the ratios the engine is held
# to, each from the fastest of several repetitions:
#   scripts/run-benchmarks.sh [build dir] [repetitions] [baseline build dir]
# Given the build of an earlier commit as a baseline, processBlock is timed
# there too, in runs alternating with this build's so that both meet the same
# load, and the speed-ups are printed.
set -euo pipefail
cd "$(dirname "$0")/.."

dir=${1:-build}
repetitions=${2:-9}
baseline=${3:-}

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

# One run of processBlock at 48 kHz in a build: name and CPU time in
# microseconds. Earlier builds of this benchmark crash on exit, after their
# results, so its exit status is ignored: a missing result shows as 0.
processBlockRun() {
    ("$1/bench/QuellonProcessBenchmarks" --benchmark_filter='^processBlock(Unheard)?/rate:48000/' --benchmark_format=json \
        || true) 2>/dev/null |
        awk -F'[:,]' '
            /"name"/ { split($0, quoted, "\""); name = quoted[4] }
            /"cpu_time"/ { print name, $2 + 0 }'
}

juceFft=$(find "$dir/bench" -type f -name QuellonJuceFftBenchmarks -perm -u+x | head -n 1)
results=$( (fastest "$juceFft" | sed 's/^/juce./'; fastest "$dir/bench/QuellonBenchmarks") )

echo "$results" | awk '
    { time[$1] = $2; counter[$1] = $3 }
    $1 ~ /^fftwPair\// && (bestFftw == "" || $2 < time[bestFftw]) { bestFftw = $1 }
    END {
        pair = time["realFftPair"]; juceFftw = time["juceFftPair"]; juceOwn = time["juce.juceFftPair"]
        printf "FFT pair (2048), RealFft / best direct FFTW plan: %6.3f  (at most 1.15)\n", pair / time[bestFftw]
        printf "FFT pair (2048), RealFft / JUCE engine:           %6.3f  (at most 0.2)\n", pair / juceOwn
        printf "FFT pair (2048), JUCE on FFTW / RealFft:          %6.3f\n", juceFftw / pair
        printf "Frame, worst case / JUCE-on-FFTW pair:            %6.3f  (at most 2.5)\n", time["frameWorstCase"] / juceFftw
        printf "Frame, realistic / JUCE-on-FFTW pair:             %6.3f  (at most 2.0)\n", time["frameRealistic"] / juceFftw
        printf "Oversampler up+down, stereo 512 / JUCE:           %6.3f  (at most 0.6)\n", time["oversamplerUpDown"] / time["juceOversamplerUpDown"]
        printf "Oversampler up+down per sample and channel:       %5.2f ns\n", counter["oversamplerUpDown"] * 1e9
        for (f = 1; f <= 4; f *= 2)
            printf "Real-time factor, engine, stereo 48 kHz, %dx:     %8.5f  (CPU s per s of audio)\n", f, counter["realTime/factor:" f]
        printf "\nFFT pair: RealFft %.2f us, best direct FFTW plan %.2f us (%s), JUCE on FFTW %.2f us, JUCE engine %.2f us\n", pair, time[bestFftw], bestFftw, juceFftw, juceOwn
        printf "Frame: worst %.2f us, realistic %.2f us\n\n", time["frameWorstCase"], time["frameRealistic"]
    }'

for ((i = 0; i < repetitions; ++i)); do
    processBlockRun "$dir" | sed 's/^/current /'
    if [ -n "$baseline" ]; then
        processBlockRun "$baseline" | sed 's/^/baseline /'
    fi
done | awk -v hasBaseline="${baseline:+1}" '
    { key = $1 " " $2; if (!(key in best) || $3 < best[key]) best[key] = $3 }
    END {
        for (choice = 0; choice <= 2; ++choice)
            for (block = 64; block <= 512; block *= 8) {
                name = "processBlock/rate:48000/block:" block "/oversampling:" choice
                now = best["current " name]
                printf "processBlock, stereo 48 kHz, %dx, block %3d: %7.2f us, %.5f CPU s per s of audio", 2 ^ choice, block, now, now * 48000e-6 / block
                if (hasBaseline) {
                    before = best["baseline " name]
                    speedUp[choice, block] = before / now
                    printf "; baseline %7.2f us, %.2fx as fast", before, speedUp[choice, block]
                }
                printf "\n"
            }
        if (hasBaseline)
            printf "processBlock at 1x, speed-up over the baseline: block 64 %.2f, block 512 %.2f  (at least 1.5)\n", speedUp[0, 64], speedUp[0, 512]
        # Bypassed and all-dry blocks run the signal path unheard.
        split("bypassed host-bypassed all-dry", unheard, " ")
        for (choice = 0; choice <= 2; ++choice)
            for (block = 64; block <= 512; block *= 8) {
                processed = best["current processBlock/rate:48000/block:" block "/oversampling:" choice]
                printf "processBlock, stereo 48 kHz, %dx, block %3d, against processed:", 2 ^ choice, block
                for (heard = 1; heard <= 3; ++heard) {
                    t = best["current processBlockUnheard/rate:48000/block:" block "/oversampling:" choice "/heard:" heard]
                    printf " %s %.2f us (%.2f)", unheard[heard], t, t / processed
                }
                printf "\n"
            }
    }'

# Loading a state, per kind of text: setStateInformation's time per byte at
# each size up to the bound on a state's size; its growth, the largest ratio
# of the time per byte at a size to that at a smaller size (a fixed cost per
# call makes the smallest states dearer per byte, which is no growth); and the
# checks' time over JUCE's own parse of the same text. Then the time to refuse
# a text of 4 MiB, far beyond the bound.
"$dir/bench/QuellonStateBenchmarks" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true \
    --benchmark_format=json 2>/dev/null |
    awk -F'[:,]' '
        /"name"/ { split($0, quoted, "\""); name = quoted[4] }
        /"cpu_time"/ { cpu = $2 }
        /"bytes"/ { bytes = $2 }
        /^ *}/ && name ~ /_min$/ { sub(/_min$/, "", name); print name, cpu * 1000 / bytes, bytes; name = "" }' |
    awk '
        $1 ~ /^stateRefusal\// { refusal = $2 * $3; refusedBytes = $3; next }
        { split($1, part, "/"); perByte[part[1], part[2], part[3]] = $2
          if (!(part[2] in seen)) { seen[part[2]] = 1; kinds[++numKinds] = part[2] } }
        END {
            split("1024 16384 65536", sizes, " ")
            printf "\nState load, ns per byte at 1 KiB, 16 KiB, 64 KiB; growth (at most 2);"
            printf " checks over JUCE parse at each size (below 1)\n"
            for (k = 1; k <= numKinds; ++k) {
                kind = kinds[k]; growth = 0
                printf "  %-32s", kind
                for (s = 1; s <= 3; ++s) {
                    t = perByte["stateLoad", kind, sizes[s]]
                    printf " %8.3f", t
                    for (smaller = 1; smaller < s; ++smaller)
                        if (t / perByte["stateLoad", kind, sizes[smaller]] > growth)
                            growth = t / perByte["stateLoad", kind, sizes[smaller]]
                }
                printf "   growth %5.2f   checks/parse", growth
                for (s = 1; s <= 3; ++s) {
                    parse = perByte["juceParse", kind, sizes[s]]
                    if (parse == "") printf "     -"
                    else printf " %5.3f", perByte["checks", kind, sizes[s]] / parse
                }
                printf "\n"
            }
            printf "State load refused beyond the bound, text of %d bytes: %.1f ns\n", refusedBytes - 9, refusal
        }'
