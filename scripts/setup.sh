#!/usr/bin/env bash
# Installs every Debian package that building, testing, benchmarking and the
# GUI tests need. Quiet and quick when everything is already there.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config git
    clang libclang-rt-14-dev
    juce-modules-source libfftw3-dev
    libgtest-dev libgmock-dev googletest libbenchmark-dev
    libasound2-dev libjack-jackd2-dev libfreetype-dev libfontconfig1-dev
    libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxcomposite-dev libxext-dev libgl-dev
    # Text without a display: JUCE reads its font folders from
    # /etc/fonts/fonts.conf and takes DejaVu Sans as the default typeface.
    fontconfig-config fonts-dejavu-core
    xvfb xauth x11-utils xdotool imagemagick python3
    # Real recordings for the tests, and sox to turn FLAC into WAV.
    alsa-utils hydrogen-drumkits sonic-pi-samples sox
    # A JACK server for the standalone's JACK test (dummy driver, no sound card).
    jackd2
    # Ardour 7, whose Lua session tool saves and reopens projects with the plug-in.
    ardour
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

echo "Installing: ${missing[*]}"
# jackd2 asks whether to allow realtime priority; the tests need none, and
# the question must never wait for an answer.
echo "jackd2 jackd/tweak_rt_limits boolean false" | $sudo debconf-set-selections
$sudo apt-get update -qq
# Through env, since sudo would drop a variable set in front of it.
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
