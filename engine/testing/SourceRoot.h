#pragma once

#include <string>

namespace kobu::test
{
/** The checkout this test program was built from: where its sources and
    golden files are, whatever folder the program is run in. */
const std::string& sourceRoot();
} // namespace kobu::test
