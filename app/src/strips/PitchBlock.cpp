#include "PitchBlock.h"

#include "shell/Theme.h"

namespace kobu::ui
{
PitchBlock::PitchBlock ()
    : keyCell (theme::blue), linkPill ("LINK", theme::blue), masterPill ("MASTER", theme::textBright)
{
    keyCell.setCaption ("KEY");
    keyCell.setShownText (" ");
    keyCell.scrubbable = true;
    keyCell.doubleClickIndex = 6;
    keyCell.onChange = [this] (int i)
    {
        if (onKeyPicked)
            onKeyPicked (i - 6);
    };
    for (auto* pill : { &linkPill, &masterPill })
    {
        pill->setStyle (Pill::styleTile);
        pill->setFontSize (9.0f);
    }
    linkPill.onClick = [this]
    {
        if (onLinkToggled)
            onLinkToggled (!state.linked);
    };
    masterPill.onClick = [this]
    {
        if (onMasterKeyToggled)
            onMasterKeyToggled (!state.master);
    };
    addAndMakeVisible (keyCell);
    addAndMakeVisible (linkPill);
    addAndMakeVisible (masterPill);
    setKeyState (state);
}

PitchBlock::~PitchBlock () = default;

void PitchBlock::setKeyState (const KeyState& s)
{
    state = s;
    keyCell.setSelectedIndex (std::abs (s.shift) < 7 ? s.shift + 6 : -1);
    keyCell.setInterceptsMouseClicks (s.key >= 0, s.key >= 0);
    linkPill.setActive (s.linked);
    linkPill.setClickable (!s.master && !s.noKey);
    masterPill.setActive (s.master);
    masterPill.setFadedActive (s.master && !s.autoOn);
    repaint ();
}

void PitchBlock::setType (int t)
{
    if (t == type)
        return;
    type = t;
    linkPill.setVisible (t != 2);
    masterPill.setVisible (t != 2);
    resized ();
    repaint ();
}

void PitchBlock::setMasterColour (juce::Colour c)
{
    if (c != masterPill.getTint ())
        masterPill.setTint (c);
}

int PitchBlock::rowWidth (int t) noexcept
{
    switch (t)
    {
    case 0: return 109;
    case 1: return 81;
    case 2: return 44;
    case 3: return 146;
    default: return 0;
    }
}

void PitchBlock::resized ()
{
    const int h = getHeight ();
    const int c = (type == 1 || type == 2) ? 45 : 73;
    keyCell.setBounds (0, 0, c + 1, h);
    if (type == 2)
        return;
    if (type == 3)
    {
        linkPill.setBounds (c, 0, 38, h);
        masterPill.setBounds (c + 37, 0, 38, h);
        return;
    }
    const int e = (h - 1) / 2;
    linkPill.setBounds (c, 0, 38, e + 1);
    masterPill.setBounds (c, e, 38, h - e);
}

void PitchBlock::paint (juce::Graphics& g)
{
    if (type == 2)
        return;
    g.setColour (theme::lineStrong);
    g.fillRect (keyCell.getRight () - 1, 0, 1, getHeight ());
    if (type == 3)
        g.fillRect (linkPill.getRight () - 1, 0, 1, getHeight ());
    else
        g.fillRect (linkPill.getX (), linkPill.getBottom () - 1, linkPill.getWidth (), 1);
}
} // namespace kobu::ui
