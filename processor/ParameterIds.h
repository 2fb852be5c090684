#pragma once

// The one place that names the parameters: the layout, the presets, the state,
// processBlock and the editor's attachments all use these.
namespace ParameterIds
{
inline constexpr const char* sensitivity = "sensitivity";
inline constexpr const char* range = "range";
inline constexpr const char* selectivity = "selectivity";
inline constexpr const char* crossoverFreq = "crossoverFreq";
inline constexpr const char* attack = "attack";
inline constexpr const char* release = "release";
inline constexpr const char* listenMode = "listenMode";
inline constexpr const char* dryWet = "dryWet";
inline constexpr const char* bypass = "bypass";
inline constexpr const char* oversampling = "oversampling";
inline constexpr const char* processingMode = "processingMode";
} // namespace ParameterIds
