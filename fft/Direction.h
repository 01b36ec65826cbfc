// The direction of a transform: the sign of the exponent, minus forward and plus inverse.
#pragma once

namespace realfft {

enum class Dir { Forward, Inverse };

} // namespace realfft
