#include "tools/sound_file.h"

#include <unistd.h>

#include <cctype>
#include <cstring>
#include <system_error>

#include "tools/failure.h"

namespace orvel::tool {

namespace fs = std::filesystem;

namespace {

std::string MajorName(int format) {
    SF_FORMAT_INFO info{};
    info.format = format & SF_FORMAT_TYPEMASK;
    if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &info, sizeof info) != 0 || !info.name) return "unknown";
    std::string name = info.name;
    const auto cut = name.find(" (");
    return cut == std::string::npos ? name : name.substr(0, cut);
}

std::string SubName(int format) {
    switch (format & SF_FORMAT_SUBMASK) {
        case SF_FORMAT_PCM_S8:
        case SF_FORMAT_PCM_U8: return "8-bit PCM";
        case SF_FORMAT_PCM_16: return "16-bit PCM";
        case SF_FORMAT_PCM_24: return "24-bit PCM";
        case SF_FORMAT_PCM_32: return "32-bit PCM";
        case SF_FORMAT_FLOAT: return "32-bit float";
        case SF_FORMAT_DOUBLE: return "64-bit float";
        default: break;
    }
    SF_FORMAT_INFO info{};
    info.format = format & SF_FORMAT_SUBMASK;
    if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &info, sizeof info) == 0 && info.name) return info.name;
    return "unknown samples";
}

int SubFormatOf(SampleFormat format) {
    switch (format) {
        case SampleFormat::kFloat: return SF_FORMAT_FLOAT;
        case SampleFormat::kPcm16: return SF_FORMAT_PCM_16;
        case SampleFormat::kPcm24: return SF_FORMAT_PCM_24;
    }
    return SF_FORMAT_FLOAT;
}

bool Writable(int format, int sampleRate) {
    SF_INFO info{};
    info.format = format;
    info.channels = 2;
    info.samplerate = sampleRate;
    return sf_format_check(&info) != 0;
}

}  // namespace

// ---- Reading ----------------------------------------------------------------

SoundReader::SoundReader(const fs::path& path, const std::string& role) : path_(path), role_(role) {
    std::error_code ec;
    const auto status = fs::status(path, ec);
    if (!fs::exists(status)) IoError("cannot read " + role + " " + path.string() + ": no such file");
    if (fs::is_directory(status)) IoError("cannot read " + role + " " + path.string() + ": it is a folder");
    file_ = sf_open(path.c_str(), SFM_READ, &info_);
    if (!file_) {
        IoError("cannot read " + role + " " + path.string() + ": " + sf_strerror(nullptr) +
                " (accepted: audio files libsndfile reads, e.g. WAV, AIFF, FLAC)");
    }
}

SoundReader::~SoundReader() {
    if (file_) sf_close(file_);
}

void SoundReader::Check(sf_count_t got, sf_count_t wanted) {
    position_ += got;
    if (got < wanted && position_ < info_.frames && sf_error(file_) != SF_ERR_NO_ERROR)
        IoError("cannot read " + role_ + " " + path_.string() + ": " + sf_strerror(file_));
}

sf_count_t SoundReader::Read(float* interleaved, sf_count_t frames) {
    const sf_count_t got = sf_readf_float(file_, interleaved, frames);
    Check(got, frames);
    return got;
}

sf_count_t SoundReader::Read(double* interleaved, sf_count_t frames) {
    const sf_count_t got = sf_readf_double(file_, interleaved, frames);
    Check(got, frames);
    return got;
}

// ---- Writing ----------------------------------------------------------------

SoundWriter::SoundWriter(PendingFile& pending, int format, int channels, int sampleRate)
    : target_(pending.target()) {
    SF_INFO info{};
    info.format = format;
    info.channels = channels;
    info.samplerate = sampleRate;
    const int fd = pending.Release();
    file_ = sf_open_fd(fd, SFM_WRITE, &info, SF_TRUE);
    if (!file_) {
        close(fd);
        IoError("cannot write " + target_.string() + ": " + sf_strerror(nullptr));
    }
    // Integer formats: clip what lies beyond full scale instead of wrapping it round.
    sf_command(file_, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    // The PEAK chunk of float files carries the time of writing: without it the same
    // input and options give the same bytes.
    sf_command(file_, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
}

SoundWriter::~SoundWriter() {
    if (file_) sf_close(file_);
}

void SoundWriter::Check(sf_count_t written, sf_count_t wanted) {
    if (written != wanted) IoError("cannot write " + target_.string() + ": " + sf_strerror(file_));
}

void SoundWriter::Write(const float* interleaved, sf_count_t frames) {
    Check(sf_writef_float(file_, interleaved, frames), frames);
}

void SoundWriter::Write(const double* interleaved, sf_count_t frames) {
    Check(sf_writef_double(file_, interleaved, frames), frames);
}

void SoundWriter::Close() {
    SNDFILE* file = file_;
    file_ = nullptr;
    sf_write_sync(file);
    const int error = sf_error(file);
    if (sf_close(file) != 0 || error != SF_ERR_NO_ERROR)
        IoError("cannot write " + target_.string() + ": " + sf_error_number(error));
}

// ---- Formats ----------------------------------------------------------------

std::optional<SampleFormat> SampleFormatByName(const std::string& name) {
    if (name == "float") return SampleFormat::kFloat;
    if (name == "pcm16") return SampleFormat::kPcm16;
    if (name == "pcm24") return SampleFormat::kPcm24;
    return std::nullopt;
}

int OutputFormat(int inputFormat, std::optional<SampleFormat> wanted, int sampleRate) {
    const int major = inputFormat & SF_FORMAT_TYPEMASK;
    const int endian = inputFormat & SF_FORMAT_ENDMASK;
    if (!wanted) {
        if (Writable(inputFormat, sampleRate)) return inputFormat;
        IoError("cannot write stereo " + FormatDescription(inputFormat) + " like the input (try --format " +
                kSampleFormatNames + ")");
    }
    const int format = major | SubFormatOf(*wanted) | endian;
    if (Writable(format, sampleRate)) return format;
    std::string accepted;
    for (SampleFormat f : {SampleFormat::kFloat, SampleFormat::kPcm16, SampleFormat::kPcm24}) {
        if (!Writable(major | SubFormatOf(f) | endian, sampleRate)) continue;
        if (!accepted.empty()) accepted += ", ";
        accepted += f == SampleFormat::kFloat ? "float" : f == SampleFormat::kPcm16 ? "pcm16" : "pcm24";
    }
    UsageError("a " + MajorName(inputFormat) + " file cannot hold " + SubName(format) + " samples; accepted: " +
               (accepted.empty() ? "none (keep the input's format)" : accepted));
}

std::string FormatDescription(int format) { return MajorName(format) + ", " + SubName(format); }

int ContainerForExtension(const fs::path& path) {
    std::string extension = path.extension().string();
    if (extension.size() < 2) return 0;
    extension = extension.substr(1);
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (extension == "aif") extension = "aiff";
    int count = 0;
    sf_command(nullptr, SFC_GET_FORMAT_MAJOR_COUNT, &count, sizeof count);
    for (int i = 0; i < count; ++i) {
        SF_FORMAT_INFO info{};
        info.format = i;
        if (sf_command(nullptr, SFC_GET_FORMAT_MAJOR, &info, sizeof info) == 0 && info.extension &&
            extension == info.extension)
            return info.format & SF_FORMAT_TYPEMASK;
    }
    return 0;
}

bool IsIntegerFormat(int format) {
    const int sub = format & SF_FORMAT_SUBMASK;
    return sub != SF_FORMAT_FLOAT && sub != SF_FORMAT_DOUBLE;
}

}  // namespace orvel::tool
