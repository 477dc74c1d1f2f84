#include "CpuUtils.h"

namespace tokinoe {

std::uint8_t TCpuUsage::GetUsage()
{
    return Load_.GetUsage();
}

void TCpuUsage::ResetSamples()
{
    Load_.ResetSamples();
}

}  // namespace tokinoe
