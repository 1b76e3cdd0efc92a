// Audio files through libsndfile: a reader, a writer onto a PendingFile, and
// the formats the tool offers.
#pragma once

#include <sndfile.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tools/pending_file.h"

namespace orvel::tool {

class SoundReader {
public:
    // `role` names the file in messages ("input", "sidechain"). I/O failure if
    // the file is missing or not an audio file libsndfile reads. "-" is standard
    // input, for the containers libsndfile reads as a stream (WAV, AU, …).
    SoundReader(const std::filesystem::path& path, const std::string& role);
    ~SoundReader();
    SoundReader(const SoundReader&) = delete;
    SoundReader& operator=(const SoundReader&) = delete;

    int channels() const { return info_.channels; }
    int sampleRate() const { return info_.samplerate; }
    // Unknown (SF_COUNT_MAX) for standard input.
    sf_count_t frames() const { return info_.frames; }
    // What the header says the file holds: more than frames() if the file was cut short.
    sf_count_t promisedFrames() const { return promised_; }
    sf_count_t framesRead() const { return position_; }
    bool streamed() const { return streamed_; }
    int format() const { return info_.format; }
    const std::filesystem::path& path() const { return path_; }

    // Up to `frames` interleaved frames; fewer only at the end of the file.
    sf_count_t Read(float* interleaved, sf_count_t frames);
    sf_count_t Read(double* interleaved, sf_count_t frames);

private:
    void Check(sf_count_t got, sf_count_t wanted);

    std::filesystem::path path_;
    std::string role_;
    SF_INFO info_{};
    SNDFILE* file_ = nullptr;
    sf_count_t position_ = 0;
    sf_count_t promised_ = 0;
    bool streamed_ = false;
};

// "-": standard input or output.
inline bool IsStandardStream(const std::filesystem::path& path) { return path == "-"; }

class SoundWriter {
public:
    // Takes over the descriptor of `pending`; the caller commits it after Close().
    SoundWriter(PendingFile& pending, int format, int channels, int sampleRate);
    // Onto standard output, which stays open.
    SoundWriter(int format, int channels, int sampleRate);
    ~SoundWriter();
    SoundWriter(const SoundWriter&) = delete;
    SoundWriter& operator=(const SoundWriter&) = delete;

    void Write(const float* interleaved, sf_count_t frames);
    void Write(const double* interleaved, sf_count_t frames);
    // Finishes the header; I/O failure if that cannot be written.
    void Close();

private:
    void Check(sf_count_t written, sf_count_t wanted);
    void Open(int fd, bool closeFd, int format, int channels, int sampleRate);
    template <class Sample>
    void WriteSamples(const Sample* interleaved, sf_count_t frames);

    std::filesystem::path target_;
    SNDFILE* file_ = nullptr;
    int channels_ = 2;
    bool integer_ = false;
    std::vector<int> integers_;
    // WAV on standard output: the samples packed here and written with the header in
    // large pieces, since a reader that detects the container wants it in its first read.
    bool packed_ = false;
    int bytesPerSample_ = 0;
    std::string pending_;
    void Flush();
};

// The sample formats --format offers, as libsndfile sub-formats.
enum class SampleFormat { kFloat, kPcm16, kPcm24 };
std::optional<SampleFormat> SampleFormatByName(const std::string& name);
inline constexpr const char* kSampleFormatNames = "float, pcm16, pcm24";

// The format of an output named `output`: the container its extension names,
// the sample format `wanted` if given, else the input's where the container
// holds it. Usage failure for an unknown extension, a sample format or a rate the
// container cannot hold; `rateGiven` when the rate is --rate's rather than the input's.
int OutputFormat(int inputFormat, const std::filesystem::path& output, std::optional<SampleFormat> wanted,
                 int sampleRate, bool rateGiven = false);

// The extensions an output name or --type may give ("wav", "flac", ...).
bool IsContainerExtension(const std::string& extension);
std::string ContainerExtensions();

// "WAV, 24-bit PCM"-like text for summaries.
std::string FormatDescription(int format);
bool IsIntegerFormat(int format);

}  // namespace orvel::tool
