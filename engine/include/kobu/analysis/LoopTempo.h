#pragma once

#include "kobu/analysis/Groove.h"
#include "kobu/analysis/OnsetEnvelope.h"

#include <atomic>
#include <optional>
#include <vector>

namespace kobu::groove
{
/** A free tempo estimate; both 0 when there is none. */
struct TempoEstimate
{
    double bpm = 0.0;
    double confidence = 0.0; ///< 0..1
};

/** Settles a loop's tempo and sets `bpm`, `bpmConfidence` and `bpmFrom` of
    `groove`, trying in order: the whole-bar tempo (1 to 64 bars, 50 to 200
    BPM) within 1 % of the tagged tempo ("length+name", confidence 1); the
    whole-bar tempo the envelope's periodicity favours ("length": each bar
    against the next and each beat against the next; where no whole-bar
    tempo has two bars in the envelope, each beat and each half beat, the
    half by what it stands above the quarter); a free estimate from the
    envelope ("audio"); for a loop of one bar cut a little short, the tempo
    of the bar up to a tenth longer whose beats and half beats repeat best
    ("length", confidence 0.6); the tagged tempo alone ("name", confidence
    0.4). When none applies the three fields are left as they are. A tagged
    tempo counts only when finite and above 0. */
void settleLoopTempo (const OnsetEnvelope& envelope, double seconds, std::optional<double> nameBpm,
                      Groove& groove);

/** Chooses between a loop's tempo and its half, double, two thirds or three
    halves by what the loop is: its length in whole bars of 4/4 (a loop is
    cut to 1, 2, 4 or 8 bars, rarely to 3 or 6); the spacing of its strongest
    onsets (peaks of its onset envelope at half the strongest): for a drum
    loop the snare on two and four, else the strongest hits a beat or two
    apart and no kick on every eighth, for a pitched loop the strongest an
    eighth to a beat apart or a bar (a chord held each bar); no onsets between
    the sixteenths that the double's sixteenths hold; and the usual range of
    its family, mildly leaning towards 120. Only a tempo at which the length
    is whole bars replaces the measured one, so a tempo that
    fits neither the length nor the onsets never comes of it; one that wins by
    half a point or more is sure enough to keep (bpmConfidence 0.7 at least).
    Only a whole-bar tempo the envelope gave ("length") is weighed, and for
    a drum loop a free estimate ("audio") whose value, half or double lies at
    most 4 % under a whole-bar tempo: such a loop is those bars trimmed a
    little short, at the tempo up to the whole-bar one whose sixteenths hold
    three in four of its onsets or more (the most, nearest the grid), the
    family choosing among the bars that fit ("length"). A tempo from the name
    ("length+name", "name"), any other free estimate (which the spacing of a
    loop's chords may still settle), no tempo and an unknown family stay as
    they are. */
void chooseTempoOfFamily (const OnsetEnvelope& envelope, LoopFamily family, Groove& groove);

/** A loop whose harmony changes every `spacing` seconds (a chord a bar, as
    a pad's progression goes) where its onsets gave no whole-bar tempo (a
    `bpmFrom` other than "length" or "length+name"), or, for a `held`
    progression (its chords ring into each other with no new attack), where
    they gave one whose bar the spacing is not: the whole-bar tempo at which
    each chord lasts one bar, else half a bar, else two bars (the whole-bar
    tempo of `groove.seconds`, 50 to 200 BPM and for a held one within the
    usual range of pitched loops, nearest to it within 8 %, for the spacing
    is heard a frame or two either way), becomes its tempo ("length",
    confidence 0.7, and its bars where they were counted). Where the onsets
    gave a whole-bar tempo whose bar the spacing is (within 8 %), that tempo
    is sure enough to keep (bpmConfidence 0.7 at least). A tempo from the
    name ("length+name") stays. Nothing changes without such a tempo or
    with a spacing that is not above 0. True where the tempo it leaves is
    the one the spacing gives (so the changes of harmony are the loop's
    beat). */
bool settleTempoByHarmony (double spacing, bool held, Groove& groove);

/** How noisy a sound is: the mean spectral flatness (the geometric over the
    arithmetic mean of the power, 200 Hz to 8 kHz) of its frames of about
    93 ms, overlapping by half, that sound (above a thousandth of the loudest
    frame's energy). Near 0 for notes and chords, whose
    power stands in their partials; about a fifth and more for drums, whose
    hats and snares are noise. 0 for a sound shorter than one frame or
    silent, or a rate that is not a positive finite number. A set `cancel`
    (may be null) stops it early with 0. */
double spectralFlatness (const std::vector<float>& mono, double sampleRate,
                         const std::atomic<bool>* cancel = nullptr);

/** The family of a loop whose tags name no instrument, by its sound: drums
    where its spectralFlatness is kDrumFlatness or more (its hats and snares
    are noise, as no note or chord is), else unknown. */
inline constexpr double kDrumFlatness = 0.16;
LoopFamily familyBySound (const std::vector<float>& mono, double sampleRate,
                          const std::atomic<bool>* cancel = nullptr);

/** How steadily a loop's onsets keep to the grid of `bpm`: the share of its
    onsets after the first (peaks of its onset envelope at a quarter of the
    strongest) within a fifth of a step of the sixteenths through the first,
    or of the thirty-seconds where more keep to those (a slow reading's
    sixteenths). 0 with fewer than two onsets or no tempo above 0. A set
    `cancel` (may be null) stops it early. */
double onsetsOnGrid (const std::vector<float>& mono, double sampleRate, double bpm,
                     const std::atomic<bool>* cancel = nullptr);

/** The share onsetsOnGrid counts, of peaks already picked from an envelope
    of `hopSeconds` a frame. 0 with fewer than two peaks, or a tempo or hop
    that is not a positive finite number. */
double peaksOnGrid (const std::vector<OnsetPeak>& peaks, double hopSeconds, double bpm);

/** The middle gap between consecutive times (of an even count of gaps the
    later of the two middle ones); 0 with fewer than three times. */
double middleGap (const std::vector<double>& times);

/** The autocorrelation of `x` about its mean, each lag divided by its number
    of products and the whole by lag 0 (all 0 when lag 0 is not positive), for
    lags up to ceil(maxLagSeconds / hopSeconds) + 2 frames but at most n - 1.
    At least one entry; all 0 for fewer than four values. */
std::vector<double> envelopeAutocorrelation (const std::vector<float>& x, double hopSeconds,
                                             double maxLagSeconds);

/** The beat period between 60 and 190 BPM that the envelope's
    autocorrelation favours (mildly weighted towards 120), refined by a
    parabola through its neighbours. No estimate for an envelope shorter than
    two seconds' worth of frames, one without spread, or a hop so long that
    the fastest beat spans fewer than two frames. */
TempoEstimate estimateTempo (const std::vector<float>& x, double hopSeconds);
} // namespace kobu::groove
