#pragma once

/** The block's suppressor settings: raw parameter values in their own units,
    read once per block by processBlock. A missing parameter reads as 0. */
struct SuppressorSettings
{
    float sensitivity = 0.0f;
    float range = 0.0f;
    float selectivity = 0.0f;
    float crossoverFreq = 0.0f;
    float attack = 0.0f;
    float release = 0.0f;
    bool listen = false;
};
