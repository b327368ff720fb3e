/*
 * Turns MIDI events into values for named targets, and learns, edits, describes and stores the
 * bindings between them. process() either uses an event to finish a pending learn or runs it past
 * the bindings in list order, making a position from 0 to 1 and then a value in the binding's
 * range. Edits of the list end in rebuildNoteMask(), which publishes the bound notes as atomic
 * words, so isNoteMapped() can be asked from the MIDI thread meanwhile. save() and load() carry
 * the list through a JSON settings file.
 */
#include "kobu/ui/MidiMap.h"

#include "kobu/SettingsFile.h"

#include <algorithm>
#include <cmath>

namespace kobu::ui
{
namespace
{
float unit (float x) { return std::clamp (x, 0.0f, 1.0f); }

// An empty device and channel 0 each stand for any. A name missing from deviceNames looks up as
// -1, the index an unknown input also has, so e.device >= 0 is needed to keep those two from
// matching.
bool matches (const MidiMap& map, const MidiMap::Binding& b, const MidiMap::Event& e)
{
    if (b.type != e.type)
        return false;
    if ((b.type == MidiMap::Type::cc || b.type == MidiMap::Type::note) && b.number != e.number)
        return false;
    if (b.channel != 0 && b.channel != e.channel)
        return false;
    return b.device.empty() || (e.device >= 0 && e.device == map.deviceIndex (b));
}

// Absolute cc values that an encoder never sends (it sends small steps around
// 0, 64 or 128) count as hits of a real knob or fader.
void countHit (MidiMap::Binding& b, int value)
{
    const bool looksAbsolute = value >= 5 && value <= 123 && (value < 63 || value > 65);
    auto& hits = looksAbsolute ? b.absoluteHits : b.encoderHits;
    if (hits < MidiMap::kMaxHits)
        ++hits;
}

// Turns a 7-bit encoder value into signed steps. One step down is 65 as signedBit, 63 as binOffset
// and 127 as twosComp; 67 as signedBit gives -3.
int relativeTicks (MidiMap::Encoding encoding, int v)
{
    switch (encoding)
    {
    case MidiMap::Encoding::signedBit:
        return (v & 64) != 0 ? -(v & 63) : (v & 63);
    case MidiMap::Encoding::binOffset:
        return v - 64;
    case MidiMap::Encoding::twosComp:
        return v > 63 ? v - 128 : v;
    case MidiMap::Encoding::absolute:
        break;
    }
    return 0;
}

const char* const kNoteNames[12] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
} // namespace

// learnPending mirrors learning as an atomic for the MIDI thread, so each place that changes one
// must change the other.
void MidiMap::startLearn (const std::string& target)
{
    learning = true;
    learnPending = true;
    learnTarget = target;
}

void MidiMap::cancelLearn()
{
    if (!learning)
        return;
    learning = false;
    learnPending = false;
    learnTarget.clear();
}

void MidiMap::process (const Event& e, const ValueOf& valueOf, std::vector<Action>& actions)
{
    actions.clear();
    if (learning)
    {
        // A key let go just after learning starts must not be learned, so releases leave the learn
        // pending.
        if (e.type == Type::note && e.release)
            return;
        Binding from;
        if (e.device >= 0 && e.device < (int)deviceNames.size())
            from.device = deviceNames[(size_t)e.device];
        from.channel = e.channel;
        from.type = e.type;
        from.number = e.type == Type::cc || e.type == Type::note ? e.number : 0;
        // The target is moved out and the learn closed before bind(), which then works from a
        // local string.
        const auto target = std::move (learnTarget);
        learning = false;
        learnPending = false;
        learnTarget.clear();
        bind (from, target);
        return;
    }

    const auto present = [&] (const std::string& target) { return valueOf ? valueOf (target) : 0.0f; };
    for (auto& b : bindings)
    {
        if (!matches (*this, b, e))
            continue;

        if (b.type == Type::note)
        {
            if (b.press == Press::momentary)
            {
                // A press gives max and a release min; invert swaps the two.
                const bool high = !e.release != b.invert;
                actions.push_back ({ b.target, unit (high ? b.max : b.min) });
            }
            else if (!e.release)
            {
                const float v = present (b.target);
                // Toggles by the target's present value and not by a stored state, so a change
                // made elsewhere is respected. With 0.2 to 0.6, a value of 0.4 or less goes to 0.6
                // and a higher one to 0.2.
                actions.push_back ({ b.target, unit (v <= (b.min + b.max) * 0.5f ? b.max : b.min) });
            }
            continue;
        }

        if (b.type == Type::cc && b.encoding == Encoding::absolute)
            countHit (b, e.value);
        const float cur = present (b.target);

        float x = 0.0f;
        if (b.encoding == Encoding::absolute)
        {
            x = unit ((float)e.value / (b.type == Type::bend ? 16383.0f : 127.0f));
            // Stored even when pickup then refuses the event, so pickupValue() can show where the
            // waiting control stands.
            b.lastValue = x;
            b.hasLast = true;
            if (!b.caught && !b.isSwitch)
            {
                if (takeover == Takeover::pickup)
                {
                    const float span = b.max - b.min;
                    // The target's place within the binding's range, or 0 for a range too narrow
                    // to divide by. With 0.2 to 0.8 and a present value of 0.5 it is 0.5, so the
                    // knob must come near its middle.
                    const float pos = std::abs (span) < 1e-6f ? 0.0f : unit ((cur - b.min) / span);
                    const float c = b.invert ? 1.0f - x : x;
                    if (std::abs (c - pos) > kPickupWindow)
                        continue;
                }
                // process() never clears this, so later moves pass however far they jump, until
                // applyTakeover() makes the binding wait again.
                b.caught = true;
            }
        }
        else
        {
            // Starts from the present value, so encoders need no pickup. From 0.5, a twosComp 127
            // with a step of 0.0078125 gives 0.4921875.
            x = unit (cur + (float)relativeTicks (b.encoding, e.value) * b.step);
            b.lastValue = x;
            b.hasLast = true;
        }
        actions.push_back ({ b.target, unit (b.min + (b.max - b.min) * (b.invert ? 1.0f - x : x)) });
    }
}

// Copies only device, channel, type and number; range, encoding, press and step start from their
// defaults. Calling unmap() first keeps a relearned target from having two bindings. The new one
// goes to the end of the list, which is also the order of actions.
void MidiMap::bind (const Binding& from, const std::string& target)
{
    unmap (target);
    Binding b;
    b.device = from.device;
    b.channel = from.channel;
    b.type = from.type;
    b.number = from.number;
    b.target = target;
    b.isSwitch = switchTest ? switchTest (target) : false;
    bindings.push_back (std::move (b));
    rebuildNoteMask();
}

void MidiMap::unmap (const std::string& target)
{
    const auto before = bindings.size();
    bindings.erase (std::remove_if (bindings.begin(), bindings.end(),
                        [&] (const Binding& b) { return b.target == target; }),
        bindings.end());
    if (bindings.size() != before)
        rebuildNoteMask();
}

void MidiMap::removeAt (int position)
{
    if (position < 0 || position >= (int)bindings.size())
        return;
    bindings.erase (bindings.begin() + position);
    rebuildNoteMask();
}

void MidiMap::clear()
{
    if (bindings.empty())
        return;
    bindings.clear();
    rebuildNoteMask();
}

int MidiMap::indexOf (const std::string& target) const
{
    for (size_t i = 0; i < bindings.size(); ++i)
        if (bindings[i].target == target)
            return (int)i;
    return -1;
}

int MidiMap::deviceIndex (const Binding& b) const
{
    for (size_t i = 0; i < deviceNames.size(); ++i)
        if (deviceNames[i] == b.device)
            return (int)i;
    return -1;
}

// Keeps two 64-bit words per device, so note 100 on device 1 is bit 36 of word 3. The mask depends
// on deviceNames as well as on bindings and goes stale when either changes without a rebuild.
// Channels are not part of it: a note bound on one channel counts as mapped on all.
void MidiMap::rebuildNoteMask()
{
    // Built aside and stored word by word: the MIDI thread never sees a
    // cleared mask in the middle of a rebuild.
    std::array<std::uint64_t, kMaskDevices * 2> words {};
    for (const auto& b : bindings)
    {
        if (b.type != Type::note || b.number < 0 || b.number > 127)
            continue;
        const auto bit = std::uint64_t { 1 } << (b.number % 64);
        const int half = b.number / 64;
        if (b.device.empty())
        {
            for (int d = 0; d < kMaskDevices; ++d)
                words[(size_t)(d * 2 + half)] |= bit;
        }
        else if (const int d = deviceIndex (b); d >= 0 && d < kMaskDevices)
        {
            words[(size_t)(d * 2 + half)] |= bit;
        }
    }
    for (size_t i = 0; i < words.size(); ++i)
        noteMask[i].store (words[i]);
}

// The range checks come first because both numbers index the mask; what follows is one atomic
// load, with no lock.
bool MidiMap::isNoteMapped (int device, int note) const noexcept
{
    if (device < 0 || device >= kMaskDevices || note < 0 || note > 127)
        return false;
    return (noteMask[(size_t)(device * 2 + note / 64)].load() >> (note % 64) & 1u) != 0;
}

// Also refreshes the bindings already made, so the test may be installed before or after them.
// With no test, no target counts as a switch.
void MidiMap::setSwitchTest (std::function<bool (const std::string&)> test)
{
    switchTest = std::move (test);
    for (auto& b : bindings)
        b.isSwitch = switchTest ? switchTest (b.target) : false;
}

void MidiMap::setPadGrid (int rows, int cols)
{
    padRows = std::clamp (rows, 1, 8);
    padCols = std::clamp (cols, 1, 8);
}

// Jump marks every binding as caught; pickup makes each wait again, even one that was already
// following its control.
void MidiMap::applyTakeover()
{
    for (auto& b : bindings)
        b.caught = takeover == Takeover::jump;
}

bool MidiMap::pickupValue (const std::string& target, float& value) const
{
    const int i = indexOf (target);
    return i >= 0 && pickupValue (bindings[(size_t)i], value);
}

// True only while an absolute control waits for pickup; otherwise value is left as it was. The
// result is the control's last position taken through range and invert.
bool MidiMap::pickupValue (const Binding& b, float& value)
{
    if (!b.hasLast || b.caught || b.isSwitch || b.encoding != Encoding::absolute)
        return false;
    value = b.min + (b.max - b.min) * (b.invert ? 1.0f - b.lastValue : b.lastValue);
    return true;
}

std::string MidiMap::describe (const Binding& b)
{
    std::string text;
    switch (b.type)
    {
    case Type::note:
    {
        // The clamp keeps the table index in range. Note 60 is C with 60 / 12 - 2 = 3, so C3.
        const int n = std::clamp (b.number, 0, 127);
        text = std::string (kNoteNames[n % 12]) + std::to_string (n / 12 - 2);
        break;
    }
    case Type::bend:
        text = "BEND";
        break;
    case Type::pressure:
        text = "PRESS";
        break;
    case Type::cc:
    default:
        text = "CC " + std::to_string (b.number);
        break;
    }
    if (b.channel != 0)
        text += " ch" + std::to_string (b.channel);
    return text;
}

std::string MidiMap::describeTarget (const std::string& target) const
{
    const int i = indexOf (target);
    return i < 0 ? std::string() : describe (bindings[(size_t)i]);
}

std::string MidiMap::typeName (Type t)
{
    switch (t)
    {
    case Type::note:
        return "note";
    case Type::bend:
        return "bend";
    case Type::pressure:
        return "pressure";
    case Type::cc:
        break;
    }
    return "cc";
}

MidiMap::Type MidiMap::typeFromName (const std::string& name)
{
    if (name == "note")
        return Type::note;
    if (name == "bend")
        return Type::bend;
    if (name == "pressure")
        return Type::pressure;
    return Type::cc;
}

std::string MidiMap::encodingName (Encoding e)
{
    switch (e)
    {
    case Encoding::signedBit:
        return "signed-bit";
    case Encoding::binOffset:
        return "bin-offset";
    case Encoding::twosComp:
        return "twos-comp";
    case Encoding::absolute:
        break;
    }
    return "absolute";
}

MidiMap::Encoding MidiMap::encodingFromName (const std::string& name)
{
    if (name == "signed-bit")
        return Encoding::signedBit;
    if (name == "bin-offset")
        return Encoding::binOffset;
    if (name == "twos-comp")
        return Encoding::twosComp;
    return Encoding::absolute;
}

// -----------------------------------------------------------------------------

std::string MidiMap::settingsFile() { return settingsPath ("midi-map.json"); }

// Leaves out caught, lastValue, isSwitch and the hit counts, which load() sets anew or leaves at
// their defaults.
bool MidiMap::save() const
{
    SettingsJson out;
    out.beginObject();
    out.key ("takeover");
    out.string (takeover == Takeover::jump ? "jump" : "pickup");
    out.key ("padRows");
    out.integer (padRows);
    out.key ("padCols");
    out.integer (padCols);
    out.key ("bindings");
    out.beginArray();
    for (const auto& b : bindings)
    {
        out.beginObject();
        out.key ("target");
        out.string (b.target);
        out.key ("device");
        out.string (b.device);
        out.key ("channel");
        out.integer (b.channel);
        out.key ("type");
        out.string (typeName (b.type));
        out.key ("number");
        out.integer (b.number);
        out.key ("min");
        out.number (b.min);
        out.key ("max");
        out.number (b.max);
        out.key ("invert");
        out.boolean (b.invert);
        out.key ("encoding");
        out.string (encodingName (b.encoding));
        out.key ("press");
        out.string (b.press == Press::momentary ? "momentary" : "toggle");
        out.key ("step");
        out.number (b.step);
        out.endObject();
    }
    out.endArray();
    out.endObject();
    return writeSettingsText (settingsFile(), out.text());
}

void MidiMap::load()
{
    const auto root = readSettingsObject (settingsFile(), "midi map");
    // Returns before anything is cleared, so a missing or unreadable file leaves the map in memory
    // as it was.
    if (!root)
        return;

    bindings.clear();
    // Read before the list, because each binding's caught depends on it. Any word but jump means
    // pickup.
    takeover = root->member ("takeover").stringOr() == "jump" ? Takeover::jump : Takeover::pickup;
    padRows = settingsInt (root->member ("padRows"), 4, 1, 8);
    padCols = settingsInt (root->member ("padCols"), 4, 1, 8);

    const auto& list = root->member ("bindings");
    for (size_t i = 0; i < list.size() && list.type == json::Value::Type::Array; ++i)
    {
        const auto& item = list.item (i);
        Binding b;
        b.target = item.member ("target").stringOr();
        // An item without a target has nothing to act on and is dropped. The other fields fall
        // back to a default or are pulled into range.
        if (b.target.empty())
            continue;
        b.device = item.member ("device").stringOr();
        b.channel = settingsInt (item.member ("channel"), 0, 0, 16);
        b.type = typeFromName (item.member ("type").stringOr());
        b.number = settingsInt (item.member ("number"), 0, 0, 127);
        b.min = settingsFloat (item.member ("min"), 0.0f, 0.0f, 1.0f);
        b.max = settingsFloat (item.member ("max"), 1.0f, 0.0f, 1.0f);
        b.invert = item.member ("invert").boolOr (false);
        b.encoding = encodingFromName (item.member ("encoding").stringOr());
        b.press = item.member ("press").stringOr() == "momentary" ? Press::momentary : Press::toggle;
        b.step = settingsFloat (item.member ("step"), kDefaultStep, 0.0009765625f, 0.5f);
        b.caught = takeover == Takeover::jump;
        b.isSwitch = switchTest ? switchTest (b.target) : false;
        bindings.push_back (std::move (b));
    }
    rebuildNoteMask();
}
} // namespace kobu::ui
