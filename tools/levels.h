// Level statistics of a render: peak and RMS of input and output over the whole
// file, and the output-minus-input level difference per 50 ms window.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace orvel::tool {

inline constexpr double kWindowSeconds = 0.05;
// The loudness range needs at least one short-term window of this length.
inline constexpr double kShortTermSeconds = 3.0;
// Windows whose input is quieter than this are left out of the difference:
// near silence the ratio says nothing about the compressor.
inline constexpr double kWindowFloorDb = -60.0;

// One 50 ms window over time, for --plot.
struct LevelPoint {
    double seconds = 0;          // start of the window
    double inDb = 0, outDb = 0;  // RMS of both channels, dBFS
    double grDb = 0;             // the plug-in's reduction averaged over the window
};

struct LevelSummary {
    std::int64_t frames = 0;
    double sampleRate = 0;
    double peakIn = 0, peakOut = 0;  // linear, both channels
    double rmsIn = 0, rmsOut = 0;    // linear, both channels
    int windows = 0;                 // windows counted in the difference
    double averageDifferenceDb = 0;  // mean over those windows
    double largestDifferenceDb = 0;  // the one farthest from 0 dB, with its sign
    double largestAtSeconds = 0;     // start of that window
    // The plug-in's own gain-reduction meter, one reading per block, if it has one.
    bool hasGainReduction = false;
    double averageGrDb = 0, largestGrDb = 0;
    double compressingShare = 0;  // of the time, with more than 1 dB of reduction
    std::int64_t clippedOut = 0;  // output samples at or beyond full scale
    // Loudness after ITU-R BS.1770 / EBU R 128: integrated (LUFS), range (LU), true peak (dBTP);
    // -inf for silence or a file shorter than one 400 ms block; the range NaN below 3 s.
    double lufsIn = 0, lufsOut = 0, rangeIn = 0, rangeOut = 0, truePeakIn = 0, truePeakOut = 0;
    std::vector<LevelPoint> series;  // every window, in order
};

class LevelMeter {
public:
    // `inChannels`: the input file's channels, measured as they are for loudness.
    // `outChannels` 1: the output is written as the mid of the stereo result, and measured so.
    // Without `loudness` the summary's loudness figures are NaN.
    LevelMeter(double sampleRate, int inChannels, int outChannels = 2, bool loudness = true);
    ~LevelMeter();
    LevelMeter(const LevelMeter&) = delete;
    LevelMeter& operator=(const LevelMeter&) = delete;

    // Interleaved frames: the input of `inChannels` (1 or 2) channels, of which the plug-in was
    // fed the first and the last, and its stereo output (L = R = the mid for a mono output).
    template <class Sample>
    void Add(const Sample* in, int inChannels, const Sample* out, std::size_t frames);
    // The gain reduction the plug-in reports for the last `frames` frames.
    void AddGainReduction(double db, std::size_t frames);
    LevelSummary Finish();

private:
    void CloseWindow();

    double sampleRate_;
    std::size_t windowFrames_;
    std::int64_t frames_ = 0;
    double peakIn_ = 0, peakOut_ = 0, sumIn_ = 0, sumOut_ = 0;
    std::size_t inWindow_ = 0;
    double windowIn_ = 0, windowOut_ = 0;
    int windows_ = 0;
    double differenceSum_ = 0, largest_ = 0, largestAt_ = 0;
    bool hasGr_ = false;
    double grSum_ = 0, grLargest_ = 0;
    std::int64_t grFrames_ = 0, compressingFrames_ = 0, clipped_ = 0;
    double currentGr_ = 0, windowGr_ = 0;
    std::vector<LevelPoint> series_;
    struct Loudness;
    std::unique_ptr<Loudness> loudnessIn_, loudnessOut_;
    int outChannels_ = 2;
    std::vector<double> mid_;
};

// The loudness range (LU) of a signal given as the energies of its consecutive 100 ms steps,
// after EBU Tech 3342: 3 s short-term loudness every 100 ms, gated at -70 LUFS and 20 LU
// below their mean, from the 10th to the 95th percentile. NaN for less than 3 s.
double LoudnessRange(const std::vector<double>& stepEnergies);

// "-14.2 LUFS"-like text; "-inf" below the measurable.
std::string LoudnessText(double value, const char* unit);

// dBFS of a linear level, "-inf" for silence.
std::string Dbfs(double linear);
// The summary lines a render prints.
std::string SummaryText(const LevelSummary& s);

}  // namespace orvel::tool
