#pragma once

/** One detected resonance, as the spectrum view draws it and the information
    panel shows it. */
struct ResonancePeak
{
    float frequencyHz = 0.0f;
    float depthDb = 0.0f; // positive: how far the peak is turned down
    float severity = 0.0f; // depthDb / 18 clamped to 0..1, the sort key
};
