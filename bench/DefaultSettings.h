#pragma once

#include "processor/SuppressorSettings.h"

/** The suppressor settings of a fresh processor: its parameters' defaults. */
inline SuppressorSettings defaultSettings()
{
    SuppressorSettings settings;
    settings.sensitivity = 50.0f;
    settings.range = 12.0f;
    settings.selectivity = 50.0f;
    settings.crossoverFreq = 20.0f;
    settings.attack = 3.0f;
    settings.release = 100.0f;
    return settings;
}
