#include "KobuStudioApplication.h"

START_JUCE_APPLICATION (KobuStudioApplication)
