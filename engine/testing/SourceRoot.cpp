/*
 * Turns the compile-time KOBU_SOURCE_DIR into one string shared by every call.
 */
#include "SourceRoot.h"

namespace kobu::test
{
const std::string& sourceRoot()
{
    static const std::string root = KOBU_SOURCE_DIR;
    return root;
}
} // namespace kobu::test
