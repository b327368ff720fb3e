#include "Mp3Encoder.h"

#include <dlfcn.h>

#include <memory>

namespace kobu
{
namespace
{
bool& missingForTests()
{
    static bool missing = false;
    return missing;
}

std::unique_ptr<Mp3Encoder>& loaded()
{
    static std::unique_ptr<Mp3Encoder> encoder;
    return encoder;
}

bool& triedLoading()
{
    static bool tried = false;
    return tried;
}
} // namespace

Mp3Encoder::~Mp3Encoder()
{
    if (library != nullptr)
        dlclose (library);
}

Mp3Encoder* Mp3Encoder::instance()
{
    if (missingForTests())
        return nullptr;
    if (! triedLoading())
    {
        triedLoading() = true;
        if (void* handle = dlopen ("libmp3lame.so.0", RTLD_NOW | RTLD_LOCAL))
        {
            loaded().reset (new Mp3Encoder());
            loaded()->library = handle;
        }
    }
    return loaded().get();
}

void Mp3Encoder::setMissingForTests (bool missing)
{
    missingForTests() = missing;
    if (! missing)
        triedLoading() = false;
}
} // namespace kobu
