/*
 * Shares 40 points among families times chunks, counting zero as one: 2 by 5 gives steps of 4.
 */
#include "harvest/harvest_progress.h"

#include <algorithm>

namespace harvest {

HarvestProgress::HarvestProgress(std::size_t families, std::size_t chunks)
    : step_(40.0 / static_cast<double>(std::max<std::size_t>(families * chunks, 1))) {}

}  // namespace harvest
