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

// The plans that FFTW_MEASURE finds for the engine's 2048-point pair on a CPU
// with AVX, as FFTW's wisdom: a quarter faster than the estimated ones. Given
// this wisdom, FFTW_ESTIMATE takes these plans at once wherever FFTW has the
// same codelets (SSE2 and AVX), and estimates as before elsewhere. Measuring
// at run time instead would take 0.4 s, and could pick other plans on
// another run and so change the output's last bits from session to session.
constexpr const char* measuredPlans = R"((fftw-3.3.10 fftwf_wisdom #x9e7d4dee #xdb14fed1 #x34bf76a4 #xeb6e8fdf
  (fftwf_codelet_hc2cbdftv_2_sse2 0 #x10bdd #x10bdd #x0 #x1f5f22d9 #xed218381 #x10c9c094 #xe9e7bb90)
  (fftwf_codelet_r2cf_2 2 #x11bdd #x11bdd #x0 #xc4589152 #x2c904887 #x3df0c9d3 #x054d1070)
  (fftwf_codelet_n2bv_16_avx 0 #x10bdd #x10bdd #x0 #x09828f7b #x31d0c35d #xa617d809 #x4ccb96bd)
  (fftwf_codelet_r2cfII_2 2 #x11bdd #x11bdd #x0 #xf4706e13 #x6e8bbca0 #x9c704b36 #x8e8181fc)
  (fftwf_codelet_t2bv_64_avx 0 #x10bdd #x10bdd #x0 #xd86f0fcc #x804581bb #x5ccfdfba #x14108c49)
  (fftwf_codelet_hc2cfdftv_2_sse2 0 #x11bdd #x11bdd #x0 #xc447d79d #x3bb36c12 #x2e7c8386 #xc241521c)
  (fftwf_codelet_t2fv_32_avx 0 #x11bdd #x11bdd #x0 #xc6ca45ce #xf08c5f4a #x61a53ade #xe5e374c8)
  (fftwf_codelet_r2cb_2 2 #x10bdd #x10bdd #x0 #xbf76898c #x7d78c8ce #x8377740c #x9d79896b)
  (fftwf_codelet_r2cbIII_2 2 #x10bdd #x10bdd #x0 #xc266d7ae #xcc604c28 #xabefc5b9 #x5c765009)
  (fftwf_codelet_n2fv_32_avx 0 #x11bdd #x11bdd #x0 #x407181dc #x8a77cb1e #xa88df8c5 #xa32373b5)
))";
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
        // Imported every time: other code sharing this FFTW may have made
        // it forget its wisdom.
        fftwf_import_wisdom_from_string (measuredPlans);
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
