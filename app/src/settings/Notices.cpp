#include "Notices.h"

#include "project/UpdateCheck.h"


namespace kobu::ui
{
namespace
{
struct LongLicence
{
    const char* title;
    const char* covers;
};

// In the order of kLicenceDocs: the framework's two licences first, of which
// a build's notices give the one of its version.
constexpr LongLicence kLongLicences[kLicenceDocCount] = {
    { "GNU GENERAL PUBLIC LICENSE, VERSION 3", "JUCE" },
    { "GNU AFFERO GENERAL PUBLIC LICENSE, VERSION 3", "JUCE" },
    { "GNU GENERAL PUBLIC LICENSE, VERSION 2", "the Rubber Band Library, FFTW and FreeType" },
    { "GNU LESSER GENERAL PUBLIC LICENSE, VERSION 2.1", "the ALSA library" },
    { "GNU LIBRARY GENERAL PUBLIC LICENSE, VERSION 2", "LAME" },
    { "APACHE LICENSE, VERSION 2.0", "Basic Pitch, ONNX, Abseil and FlatBuffers" },
    { "MOZILLA PUBLIC LICENSE, VERSION 2.0", "Eigen" },
};
constexpr size_t kFrameworkGpl = 0, kFrameworkAffero = 1;

// The framework's modules this program links, and whether the module's
// header put it under the ISC licence. From version 8 on every module's
// header gives the JUCE 8 licence or the Affero GPL 3.
struct FrameworkModule
{
    const char* name;
    bool iscUpToVersion7;
};
constexpr FrameworkModule kFrameworkModules[] = {
    { "juce_core", true },           { "juce_events", true },
    { "juce_data_structures", false }, { "juce_audio_basics", true },
    { "juce_audio_devices", true },  { "juce_audio_formats", false },
    { "juce_audio_processors", false }, { "juce_audio_utils", false },
    { "juce_graphics", false },      { "juce_gui_basics", false },
    { "juce_gui_extra", false },     { "juce_cryptography", false },
};

bool afferoFramework (FrameworkVersion v) { return v.major >= 8; }

/** The modules named, in the table's order, joined as a sentence's list. */
juce::String moduleList (bool wanted (const FrameworkModule&))
{
    juce::StringArray names;
    for (const auto& m : kFrameworkModules)
        if (wanted (m))
            names.add (m.name);
    if (names.size() < 2)
        return names.joinIntoString ("");
    return names.joinIntoString (", ", 0, names.size() - 1) + " and " + names[names.size() - 1];
}

const char* const kIntroduction = R"(KOBU STUDIO

This program includes the outside software listed below. Each entry names the
component, what it does here, who holds its rights and the licence it is used
under; the licence texts follow the list.

)";

/** Words joined into lines of at most 76 characters. */
juce::String wrapped (const juce::String& paragraph)
{
    juce::String out, line;
    for (const auto& word : juce::StringArray::fromTokens (paragraph, " ", ""))
    {
        if (line.isNotEmpty() && line.length() + 1 + word.length() > 76)
        {
            out << line << "\n";
            line.clear();
        }
        line << (line.isEmpty() ? "" : " ") << word;
    }
    return out + line + "\n";
}

juce::String frameworkNotice (FrameworkVersion v)
{
    juce::String t;
    t << "JUCE " << v.major << "." << v.minor << "." << v.build
      << " -- the application framework: windows, drawing, audio and MIDI\n"
         "devices, audio files, network transfers.\n";
    if (afferoFramework (v))
        t << "Copyright (c) Raw Material Software Limited.\n"
          << wrapped ("Its modules used here, " + moduleList ([] (const FrameworkModule&) { return true; })
                      + ", are under the JUCE 8 licence or the AGPLv3; this program uses them under the GNU"
                        " Affero General Public License version 3.");
    else
        t << "Copyright (c) 2022 Raw Material Software Limited.\n"
          << wrapped ("Used under the GNU General Public License version 3. Its modules "
                      + moduleList ([] (const FrameworkModule& m) { return m.iscUpToVersion7; })
                      + " are under the ISC licence; "
                      + moduleList ([] (const FrameworkModule& m) { return ! m.iscUpToVersion7; })
                      + " are under the JUCE 7 licence or the GPL v3.");
    return t << "\n";
}


const char* const kComponents = R"(RUBBER BAND LIBRARY -- the time-stretch and pitch-shift engine of the players.
Copyright (c) 2007-2023 Particular Programs Ltd.
Used under the GNU General Public License version 2 or later.

FFTW 3 -- the fast Fourier transforms of the listening and the stretching.
Copyright (c) 2003, 2007-2014 Matteo Frigo and Massachusetts Institute of
Technology.
Used under the GNU General Public License version 2 or later.

LIBSODIUM -- encrypts the AI service keys stored on this computer.
Copyright (c) 2013-2023 Frank Denis.
ISC licence.

ONNX RUNTIME 1.30 -- runs the note model on this computer, offline.
Copyright (c) Microsoft Corporation.
MIT License. It includes: Abseil, ONNX and FlatBuffers (Apache License 2.0),
Protocol Buffers (BSD 3-Clause), cpuinfo (BSD 2-Clause), GSL, SafeInt, date
and a JSON library (MIT), Boost.Mp11 (Boost Software License 1.0) and Eigen
(Mozilla Public License 2.0).

BASIC PITCH -- the note model behind the MASTER player's ears.
Copyright (c) 2022 Spotify AB.
Apache License 2.0.

LAME -- the MP3 encoder behind the master recorder's MP3 option. It is a
separate library of the system ("libmp3lame.so.0"), loaded only when an MP3
is saved and replaceable by the user's own build; its source is available
from its project.
Copyright (c) 1999-2011 The LAME Project.
GNU Library General Public License version 2 or later.

FLAC -- reads and writes FLAC audio files.
Copyright (c) 2000-2009 Josh Coalson, 2011-2022 Xiph.Org Foundation.
BSD 3-Clause licence.

OGG AND VORBIS -- read and write Ogg Vorbis audio files.
Copyright (c) 2002-2020 Xiph.Org Foundation.
BSD 3-Clause licence.

LIBCURL -- the HTTPS transfers of the AI services, sharing and the update
check.
Copyright (c) 1996-2023 Daniel Stenberg and many contributors.
curl licence.

LIBPNG -- PNG images.
Copyright (c) 1995-2022 The PNG Reference Library Authors.
PNG Reference Library License version 2.

LIBJPEG-TURBO -- JPEG images.
Copyright (c) 2009-2023 D. R. Commander; this software is based in part on
the work of the Independent JPEG Group.
IJG licence and BSD 3-Clause licence.

ZLIB -- compression.
Copyright (c) 1995-2022 Jean-loup Gailly and Mark Adler.
zlib licence.

FREETYPE -- draws the text.
Copyright (c) 1996-2022 David Turner, Robert Wilhelm and Werner Lemberg (The
FreeType Project).
Used under the GNU General Public License version 2 or later, one of its two
licences.

ALSA LIBRARY -- the audio and MIDI devices of this computer.
Copyright (c) Jaroslav Kysela and the ALSA contributors.
GNU Lesser General Public License version 2.1 or later.

X11 CLIENT LIBRARIES -- the windows on the X display.
Copyright (c) The X.Org Foundation.
MIT (X11) licence.

)";

const char* const kShortLicences = R"(----------------------------------------------------------------------------
MIT LICENSE (ONNX Runtime, GSL, SafeInt, date, the JSON library, X11)

Permission is hereby granted, free of charge, to any person obtaining a copy
of this software and associated documentation files (the "Software"), to deal
in the Software without restriction, including without limitation the rights
to use, copy, modify, merge, publish, distribute, sublicense, and/or sell
copies of the Software, and to permit persons to whom the Software is
furnished to do so, subject to the following conditions:

The above copyright notice and this permission notice shall be included in
all copies or substantial portions of the Software.

THE SOFTWARE IS PROVIDED "AS IS", WITHOUT WARRANTY OF ANY KIND, EXPRESS OR
IMPLIED, INCLUDING BUT NOT LIMITED TO THE WARRANTIES OF MERCHANTABILITY,
FITNESS FOR A PARTICULAR PURPOSE AND NONINFRINGEMENT. IN NO EVENT SHALL THE
AUTHORS OR COPYRIGHT HOLDERS BE LIABLE FOR ANY CLAIM, DAMAGES OR OTHER
LIABILITY, WHETHER IN AN ACTION OF CONTRACT, TORT OR OTHERWISE, ARISING FROM,
OUT OF OR IN CONNECTION WITH THE SOFTWARE OR THE USE OR OTHER DEALINGS IN THE
SOFTWARE.

)";

// The ISC licence's heading names what it covers, which depends on the
// framework's version; its text follows.
const char* const kIscAndLaterLicences = R"(Permission to use, copy, modify, and/or distribute this software for any
purpose with or without fee is hereby granted, provided that the above
copyright notice and this permission notice appear in all copies.

THE SOFTWARE IS PROVIDED "AS IS" AND THE AUTHOR DISCLAIMS ALL WARRANTIES
WITH REGARD TO THIS SOFTWARE INCLUDING ALL IMPLIED WARRANTIES OF
MERCHANTABILITY AND FITNESS. IN NO EVENT SHALL THE AUTHOR BE LIABLE FOR
ANY SPECIAL, DIRECT, INDIRECT, OR CONSEQUENTIAL DAMAGES OR ANY DAMAGES
WHATSOEVER RESULTING FROM LOSS OF USE, DATA OR PROFITS, WHETHER IN AN
ACTION OF CONTRACT, NEGLIGENCE OR OTHER TORTIOUS ACTION, ARISING OUT OF
OR IN CONNECTION WITH THE USE OR PERFORMANCE OF THIS SOFTWARE.

----------------------------------------------------------------------------
BSD 3-CLAUSE LICENSE (FLAC, Ogg, Vorbis, libjpeg-turbo, Protocol Buffers)

Redistribution and use in source and binary forms, with or without
modification, are permitted provided that the following conditions are met:

1. Redistributions of source code must retain the above copyright notice,
   this list of conditions and the following disclaimer.
2. Redistributions in binary form must reproduce the above copyright notice,
   this list of conditions and the following disclaimer in the documentation
   and/or other materials provided with the distribution.
3. Neither the name of the copyright holder nor the names of its
   contributors may be used to endorse or promote products derived from this
   software without specific prior written permission.

THIS SOFTWARE IS PROVIDED BY THE COPYRIGHT HOLDERS AND CONTRIBUTORS "AS IS"
AND ANY EXPRESS OR IMPLIED WARRANTIES, INCLUDING, BUT NOT LIMITED TO, THE
IMPLIED WARRANTIES OF MERCHANTABILITY AND FITNESS FOR A PARTICULAR PURPOSE
ARE DISCLAIMED. IN NO EVENT SHALL THE COPYRIGHT HOLDER OR CONTRIBUTORS BE
LIABLE FOR ANY DIRECT, INDIRECT, INCIDENTAL, SPECIAL, EXEMPLARY, OR
CONSEQUENTIAL DAMAGES (INCLUDING, BUT NOT LIMITED TO, PROCUREMENT OF
SUBSTITUTE GOODS OR SERVICES; LOSS OF USE, DATA, OR PROFITS; OR BUSINESS
INTERRUPTION) HOWEVER CAUSED AND ON ANY THEORY OF LIABILITY, WHETHER IN
CONTRACT, STRICT LIABILITY, OR TORT (INCLUDING NEGLIGENCE OR OTHERWISE)
ARISING IN ANY WAY OUT OF THE USE OF THIS SOFTWARE, EVEN IF ADVISED OF THE
POSSIBILITY OF SUCH DAMAGE.

----------------------------------------------------------------------------
BSD 2-CLAUSE LICENSE (cpuinfo)

Redistribution and use in source and binary forms, with or without
modification, are permitted provided that the following conditions are met:

1. Redistributions of source code must retain the above copyright notice,
   this list of conditions and the following disclaimer.
2. Redistributions in binary form must reproduce the above copyright notice,
   this list of conditions and the following disclaimer in the documentation
   and/or other materials provided with the distribution.

THIS SOFTWARE IS PROVIDED BY THE COPYRIGHT HOLDERS AND CONTRIBUTORS "AS IS"
AND ANY EXPRESS OR IMPLIED WARRANTIES, INCLUDING, BUT NOT LIMITED TO, THE
IMPLIED WARRANTIES OF MERCHANTABILITY AND FITNESS FOR A PARTICULAR PURPOSE
ARE DISCLAIMED. IN NO EVENT SHALL THE COPYRIGHT HOLDER OR CONTRIBUTORS BE
LIABLE FOR ANY DIRECT, INDIRECT, INCIDENTAL, SPECIAL, EXEMPLARY, OR
CONSEQUENTIAL DAMAGES (INCLUDING, BUT NOT LIMITED TO, PROCUREMENT OF
SUBSTITUTE GOODS OR SERVICES; LOSS OF USE, DATA, OR PROFITS; OR BUSINESS
INTERRUPTION) HOWEVER CAUSED AND ON ANY THEORY OF LIABILITY, WHETHER IN
CONTRACT, STRICT LIABILITY, OR TORT (INCLUDING NEGLIGENCE OR OTHERWISE)
ARISING IN ANY WAY OUT OF THE USE OF THIS SOFTWARE, EVEN IF ADVISED OF THE
POSSIBILITY OF SUCH DAMAGE.

----------------------------------------------------------------------------
ZLIB LICENSE (zlib, parts of libjpeg-turbo)

This software is provided 'as-is', without any express or implied warranty.
In no event will the authors be held liable for any damages arising from the
use of this software.

Permission is granted to anyone to use this software for any purpose,
including commercial applications, and to alter it and redistribute it
freely, subject to the following restrictions:

1. The origin of this software must not be misrepresented; you must not
   claim that you wrote the original software. If you use this software in
   a product, an acknowledgment in the product documentation would be
   appreciated but is not required.
2. Altered source versions must be plainly marked as such, and must not be
   misrepresented as being the original software.
3. This notice may not be removed or altered from any source distribution.

----------------------------------------------------------------------------
PNG REFERENCE LIBRARY LICENSE VERSION 2 (libpng)

Permission is hereby granted to use, copy, modify, and distribute this
software, or portions hereof, for any purpose, without fee, subject to the
following restrictions:

1. The origin of this software must not be misrepresented; you must not
   claim that you wrote the original software. If you use this software in
   a product, an acknowledgment in the product documentation would be
   appreciated, but is not required.
2. Altered source versions must be plainly marked as such, and must not be
   misrepresented as being the original software.
3. This Copyright notice may not be removed or altered from any source or
   altered source distribution.

The software is supplied "as is", without warranty of any kind, express or
implied, including, without limitation, the warranties of merchantability,
fitness for a particular purpose, title, and non-infringement. In no event
shall any authors or copyright holders be liable for any claim, damages or
other liability, whether in an action of contract, tort or otherwise,
arising from, out of, or in connection with the software or the use or
other dealings in the software.

----------------------------------------------------------------------------
IJG LICENSE (libjpeg-turbo)

This software is based in part on the work of the Independent JPEG Group.
The authors make NO WARRANTY or representation, either express or implied,
with respect to this software, its quality, accuracy, merchantability, or
fitness for a particular purpose. This software is provided "AS IS", and
you, its user, assume the entire risk as to its quality and accuracy.
Permission is hereby granted to use, copy, modify, and distribute this
software (or portions thereof) for any purpose, without fee, subject to
these conditions: (1) If any part of the source code for this software is
distributed, then this README file must be included, with this copyright
and no-warranty notice unaltered; and any additions, deletions, or changes
to the original files must be clearly indicated in accompanying
documentation. (2) If only executable code is distributed, then the
accompanying documentation must state that "this software is based in part
on the work of the Independent JPEG Group". (3) Permission for use of this
software is granted only if the user accepts full responsibility for any
undesirable consequences; the authors accept NO LIABILITY for damages of any
kind.

----------------------------------------------------------------------------
CURL LICENSE (libcurl)

Permission to use, copy, modify, and distribute this software for any
purpose with or without fee is hereby granted, provided that the above
copyright notice and this permission notice appear in all copies.

THE SOFTWARE IS PROVIDED "AS IS", WITHOUT WARRANTY OF ANY KIND, EXPRESS OR
IMPLIED, INCLUDING BUT NOT LIMITED TO THE WARRANTIES OF MERCHANTABILITY,
FITNESS FOR A PARTICULAR PURPOSE AND NONINFRINGEMENT OF THIRD PARTY RIGHTS.
IN NO EVENT SHALL THE AUTHORS OR COPYRIGHT HOLDERS BE LIABLE FOR ANY CLAIM,
DAMAGES OR OTHER LIABILITY, WHETHER IN AN ACTION OF CONTRACT, TORT OR
OTHERWISE, ARISING FROM, OUT OF OR IN CONNECTION WITH THE SOFTWARE OR THE USE
OR OTHER DEALINGS IN THE SOFTWARE.

Except as contained in this notice, the name of a copyright holder shall not
be used in advertising or otherwise to promote the sale, use or other
dealings in this Software without prior written authorization of the
copyright holder.

----------------------------------------------------------------------------
BOOST SOFTWARE LICENSE 1.0 (Boost.Mp11)

Permission is hereby granted, free of charge, to any person or organization
obtaining a copy of the software and accompanying documentation covered by
this license (the "Software") to use, reproduce, display, distribute,
execute, and transmit the Software, and to prepare derivative works of the
Software, and to permit third-parties to whom the Software is furnished to
do so, all subject to the following:

The copyright notices in the Software and this entire statement, including
the above license grant, this restriction and the following disclaimer,
must be included in all copies of the Software, in whole or in part, and
all derivative works of the Software, unless such copies or derivative
works are solely in the form of machine-executable object code generated by
a source language processor.

THE SOFTWARE IS PROVIDED "AS IS", WITHOUT WARRANTY OF ANY KIND, EXPRESS OR
IMPLIED, INCLUDING BUT NOT LIMITED TO THE WARRANTIES OF MERCHANTABILITY,
FITNESS FOR A PARTICULAR PURPOSE, TITLE AND NON-INFRINGEMENT. IN NO EVENT
SHALL THE COPYRIGHT HOLDERS OR ANYONE DISTRIBUTING THE SOFTWARE BE LIABLE
FOR ANY DAMAGES OR OTHER LIABILITY, WHETHER IN CONTRACT, TORT OR OTHERWISE,
ARISING FROM, OUT OF OR IN CONNECTION WITH THE SOFTWARE OR THE USE OR OTHER
DEALINGS IN THE SOFTWARE.

)";
} // namespace

juce::String noticesClosing()
{
    // Songs the user shares go to the community service: the statement says
    // so instead of promising that no audio ever leaves the machine.
    return "YOUR SAMPLES AND YOUR MUSIC ARE YOURS.\n"
           "No audio leaves your machine except the songs you choose to share to the\n"
           "community. When the AI features are switched on, only file names are sent\n"
           "-- to the provider whose API key you entered, never to us.\n";
}

juce::String noticesText (FrameworkVersion v)
{
    juce::String t;
    t << kIntroduction << frameworkNotice (v) << kComponents << kShortLicences
      << "----------------------------------------------------------------------------\n"
      << wrapped ("ISC LICENSE (libsodium"
                  + (afferoFramework (v) ? juce::String()
                                         : ", JUCE's " + moduleList ([] (const FrameworkModule& m) {
                                               return m.iscUpToVersion7;
                                           }))
                  + ")")
      << "\n" << kIscAndLaterLicences;
    for (size_t i = 0; i < kLicenceDocCount; ++i)
    {
        if (i == (afferoFramework (v) ? kFrameworkGpl : kFrameworkAffero))
            continue;
        const auto& doc = kLicenceDocs[i];
        t << "----------------------------------------------------------------------------\n"
          << kLongLicences[i].title << " (" << kLongLicences[i].covers << ")\n\n";
        if (doc.length > 0)
            t << juce::String::fromUTF8 (doc.text, (int) doc.length).trimEnd() << "\n\n";
        else
            t << "(The program was built without this text; it is published by the\n"
                 "licence's own steward.)\n\n";
    }
    t << "----------------------------------------------------------------------------\n\n"
      << noticesClosing() << "\nLicence agreement, privacy policy and how to reach us:\n"
      << "https://" << UpdateCheck::siteHost() << "\n";
    return t;
}

const juce::String& noticesText()
{
    static const juce::String text = noticesText (builtFramework());
    return text;
}
} // namespace kobu::ui
