// Channel order of a six-channel sound track, chosen by the caller of the movie writer:
// 2 and 3 select two reorderings of the channel labels, any other value the natural order.
#pragma once
#include <cstdint>

using VAudioMapping = int32_t;
