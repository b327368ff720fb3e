#include "shell/WindowStatus.h"

#include "master/MasterBar.h"

namespace kobu::ui
{
namespace
{
constexpr int kNoteMs = 4000;
} // namespace

WindowStatus::WindowStatus (std::function<MasterBar*()> b, Host& h,
                            std::function<void (const juce::String&, const juce::String&)> t)
    : bar (std::move (b)), host (h), box (std::move (t))
{
}

void WindowStatus::done (const juce::String& t) { bar()->setNote (t, theme::mint); }
void WindowStatus::notice (const juce::String& t) { sayBriefly (t, theme::amber); }
void WindowStatus::failure (const juce::String& t) { sayBriefly (t, theme::red); }

void WindowStatus::sayBriefly (const juce::String& text, juce::Colour colour)
{
    bar()->setNote (text, colour);
    host.after (kNoteMs, [safe = juce::WeakReference<WindowStatus> (this), text] {
        if (safe == nullptr)
            return;
        // Only this note's own clear: a newer one shows its full time.
        if (safe->bar()->noteText() == text)
            safe->bar()->setNote ({}, theme::mint);
    });
}

void WindowStatus::tell (const juce::String& title, const juce::String& text) { box (title, text); }
} // namespace kobu::ui
