#include "MasterTakes.h"

#include "common/ChooserStart.h"
#include "kobu/AppData.h"
#include "kobu/PrivateFiles.h"
#include "kobu/library/TextFiles.h"
#include "look/Foreground.h"
#include "master/Mp3Encoder.h"
#include "render/RenderFiles.h"

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>

namespace kobu
{
namespace
{
/** The file's name up to its last dot (a name that is only ".x" keeps it). */
juce::String baseName (const juce::String& name)
{
    const int dot = name.lastIndexOfChar ('.');
    return dot > 0 ? name.substring (0, dot) : name;
}

/** The name after the last '/' or '\' (names made on Windows hold '\'). */
juce::String leafName (const juce::String& path)
{
    const int slash = std::max (path.lastIndexOfChar ('/'), path.lastIndexOfChar ('\\'));
    return path.substring (slash + 1);
}
} // namespace

namespace ui::takes
{
Seams windowSeams (std::unique_ptr<juce::FileChooser>& chooser, juce::Component& owner)
{
    const auto safeOwner = juce::Component::SafePointer<juce::Component> (&owner);
    Seams s;
    s.chooseFile = [&chooser] (const juce::String& title, const juce::File& initial, const juce::String& pattern,
                       std::function<void (const juce::File&)> chosen) {
        chooser = std::make_unique<juce::FileChooser> (title, initial, pattern, true);
        launchChooser (*chooser, juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                  | juce::FileBrowserComponent::warnAboutOverwriting,
            [chosen] (const juce::FileChooser& fc) { chosen (fc.getResult ()); });
    };
    s.askDiscard = [safeOwner] (std::function<void (int)> answer) {
        // Built by hand so that "Discard" has an answer of its own: Escape
        // or closing the window answers 0, which must not discard.
        auto* w = new juce::AlertWindow ("Discard this recording?", "It has not been saved anywhere yet.",
            juce::MessageBoxIconType::QuestionIcon, safeOwner.getComponent());
        w->addButton ("Save...", saveAgain, juce::KeyPress (juce::KeyPress::returnKey));
        w->addButton ("Discard", discard);
        w->setEscapeKeyCancels (true);
        kobu::ui::keepWhereShown (*w);
        kobu::ui::ownWindow (*w, safeOwner.getComponent());
        w->enterModalState (true, juce::ModalCallbackFunction::create ([answer] (int r) { answer (r); }), true);
    };
    s.warn = [safeOwner] (const juce::String& title, const juce::String& message, std::function<void ()> closed) {
        juce::NativeMessageBox::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, title, message,
            safeOwner.getComponent(),
            juce::ModalCallbackFunction::create ([closed] (int) {
                if (closed)
                    closed ();
            }));
    };
    return s;
}

juce::String takeLogLine (const Rig::MasterTake& take)
{
    auto line = "bounce: take " + juce::String (take.seconds, 2) + " s, dropped " + juce::String (take.droppedMs, 1)
        + " ms";
    if (take.stopReason.isNotEmpty ())
        line << ", stopped: " << take.stopReason;
    return line;
}

juce::String dialogTitle (const Rig::MasterTake& take)
{
    juce::String title = "Save the recording";
    if (take.stopReason.isNotEmpty ())
        title << " (stopped: " << take.stopReason << ")";
    if (take.droppedMs > 0.0)
        title << " (the disk fell behind: " << juce::String (take.droppedMs) << " ms missing)";
    return title;
}

juce::String defaultName (const juce::File& project, juce::Time now, bool mp3)
{
    const auto base = project == juce::File () ? juce::String ("Kobu Studio")
                                                : baseName (leafName (project.getFullPathName ()));
    return base + " " + now.formatted ("%Y-%m-%d %H%M") + (mp3 ? ".mp3" : ".wav");
}

juce::File startFolder (const juce::String& bounceFolder)
{
    if (bounceFolder.isNotEmpty () && juce::File::isAbsolutePath (bounceFolder)
        && juce::File (bounceFolder).isDirectory ())
        return juce::File (bounceFolder);
    return madeMusicFolder ();
}

Choice chosenFormat (const juce::File& chosen, bool offeredMp3, bool encoderThere)
{
    Choice c;
    if (chosen.hasFileExtension ("mp3") && encoderThere)
        c.mp3 = true;
    else if (chosen.hasFileExtension ("wav"))
        c.mp3 = false;
    else
        c.mp3 = offeredMp3 && encoderThere;
    c.file = chosen.withFileExtension (c.mp3 ? "mp3" : "wav");
    return c;
}

juce::String saveWav (const juce::File& take, const juce::File& destination)
{
    const auto folder = destination.getParentDirectory ();
    if (!folder.isDirectory ())
    {
        const auto made = folder.createDirectory ();
        if (made.failed ())
            return "The folder " + folder.getFullPathName () + " could not be made: " + made.getErrorMessage ();
    }
    if (destination.isDirectory ())
        return "A folder of that name is already there.";
    if (!folder.hasWriteAccess ())
        return "This program may not write in " + folder.getFullPathName () + ".";
    // Recorded in a folder of this user only, the take is 0600: saved, it is
    // a file like any other the user keeps.
    const auto from = take.getFullPathName ().toStdString ();
    const auto to = destination.getFullPathName ().toStdString ();
    (void)giveOrdinaryMode (take);
    // On one disk the take itself takes the destination's name, in one step:
    // at every moment it is in one of its two places.
    if (std::rename (from.c_str (), to.c_str ()) == 0)
    {
        StagedFile::clearLeftover (destination);
        library::syncFolderOf (to);
        library::syncFolderOf (from);
        return {};
    }
    const bool otherDisk = errno == EXDEV;
    (void)::chmod (from.c_str (), 0600);
    if (!otherDisk)
        return "The file there could not be replaced.";
    // Across disks it is copied, and the take is deleted only once the copy
    // is on disk under the destination's name.
    {
        StagedFile staged (destination);
        juce::FileInputStream in (take);
        auto* out = staged.stream ();
        if (!in.openedOk () || out == nullptr || out->writeFromInputStream (in, -1) != take.getSize ()
            || !staged.commit ())
            return "The recording could not be copied there (is the disk full?)."; // the staged file goes with `staged`
    }
    take.deleteFile ();
    library::syncFolderOf (from);
    return {};
}

juce::String saveMp3 (const juce::File& take, const juce::File& destination)
{
    const auto error = wavToMp3 (take, destination);
    if (error.isEmpty ())
    {
        take.deleteFile ();
        library::syncFolderOf (take.getFullPathName ().toStdString ());
    }
    return error;
}

Jobs::~Jobs ()
{
    for (auto& job : jobs)
        if (job.thread.joinable ())
            job.thread.join ();
}

void Jobs::launch (std::function<void ()> job)
{
    // Finished threads are joined here, so the list only holds live ones.
    for (auto it = jobs.begin (); it != jobs.end ();)
    {
        if (it->done.load ())
        {
            it->thread.join ();
            it = jobs.erase (it);
        }
        else
            ++it;
    }
    auto& slot = jobs.emplace_back ();
    active.fetch_add (1);
    slot.thread = std::thread ([this, &slot, job = std::move (job)] {
        job ();
        active.fetch_sub (1);
        slot.done.store (true);
    });
}
} // namespace ui::takes
} // namespace kobu
