#include "RealFft.h"

#include <fftw3.h>

#include <algorithm>
#include <mutex>
#include <new>

namespace
{
// FFTW's planner keeps global state; hosts make and destroy plug-in
// instances on several threads.
std::mutex& plannerLock()
{
    static std::mutex lock;
    return lock;
}

fftwf_complex* asComplex (float* data) noexcept { return reinterpret_cast<fftwf_complex*> (data); }
} // namespace

RealFft::RealFft (int order) : size (1 << order)
{
    jassert (order >= 1 && order <= 24);
    const auto numSpectrumFloats = 2 * (size / 2 + 1);

    const std::lock_guard<std::mutex> lock (plannerLock());
    timeData = fftwf_alloc_real ((size_t) size);
    spectrumData = fftwf_alloc_real ((size_t) numSpectrumFloats);

    if (timeData != nullptr && spectrumData != nullptr)
    {
        forwardPlan =
            fftwf_plan_dft_r2c_1d (size, timeData, asComplex (spectrumData), FFTW_ESTIMATE | FFTW_PRESERVE_INPUT);
        inversePlan =
            fftwf_plan_dft_c2r_1d (size, asComplex (spectrumData), timeData, FFTW_ESTIMATE | FFTW_DESTROY_INPUT);
    }

    if (forwardPlan == nullptr || inversePlan == nullptr)
    {
        release();
        throw std::bad_alloc();
    }

    std::fill_n (timeData, size, 0.0f);
    std::fill_n (spectrumData, numSpectrumFloats, 0.0f);
}

RealFft::~RealFft()
{
    const std::lock_guard<std::mutex> lock (plannerLock());
    release();
}

void RealFft::release() noexcept
{
    if (forwardPlan != nullptr)
        fftwf_destroy_plan (forwardPlan);

    if (inversePlan != nullptr)
        fftwf_destroy_plan (inversePlan);

    fftwf_free (timeData);
    fftwf_free (spectrumData);
}

void RealFft::performForward() noexcept { fftwf_execute (forwardPlan); }

void RealFft::performInverse() noexcept { fftwf_execute (inversePlan); }
