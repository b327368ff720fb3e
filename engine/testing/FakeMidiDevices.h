#pragma once

// Fake MIDI ports for the router and the pages that drive it. Tests only.

#include "kobu/ui/MidiRouter.h"

#include <algorithm>
#include <atomic>
#include <initializer_list>
#include <memory>
#include <vector>

namespace kobu::test
{
/** What the fake outputs sent, in order: fixed slots claimed atomically, so
    any thread may send without a lock or an allocation. */
struct SentLog
{
    struct Entry
    {
        uint8_t bytes[3] {};
        int size = 0;
        double ms = -1.0; ///< time stamp of a timed send; -1 when sent at once
    };
    static constexpr int kCapacity = 1 << 16;
    std::vector<Entry> entries = std::vector<Entry> (kCapacity);
    std::atomic<int> count { 0 };

    void add (const juce::MidiMessage& m, double ms)
    {
        const int i = count.fetch_add (1);
        if (i >= kCapacity)
            return;
        auto& e = entries[(size_t) i];
        e.size = std::min (3, m.getRawDataSize());
        std::copy_n (m.getRawData(), e.size, e.bytes);
        e.ms = ms;
    }
    std::vector<Entry> all() const { return { entries.begin(), entries.begin() + std::min (count.load(), kCapacity) }; }
    int countOf (std::initializer_list<int> bytes) const
    {
        int n = 0;
        for (const auto& e : all())
            if (e.size == (int) bytes.size() && std::equal (bytes.begin(), bytes.end(), e.bytes))
                ++n;
        return n;
    }
    void clear() { count = 0; }
};

/** MIDI ports a test lists, the ones in failing refusing to open; every
    output opened sends into one log. */
struct FakeDevices : ui::MidiDevices
{
    struct Input : ui::MidiDevices::Input
    {
        const juce::MidiInput* source() const noexcept override { return nullptr; }
        void start() override { started = true; }
        void stop() override { started = false; }
        bool started = false;
    };
    struct Output : ui::MidiDevices::Output
    {
        explicit Output (std::shared_ptr<SentLog> l) : log (std::move (l)) {}
        void sendNow (const juce::MidiMessage& m) override { log->add (m, -1.0); }
        void sendAt (const juce::MidiBuffer& b, double ms, double) override
        {
            for (const auto meta : b)
                log->add (meta.getMessage(), ms);
        }
        std::shared_ptr<SentLog> log;
    };

    juce::StringArray inputs, outputs, failing;
    std::shared_ptr<SentLog> log = std::make_shared<SentLog>();

    juce::StringArray inputNames() override { return inputs; }
    juce::StringArray outputNames() override { return outputs; }
    std::unique_ptr<ui::MidiDevices::Input> openInput (const juce::String& name, juce::MidiInputCallback&) override
    {
        return inputs.contains (name) && ! failing.contains (name) ? std::make_unique<Input>() : nullptr;
    }
    std::unique_ptr<ui::MidiDevices::Output> openOutput (const juce::String& name) override
    {
        return outputs.contains (name) && ! failing.contains (name) ? std::make_unique<Output> (log) : nullptr;
    }
};
} // namespace kobu::test
