#pragma once

// The sample map record lives with the harmony code that reads it; the
// library adds its file text (SampleMapFile.h) and the ear names.
#include "kobu/harmony/SampleMap.h"
#include "kobu/library/PitchMethod.h"
