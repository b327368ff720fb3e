#include "SoundStores.h"

#include "kobu/KitText.h"
#include "kobu/synth/PresetText.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <random>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
using kobu::KitStore;
using kobu::SynthPresetStore;
using Kit = kobu::SessionData::Player::Kit;

class StoreFolder : public ::testing::Test
{
protected:
    const juce::File root = juce::File::createTempFile ("kobu-stores");
    const juce::File presets = root.getChildFile ("synth-presets");
    const juce::File kits = root.getChildFile ("drum-kits");

    void SetUp () override
    {
        presets.createDirectory ();
        kits.getChildFile ("producer").createDirectory ();
    }
    void TearDown () override { root.deleteRecursively (); }

    static std::string presetText (const char* name)
    {
        auto p = kobu::synth::makeInitPreset ();
        p.setName (name);
        return kobu::synth::writePresetText (p);
    }

    static Kit kitWith (const char* firstPad)
    {
        Kit k;
        k.paths[0] = firstPad;
        return k;
    }

    static void put (const juce::File& f, const std::string& text)
    {
        ASSERT_TRUE (f.replaceWithData (text.data (), text.size ())) << f.getFullPathName ();
    }

    static std::vector<std::string> filesOf (const juce::File& folder)
    {
        std::vector<std::string> out;
        for (const auto& f : folder.findChildFiles (juce::File::findFiles, false))
            out.push_back (f.getFileName ().toStdString ());
        std::sort (out.begin (), out.end ());
        return out;
    }
};

TEST_F (StoreFolder, PresetsAreListedOncePerStoredNameWithoutFactorySounds)
{
    put (presets.getChildFile ("Bass.kobusynth"), presetText ("Bass"));
    put (presets.getChildFile ("BASS!.kobusynth"), presetText ("other"));
    put (presets.getChildFile ("Deep Bass Patch 2.kobusynth"), presetText ("x"));
    put (presets.getChildFile ("init.kobusynth"), presetText ("INIT"));
    put (presets.getChildFile ("broken.kobusynth"), "not a preset");
    put (presets.getChildFile ("notes.txt"), presetText ("x"));
    SynthPresetStore store (presets);
    EXPECT_EQ (store.names, juce::StringArray ("BASS", "BROKEN", "DEEP BASS PA"));
    EXPECT_EQ (store.revision, 1);
    EXPECT_TRUE (store.load ("BASS").has_value ());
    EXPECT_EQ (juce::String (std::string (store.load ("BASS")->nameText ())), "BASS") << "named as asked";
    EXPECT_FALSE (store.load ("BROKEN").has_value ()) << "listed, but it does not read";
    EXPECT_FALSE (store.load ("bass").has_value ()) << "names compare exactly";

    put (presets.getChildFile ("NEW.kobusynth"), presetText ("NEW"));
    EXPECT_FALSE (store.load ("NEW").has_value ()) << "not listed until a rescan";
    store.rescan ();
    EXPECT_EQ (store.revision, 2);
    EXPECT_TRUE (store.load ("NEW").has_value ());
}

TEST_F (StoreFolder, PresetSavesCheckTheNameAndChangeNothingOnFailure)
{
    SynthPresetStore store (presets);
    juce::String error;
    EXPECT_FALSE (store.save ("My Pad", kobu::synth::makeInitPreset (), error));
    EXPECT_EQ (error, "a preset name is up to 12 letters or digits");
    EXPECT_FALSE (store.save ("INIT", kobu::synth::makeInitPreset (), error));
    EXPECT_EQ (error, "INIT is a factory preset, which cannot be overwritten");
    EXPECT_FALSE (store.save ("", kobu::synth::makeInitPreset (), error));
    EXPECT_EQ (store.revision, 1);

    error = "kept";
    ASSERT_TRUE (store.save ("MY PAD", kobu::synth::makeInitPreset (), error));
    EXPECT_EQ (error, "kept");
    EXPECT_EQ (filesOf (presets), (std::vector<std::string> { "MY PAD.kobusynth" }));
    EXPECT_EQ (store.names, juce::StringArray ("MY PAD"));
    EXPECT_EQ (store.revision, 2);
    const auto text = presets.getChildFile ("MY PAD.kobusynth").loadFileAsString ();
    EXPECT_TRUE (text.startsWith ("kobu-synth 1"));
    EXPECT_FALSE (text.containsChar ('\r'));
    EXPECT_EQ (juce::String (std::string (store.load ("MY PAD")->nameText ())), "MY PAD");
}

TEST_F (StoreFolder, PresetLookupsAreRememberedMissesToo)
{
    put (presets.getChildFile ("LEAD.kobusynth"), presetText ("LEAD"));
    put (presets.getChildFile ("DULL.kobusynth"), "broken");
    SynthPresetStore store (presets);
    EXPECT_EQ (store.find (""), nullptr);
    const auto* lead = store.find ("LEAD");
    ASSERT_NE (lead, nullptr);
    EXPECT_TRUE (kobu::synth::samePreset (*lead, kobu::synth::readPresetText (presetText ("LEAD"))));
    EXPECT_EQ (store.find ("DULL"), nullptr);
    EXPECT_EQ (store.find ("GONE"), nullptr);

    // The disk is not read again: a deleted file still finds, a mended one
    // still misses, until a rescan.
    presets.getChildFile ("LEAD.kobusynth").deleteFile ();
    put (presets.getChildFile ("DULL.kobusynth"), presetText ("DULL"));
    EXPECT_EQ (store.find ("LEAD"), lead);
    EXPECT_EQ (store.find ("DULL"), nullptr);
    store.rescan ();
    EXPECT_EQ (store.find ("LEAD"), nullptr);
    EXPECT_NE (store.find ("DULL"), nullptr);

    const auto* factory = store.find ("INIT");
    ASSERT_NE (factory, nullptr);
    EXPECT_TRUE (kobu::synth::samePreset (
        *factory, kobu::synth::readPresetText (kobu::synth::findFactoryPreset ("INIT")->text)));
    EXPECT_TRUE (SynthPresetStore::isFactory ("INIT"));
    EXPECT_FALSE (SynthPresetStore::isFactory ("init"));
}

TEST_F (StoreFolder, ProducerKitsKeepTheThirtyNewest)
{
    const auto producer = kits.getChildFile ("producer");
    const auto now = juce::Time::getCurrentTime ();
    for (int i = 0; i < 31; ++i)
    {
        const auto f = producer.getChildFile ("K" + juce::String (i) + ".kobukit");
        put (f, *kobu::writeKitText (kitWith ("/k.wav")));
        ASSERT_TRUE (f.setLastModificationTime (now - juce::RelativeTime::hours (100 - i)));
    }
    KitStore store (kits);
    EXPECT_EQ (store.producerNames.size (), 30);
    EXPECT_EQ (store.producerNames[0], "K30") << "newest first";
    EXPECT_FALSE (store.producerNames.contains ("K0"));

    juce::String error;
    EXPECT_FALSE (store.saveProducerKit ("?!", kitWith ("/a.wav"), error));
    EXPECT_EQ (error, "the producer's kit had no name");
    ASSERT_TRUE (store.saveProducerKit ("neon kit", kitWith ("/a.wav"), error));
    EXPECT_EQ (filesOf (producer).size (), 30u);
    EXPECT_TRUE (producer.getChildFile ("NEON KIT.kobukit").existsAsFile ());
    EXPECT_FALSE (producer.getChildFile ("K0.kobukit").exists ());
    EXPECT_FALSE (producer.getChildFile ("K1.kobukit").exists ());
    EXPECT_EQ (store.producerNames.size (), 30);
    EXPECT_EQ (store.producerNames[0], "NEON KIT");
    EXPECT_EQ (store.load ("NEON KIT")->paths[0], "/a.wav");
}

TEST_F (StoreFolder, AUserKitTakesOverTheProducersOfItsName)
{
    put (kits.getChildFile ("producer/GROOVE.kobukit"), *kobu::writeKitText (kitWith ("/producer.wav")));
    KitStore store (kits);
    EXPECT_EQ (store.producerNames, juce::StringArray ("GROOVE"));
    juce::String error;
    EXPECT_FALSE (store.saveUserKit ("groove", kitWith ("/mine.wav"), error));
    EXPECT_EQ (error, "a kit name is up to 12 letters or digits");
    ASSERT_TRUE (store.saveUserKit ("GROOVE", kitWith ("/mine.wav"), error));
    EXPECT_FALSE (kits.getChildFile ("producer/GROOVE.kobukit").exists ());
    EXPECT_EQ (store.userNames, juce::StringArray ("GROOVE"));
    EXPECT_TRUE (store.producerNames.isEmpty ());
    EXPECT_EQ (store.load ("GROOVE")->paths[0], "/mine.wav");
    EXPECT_EQ (store.load ("GROOVE")->name, "GROOVE");

    Kit broken = kitWith ("/a.wav\n/b.wav");
    EXPECT_FALSE (store.saveUserKit ("BROKEN", broken, error));
    EXPECT_EQ (error, "could not write " + kits.getChildFile ("BROKEN.kobukit").getFullPathName ());
}

TEST_F (StoreFolder, KitLookupsReadTheUsersFileFirstAndRememberMisses)
{
    put (kits.getChildFile ("DUAL.kobukit"), "not a kit");
    put (kits.getChildFile ("producer/DUAL.kobukit"), *kobu::writeKitText (kitWith ("/p.wav")));
    KitStore store (kits);
    EXPECT_FALSE (store.load ("DUAL").has_value ()) << "the producer's file is not tried";
    EXPECT_EQ (store.find ("DUAL"), nullptr);
    EXPECT_EQ (store.find ("LATER"), nullptr);
    put (kits.getChildFile ("LATER.kobukit"), *kobu::writeKitText (kitWith ("/l.wav")));
    EXPECT_EQ (store.find ("LATER"), nullptr) << "a miss stays a miss without reading the disk";
    EXPECT_EQ (store.find (""), nullptr);
    juce::String error;
    ASSERT_TRUE (store.saveUserKit ("OTHER", kitWith ("/o.wav"), error));
    ASSERT_NE (store.find ("LATER"), nullptr) << "a save empties the cache";
    EXPECT_EQ (store.find ("LATER")->paths[0], "/l.wav");
}

// Makes a folder unwritable even for root (immutable), as the project tests do.
bool makeUnwritable (const juce::File& folder, bool on)
{
    ::chmod (folder.getFullPathName ().toRawUTF8 (), on ? 0500 : 0700);
    const int fd = ::open (folder.getFullPathName ().toRawUTF8 (), O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return false;
    int flags = 0;
    bool ok = ::ioctl (fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    ok = ok && ::ioctl (fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close (fd);
    return ok || geteuid () != 0;
}

TEST_F (StoreFolder, FailedSavesLeaveListsRevisionAndFilesAlone)
{
    put (presets.getChildFile ("OLD.kobusynth"), presetText ("OLD"));
    put (kits.getChildFile ("OLD.kobukit"), *kobu::writeKitText (kitWith ("/old.wav")));
    SynthPresetStore synths (presets);
    KitStore drums (kits);
    const auto oldPreset = presets.getChildFile ("OLD.kobusynth").loadFileAsString ();
    if (!makeUnwritable (presets, true) || !makeUnwritable (kits, true))
    {
        makeUnwritable (presets, false);
        makeUnwritable (kits, false);
        GTEST_SKIP () << "this machine cannot make a folder read-only for this process";
    }
    juce::String error;
    const bool savedPreset = synths.save ("OLD", kobu::synth::makeInitPreset (), error);
    const auto presetError = error;
    const bool savedKit = drums.saveUserKit ("NEW", kitWith ("/n.wav"), error);
    const auto kitError = error;
    makeUnwritable (presets, false);
    makeUnwritable (kits, false);

    EXPECT_FALSE (savedPreset);
    EXPECT_EQ (presetError, "could not write " + presets.getChildFile ("OLD.kobusynth").getFullPathName ());
    EXPECT_EQ (presets.getChildFile ("OLD.kobusynth").loadFileAsString (), oldPreset);
    EXPECT_EQ (synths.revision, 1);
    EXPECT_EQ (synths.names, juce::StringArray ("OLD"));
    EXPECT_FALSE (savedKit);
    EXPECT_EQ (kitError, "could not write " + kits.getChildFile ("NEW.kobukit").getFullPathName ());
    EXPECT_EQ (drums.userNames, juce::StringArray ("OLD"));
    EXPECT_EQ (drums.revision, 1);
    EXPECT_EQ (filesOf (kits), (std::vector<std::string> { "OLD.kobukit" })) << "no temporary is left";

    // A folder that cannot be made: a file stands where its parent should be.
    put (root.getChildFile ("blocked"), "x");
    SynthPresetStore nowhere (root.getChildFile ("blocked/synth-presets"));
    EXPECT_FALSE (nowhere.save ("ZZ PAD", kobu::synth::makeInitPreset (), error));
    EXPECT_EQ (error, "could not create " + root.getChildFile ("blocked/synth-presets").getFullPathName ());
}

TEST_F (StoreFolder, RandomAndTruncatedFilesNeverBreakTheLoaders)
{
    std::mt19937 rng (3939);
    const auto goodPreset = presetText ("GOOD");
    Kit full = kitWith ("/a.wav");
    full.paths[7] = "/h.wav";
    full.drives[2] = 0.5f;
    const auto goodKit = *kobu::writeKitText (full);
    for (int round = 0; round < 300; ++round)
    {
        const auto& good = (round & 1) != 0 ? goodPreset : goodKit;
        std::string text;
        if (round % 3 == 0)
            for (int k = (int)(rng () % 3000); k > 0; --k)
                text += (char)(rng () % 256);
        else
        {
            text = good.substr (0, (size_t)rng () % (good.size () + 1));
            if (round % 3 == 2 && !text.empty ())
                for (int k = 0; k < 10; ++k)
                    text[(size_t)rng () % text.size ()] = " \n\r-0123456789e.xpad"[rng () % 20];
        }
        put (presets.getChildFile ("FUZZ.kobusynth"), text);
        put (kits.getChildFile ("FUZZ.kobukit"), text);
        SynthPresetStore synths (presets);
        KitStore drums (kits);
        if (const auto p = synths.load ("FUZZ"))
        {
            for (float v : p->params)
                ASSERT_TRUE (std::isfinite (v));
        }
        if (const auto k = drums.load ("FUZZ"))
        {
            for (size_t i = 0; i < 8; ++i)
                ASSERT_TRUE (k->volumes[i] >= 0.0f && k->volumes[i] <= 1.5f && k->drives[i] >= 0.0f
                    && k->drives[i] <= 1.0f);
        }
    }
    // A pipe where a preset should be is listed but never opened for reading.
    ASSERT_EQ (::mkfifo (presets.getChildFile ("PIPE.kobusynth").getFullPathName ().toRawUTF8 (), 0600), 0);
    SynthPresetStore synths (presets);
    EXPECT_TRUE (synths.names.contains ("PIPE"));
    EXPECT_FALSE (synths.load ("PIPE").has_value ());
}
} // namespace
