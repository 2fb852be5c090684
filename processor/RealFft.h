#pragma once

#include <juce_core/juce_core.h>

struct fftwf_plan_s;

/** A real FFT of 2^order points on FFTW: an out-of-place forward (r2c) and
    inverse (c2r) plan, made once on two aligned buffers of its own and always
    executed on those. FFTW's plans for that case need no scratch memory, so
    performing a transform allocates nothing and takes FFTW's SIMD paths.

    Plans are made with FFTW_ESTIMATE, from measured plans known in advance
    where they apply: the same on every run and for every instance, so that
    two instances give bit-identical results.

    Planning is not thread-safe in FFTW; instances may be made and destroyed
    on any thread, under one lock. Performing transforms needs none, but one
    instance's buffers serve one transform at a time.
*/
class RealFft
{
public:
    explicit RealFft (int order);
    ~RealFft();

    int getSize() const noexcept { return size; }

    /** The forward transform's input and the inverse's output: getSize() samples. */
    float* getTimeData() noexcept { return timeData; }

    /** Bins 0 to getSize() / 2, each as its real then its imaginary part. */
    float* getSpectrumData() noexcept { return spectrumData; }

    /** Time data to spectrum; the time data are left as they were. */
    void performForward() noexcept;

    /** Spectrum to time data, unscaled: after performForward() it gives back
        getSize() times the input. Overwrites the spectrum. */
    void performInverse() noexcept;

private:
    int size;
    float* timeData = nullptr;
    float* spectrumData = nullptr;
    fftwf_plan_s* forwardPlan = nullptr;
    fftwf_plan_s* inversePlan = nullptr;

    void release() noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RealFft)
};
