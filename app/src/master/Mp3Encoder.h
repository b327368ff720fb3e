#pragma once

namespace kobu
{
/** The MP3 encoder library, loaded once when first asked for. MP3 is offered
    for master takes only when it loads. Message thread. */
class Mp3Encoder
{
public:
    /** The loaded encoder, or nullptr when the library is missing. */
    static Mp3Encoder* instance();

    /** Tests: makes the library count as missing (true) or looks again. */
    static void setMissingForTests (bool missing);

    ~Mp3Encoder();

private:
    Mp3Encoder() = default;
    void* library = nullptr;
};
} // namespace kobu
