#pragma once

#include "kobu/SampleData.h"

#include <vector>

namespace kobu::harmony
{
/** The sample mixed to mono and resampled to the note model's 22050 Hz: each
    frame is half the sum of its left and right sample, a missing left sample
    read as 0 and a missing right one as the left (so a file without a right
    channel reads at full level). Empty for a sample without frames or rate.
    Any thread. */
std::vector<float> monoAt22050 (const SampleData& sample);

/** The same mix resampled to the pitch model's 16000 Hz. */
std::vector<float> monoAt16000 (const SampleData& sample);
} // namespace kobu::harmony
