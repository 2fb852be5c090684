/*
 * Each parameter's normalised value is recorded at construction, refreshed on every finite change,
 * and restored through the host whenever a change brings NaN or an infinity; the destructor
 * unsubscribes every listener.
 */
#include "FiniteParameterGuard.h"

#include <cmath>

FiniteParameterGuard::FiniteParameterGuard (juce::AudioProcessor& processor) : parameters (processor.getParameters())
{
    lastFiniteValues.reserve ((size_t) parameters.size());

    for (auto* parameter : parameters)
    {
        lastFiniteValues.push_back (parameter->getValue());
        parameter->addListener (this);
    }
}

FiniteParameterGuard::~FiniteParameterGuard()
{
    for (auto* parameter : parameters)
        parameter->removeListener (this);
}

void FiniteParameterGuard::parameterValueChanged (int parameterIndex, float newValue)
{
    auto& parameter = *parameters[parameterIndex];
    auto& lastFinite = lastFiniteValues[(size_t) parameterIndex];
    const auto held = parameter.getValue();

    // Both are checked because an infinity arrives clamped, so the held value alone can look
    // finite.
    if (std::isfinite (newValue) && std::isfinite (held))
    {
        lastFinite = held;
        return;
    }

    // Heard by this guard too, as a finite value.
    parameter.setValueNotifyingHost (lastFinite);
}
