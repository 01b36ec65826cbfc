#include "SmallKernels.h"

#include "SmallKernelNetworks.h"

namespace realfft::generic {

const RealFftKernelTable kForwardKernels = forwardNetworks();
const RealFftKernelTable kInverseKernels = inverseNetworks();

} // namespace realfft::generic
