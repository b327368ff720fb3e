#pragma once

// The browser's side of adding a sample pack, as plain values: the
// status line of each step and the log line of a finished tagging run.

#include <juce_core/juce_core.h>

#include <functional>

namespace kobu::ui::packs
{
/** One status line of the samples panel: its text, its bar (0..1, -1 for no
    bar) and whether it is drawn in the warning colour. */
struct Status
{
    juce::String text;
    float progress = -1.0f;
    bool warning = false;
};

/** "ADDING  " + the running pack's name + " · one pack at a time": a second
    pack asked for while one is being tagged. Warning, no bar. */
Status refused (const juce::String& runningPackPath);

/** The pack's folder is being read. */
Status reading (const juce::String& name);

/** The names are parsed: with a key the model is asked for toSend files next;
    without one the pack is tagged from its names only, which is a warning. */
Status namesParsed (const juce::String& name, bool hasKey, int toSend);

/** The model has answered `answered` of `toSend` files; the bar stays empty
    while there is nothing to send. */
Status batchAnswered (const juce::String& name, int answered, int toSend);

/** The tagging is done and the kind pass decides loop or one-shot. */
Status listening (const juce::String& name);

/** The kind pass has decided. */
Status done (const juce::String& name);

/** "samples: pack tagged " + name + " · R rows · M by a model", then " · " and
    the run's message when there is one. The message comes from a service that
    may echo the request, so the key is hidden in it first. */
juce::String taggedLine (const juce::String& name, int rows, int answeredByModel, const juce::String& message,
    const juce::String& key);

/** Hands the status to the samples view's status line. Message thread. */
void show (const std::function<void (const Status&)>& line, const Status& status);

/** Tests: every status shown through show is handed to the watcher as well,
    steps that follow each other within one message-loop turn included. An
    empty function stops it. Message thread. */
void setWatchForTesting (std::function<void (const Status&)> watch);
} // namespace kobu::ui::packs
