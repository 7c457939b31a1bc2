#pragma once
// An audio spectrum parameter (FF_TYPE_BUFFER, usage FFT). The host writes the
// bins as element values of the parameter's row (code 37); the plug-in base
// copies them into the object before each frame. No uniform is declared for
// it; code that uses the bins reads them from here.

#include "framework/Param.h"

#include <vector>

namespace ffglqs
{

class ParamFFT : public Param
{
public:
    static constexpr std::size_t kDefaultBins = 2048;

    static std::shared_ptr<ParamFFT> Create(std::string name, std::size_t binCount = kDefaultBins)
    {
        return std::make_shared<ParamFFT>(std::move(name), binCount);
    }
    ParamFFT(std::string paramName, std::size_t binCount)
        : Param(std::move(paramName), FF_TYPE_BUFFER, 0.0f), bins(binCount, 0.0f)
    {
    }

    const std::vector<float>& GetBins() const { return bins; }
    std::vector<float>& Bins() { return bins; }
    FFUInt32 GetParamNumber() const { return paramNumber; }
    void SetParamNumber(FFUInt32 number) { paramNumber = number; }

protected:
    std::vector<float> bins;
    FFUInt32 paramNumber = 0;
};

} // namespace ffglqs
