/*
 * Reads and writes audio through libsndfile, except for WAV on standard output, whose header and
 * samples are packed here by hand. OutputFormat turns an output name, the input's format and an
 * optional request into a libsndfile format code, the kind of code the SoundWriter constructors
 * take. Samples then pass through WriteSamples, which sends floats on as they are and turns
 * integer formats into 32-bit values first; Close finishes the output and reports late errors.
 * SoundReader counts the frames it has delivered, to tell a normal end from a damaged file.
 * Failures go to IoError, and requests that cannot be met to UsageError.
 */
#include "tools/sound_file.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <system_error>
#include <type_traits>

#include "tools/failure.h"

namespace orvel::tool {

namespace fs = std::filesystem;

namespace {

// Asks libsndfile for the container's name and cuts the remark in brackets, so "WAV (Microsoft)"
// becomes "WAV". No open file is needed, hence the null handle.
std::string MajorName(int format) {
    SF_FORMAT_INFO info{};
    info.format = format & SF_FORMAT_TYPEMASK;
    if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &info, sizeof info) != 0 || !info.name) return "unknown";
    std::string name = info.name;
    const auto cut = name.find(" (");
    return cut == std::string::npos ? name : name.substr(0, cut);
}

// The common sample formats get fixed wording for messages, with signed and unsigned 8-bit under
// one name; the rest use libsndfile's own names.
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
    // Reached only by a value outside the enumerators; the switch has no default.
    return SF_FORMAT_FLOAT;
}

// The number after `key` and a colon on a line of libsndfile's log (blanks around them
// allowed), with what must follow it; -1 where no line has one. Read by hand: the log is read
// on every job's thread, and std::regex touches the shared locale as it compiles.
long long LogNumber(const std::string& log, std::string_view key, std::string_view followedBy = {}) {
    size_t start = 0;
    while (start < log.size()) {
        size_t end = log.find('\n', start);
        if (end == std::string::npos) end = log.size();
        std::string_view line(log.data() + start, end - start);
        // Moves on before the line is examined, so that each `continue` below goes to the next
        // line.
        start = end + 1;
        // find_first_not_of gives npos on a blank line. Limiting it to the size empties the view,
        // where remove_prefix(npos) would be undefined.
        line.remove_prefix(std::min(line.find_first_not_of(" \t"), line.size()));
        if (!line.starts_with(key)) continue;
        line.remove_prefix(key.size());
        line.remove_prefix(std::min(line.find_first_not_of(" \t"), line.size()));
        // The colon must follow the key directly, so a longer label that merely begins with the
        // key is passed over.
        if (!line.starts_with(':')) continue;
        line.remove_prefix(1);
        line.remove_prefix(std::min(line.find_first_not_of(" \t"), line.size()));
        const size_t digits = std::min(line.find_first_not_of("0123456789"), line.size());
        // Eighteen digits always fit a long long, so from_chars cannot overflow. With the default
        // empty followedBy, starts_with is true and whatever follows the digits is accepted.
        if (digits == 0 || digits > 18 || !line.substr(digits).starts_with(followedBy)) continue;
        long long value = -1;
        std::from_chars(line.data(), line.data() + digits, value);
        return value;
    }
    return -1;
}

// The frames a file's header promises, which libsndfile trims to what the file holds and says
// only in its log: a frame count (AIFF's COMM, a fact chunk) or the data chunk's bytes.
sf_count_t PromisedFrames(SNDFILE* file, sf_count_t held) {
    // Zero-filled, so the text is terminated even if nothing is written. Only the part of the log
    // that fits the buffer is searched.
    char text[8192] = {};
    sf_command(file, SFC_GET_LOG_INFO, text, sizeof text);
    const std::string log = text;
    // Starting from what the file holds, the maximum ignores LogNumber's -1 and keeps the result
    // from falling below `held`.
    sf_count_t promised = held;
    for (const char* key : {"Frames", "frames"})
        promised = std::max(promised, static_cast<sf_count_t>(LogNumber(log, key)));
    // The data size counts only on a line that also says "(should be ", where libsndfile corrected
    // the header. "data : 400000 (should be 300000)" with a Block Align of 4 promises 400000 / 4 =
    // 100000 frames. The test of align below also prevents a division by zero.
    const long long data = LogNumber(log, "data", " (should be "), align = LogNumber(log, "Block Align");
    if (data >= 0 && align > 0) promised = std::max(promised, static_cast<sf_count_t>(data / align));
    return promised;
}

// Asks about stereo, whatever the input has: the channel count is fixed at 2, and OutputFormat's
// messages say stereo too.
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
    if (IsStandardStream(path)) {
        path_ = "standard input";
        streamed_ = true;
        // SF_FALSE leaves the descriptor open when the handle is closed, since standard input
        // belongs to the process.
        file_ = sf_open_fd(STDIN_FILENO, SFM_READ, &info_, SF_FALSE);
        if (!file_)
            IoError("cannot read " + role + " from standard input: " + sf_strerror(nullptr) +
                    " (accepted there: containers read as a stream, e.g. WAV, AU)");
        info_.frames = SF_COUNT_MAX;  // a stream's header may not know its length
        return;
    }
    std::error_code ec;
    // The overload with an error code does not throw, so a failed query ends in the IoError below
    // like a missing file.
    const auto status = fs::status(path, ec);
    if (!fs::exists(status)) IoError("cannot read " + role + " " + path.string() + ": no such file");
    if (fs::is_directory(status)) IoError("cannot read " + role + " " + path.string() + ": it is a folder");
    file_ = sf_open(path.c_str(), SFM_READ, &info_);
    if (!file_) {
        IoError("cannot read " + role + " " + path.string() + ": " + sf_strerror(nullptr) +
                " (accepted: audio files libsndfile reads, e.g. WAV, AIFF, FLAC)");
    }
    promised_ = PromisedFrames(file_, info_.frames);
}

SoundReader::~SoundReader() {
    if (file_) sf_close(file_);
}

// Every Read ends here. A short read is an error only if it stops before info_.frames and
// libsndfile reports one; at the normal end it just returns fewer frames. For standard input the
// frame count is SF_COUNT_MAX, so there libsndfile's error state alone decides.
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

SoundWriter::SoundWriter(PendingFile& pending, int format, int channels, int sampleRate) : target_(pending.target()) {
    // The descriptor leaves `pending` and is passed with closeFd true, so closing the libsndfile
    // handle closes it too.
    Open(pending.Release(), true, format, channels, sampleRate);
}

namespace {

// A WAV header whose sizes say "as long as it goes" (all ones), as programs that
// write WAV to a pipe do: libsndfile writes WAV only where it can seek back to
// the header, and readers of a pipe take the data to its end.
std::string StreamingWavHeader(int format, int channels, int sampleRate) {
    const int sub = format & SF_FORMAT_SUBMASK;
    const int bytes = sub == SF_FORMAT_PCM_16 ? 2 : sub == SF_FORMAT_PCM_24 ? 3 : sub == SF_FORMAT_DOUBLE ? 8 : 4;
    const bool isFloat = sub == SF_FORMAT_FLOAT || sub == SF_FORMAT_DOUBLE;
    std::string h;
    // Appends the low `size` bytes of v, lowest first, whatever the machine's own byte order:
    // put(18, 4) adds 12 00 00 00 in hex.
    auto put = [&](std::uint32_t v, int size) {
        for (int i = 0; i < size; ++i) h += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    h += "RIFF";
    put(0xFFFFFFFF, 4);
    h += "WAVEfmt ";
    // The float variant has a format chunk two bytes longer, for the extension size written below,
    // and a fact chunk. The header comes to 44 bytes for integer samples and 58 for float.
    put(isFloat ? 18 : 16, 4);
    put(isFloat ? 3 : 1, 2);
    put(static_cast<std::uint32_t>(channels), 2);
    put(static_cast<std::uint32_t>(sampleRate), 4);
    // Bytes per second, then bytes per frame and bits per sample: 24-bit stereo at 48000 Hz gives
    // 288000, 6 and 24.
    put(static_cast<std::uint32_t>(sampleRate * channels * bytes), 4);
    put(static_cast<std::uint32_t>(channels * bytes), 2);
    put(static_cast<std::uint32_t>(8 * bytes), 2);
    if (isFloat) {
        put(0, 2);  // no extension
        h += "fact";
        put(4, 4);
        put(0xFFFFFFFF, 4);
    }
    h += "data";
    put(0xFFFFFFFF, 4);
    return h;
}

}  // namespace

SoundWriter::SoundWriter(int format, int channels, int sampleRate) : target_("standard output") {
    if ((format & SF_FORMAT_TYPEMASK) == SF_FORMAT_WAV) {
        const int sub = format & SF_FORMAT_SUBMASK;
        if (sub != SF_FORMAT_PCM_16 && sub != SF_FORMAT_PCM_24 && sub != SF_FORMAT_PCM_32 && sub != SF_FORMAT_FLOAT)
            format = (format & ~SF_FORMAT_SUBMASK) | SF_FORMAT_PCM_24;
        packed_ = true;
        channels_ = channels;
        integer_ = (format & SF_FORMAT_SUBMASK) != SF_FORMAT_FLOAT;
        bytesPerSample_ = sub == SF_FORMAT_PCM_16 ? 2 : sub == SF_FORMAT_PCM_24 ? 3 : 4;
        // The header waits in pending_ and leaves with the first Flush, so an output without a
        // single frame still gets it from Close.
        pending_ = StreamingWavHeader(format, channels, sampleRate);
        return;
    }
    // Other containers go through libsndfile, which must be able to write them to this descriptor;
    // standard output is not closed with the handle.
    Open(STDOUT_FILENO, false, format, channels, sampleRate);
}

// write() may take only part of the buffer, so the loop goes on from `done`. An interrupted call
// is repeated, and a call that takes nothing is reported as EIO, since it sets no errno and would
// otherwise loop for ever. The buffer is emptied only once all of it is out.
void SoundWriter::Flush() {
    for (size_t done = 0; done < pending_.size();) {
        const ssize_t n = write(STDOUT_FILENO, pending_.data() + done, pending_.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) IoError("cannot write standard output: " + std::string(std::strerror(n < 0 ? errno : EIO)));
        done += static_cast<size_t>(n);
    }
    pending_.clear();
}

void SoundWriter::Open(int fd, bool closeFd, int format, int channels, int sampleRate) {
    channels_ = channels;
    // IsIntegerFormat is true for whatever is not plain float, Vorbis and Opus included. These two
    // encoders are given floating-point samples, so they are taken out here.
    integer_ = IsIntegerFormat(format) && (format & SF_FORMAT_SUBMASK) != SF_FORMAT_VORBIS &&
               (format & SF_FORMAT_SUBMASK) != SF_FORMAT_OPUS;
    SF_INFO info{};
    info.format = format;
    info.channels = channels;
    info.samplerate = sampleRate;
    file_ = sf_open_fd(fd, SFM_WRITE, &info, closeFd ? SF_TRUE : SF_FALSE);
    if (!file_) {
        if (closeFd) close(fd);
        IoError("cannot write " + target_.string() + ": " + sf_strerror(nullptr));
    }
    // Integer formats: clip what lies beyond full scale instead of wrapping it round.
    sf_command(file_, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    // The PEAK chunk of float files carries the time of writing: without it the same
    // input and options give the same bytes.
    sf_command(file_, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
}

// Closes without reporting anything, for a writer dropped before Close. Bytes still in pending_
// are not written here, so a finished output needs Close.
SoundWriter::~SoundWriter() {
    if (file_) sf_close(file_);
}

void SoundWriter::Check(sf_count_t written, sf_count_t wanted) {
    if (written != wanted) IoError("cannot write " + target_.string() + ": " + sf_strerror(file_));
}

// Integer files get their samples from here, clipped and rounded the same way
// whatever the container: libsndfile's own float-to-integer conversions differ
// between WAV and FLAC by a step of the last bit. Samples of 24 bits or fewer
// arrive on their grid already (Quantizer), so keeping the top bits is exact.
template <class Sample>
void SoundWriter::WriteSamples(const Sample* interleaved, sf_count_t frames) {
    const std::size_t total = static_cast<std::size_t>(frames) * static_cast<std::size_t>(channels_);
    if (packed_ && !integer_) {
        for (std::size_t i = 0; i < total; ++i) {
            const float v = static_cast<float>(interleaved[i]);
            std::uint32_t bits;
            // Copies the bit pattern, which is then written lowest byte first; a cast would
            // convert the value instead.
            std::memcpy(&bits, &v, 4);
            for (int b = 0; b < 4; ++b) pending_ += static_cast<char>((bits >> (8 * b)) & 0xFF);
        }
        // Small blocks are gathered until 65536 bytes are waiting, which saves a system call per
        // block. The remainder goes out in Close.
        if (pending_.size() >= (1 << 16)) Flush();
        return;
    }
    if (!integer_) {
        // libsndfile converts where the sample type differs from the file's, as with double
        // samples for a 32-bit float file.
        if constexpr (std::is_same_v<Sample, float>)
            Check(sf_writef_float(file_, interleaved, frames), frames);
        else
            Check(sf_writef_double(file_, interleaved, frames), frames);
        return;
    }
    const std::size_t count = static_cast<std::size_t>(frames) * static_cast<std::size_t>(channels_);
    // Grows only, so it may be longer than this block; the loops below run to `count`, not to its
    // size.
    if (integers_.size() < count) integers_.resize(count);
    constexpr double kScale = 2147483648.0;  // full scale on the 32-bit grid; the file keeps the top bits
    for (std::size_t i = 0; i < count; ++i) {
        const double v = static_cast<double>(interleaved[i]) * kScale;
        // 0.5 becomes 1073741824. 1.0 would be 2147483648, one more than an int holds, and is
        // clipped to 2147483647; -1.0 fits exactly. The limits are tested before lrint, so that no
        // value beyond them reaches the cast. The lowest int is spelt as a difference because
        // 2147483648 is no int literal.
        integers_[i] = v >= 2147483647.0    ? 2147483647
                       : v <= -2147483648.0 ? -2147483647 - 1
                                            : static_cast<int>(std::lrint(v));
    }
    if (packed_) {
        // The top bytes of each 32-bit value, little-endian.
        for (std::size_t i = 0; i < count; ++i) {
            const auto v = static_cast<std::uint32_t>(integers_[i]);
            // With three bytes per sample, b runs from 1 to 3 and 0x12345678 is stored as 56 34
            // 12; with two, it starts at 2 and stores 34 12.
            for (int b = 4 - bytesPerSample_; b < 4; ++b) pending_ += static_cast<char>((v >> (8 * b)) & 0xFF);
        }
        if (pending_.size() >= (1 << 16)) Flush();
        return;
    }
    Check(sf_writef_int(file_, integers_.data(), frames), frames);
}

void SoundWriter::Write(const float* interleaved, sf_count_t frames) { WriteSamples(interleaved, frames); }
void SoundWriter::Write(const double* interleaved, sf_count_t frames) { WriteSamples(interleaved, frames); }

// Must follow the last Write, as this is where errors in finishing the output are reported.
void SoundWriter::Close() {
    if (packed_) {
        Flush();
        return;
    }
    SNDFILE* file = file_;
    // Cleared first, so that the destructor does not close the handle a second time if IoError
    // leaves by an exception.
    file_ = nullptr;
    sf_write_sync(file);
    // Read before sf_close, after which the handle can no longer be asked.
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

namespace {

// Extensions are stored in lower case without the dot. "ogg" and "opus" share one major format and
// differ only in onlySub; a 0 there adds nothing when it is combined with major.
struct Container {
    const char* extension;
    int major;
    int onlySub;  // the one sample format it takes, or 0 for a choice
};

// The containers an output name may ask for, by extension.
constexpr Container kContainers[] = {
    {"wav", SF_FORMAT_WAV, 0},
    {"aiff", SF_FORMAT_AIFF, 0},
    {"aif", SF_FORMAT_AIFF, 0},
    {"flac", SF_FORMAT_FLAC, 0},
    {"ogg", SF_FORMAT_OGG, SF_FORMAT_VORBIS},
    {"opus", SF_FORMAT_OGG, SF_FORMAT_OPUS},
    {"caf", SF_FORMAT_CAF, 0},
    {"w64", SF_FORMAT_W64, 0},
    {"au", SF_FORMAT_AU, 0},
};

std::string AcceptedExtensions() {
    std::string accepted;
    for (const Container& c : kContainers) accepted += (accepted.empty() ? "." : ", .") + std::string(c.extension);
    return accepted;
}

}  // namespace

// Compares exactly: "wav" is known, ".wav" and "WAV" are not.
bool IsContainerExtension(const std::string& extension) {
    for (const Container& c : kContainers)
        if (extension == c.extension) return true;
    return false;
}

std::string ContainerExtensions() {
    std::string names;
    for (const Container& c : kContainers) names += (names.empty() ? "" : ", ") + std::string(c.extension);
    return names;
}

namespace {

// Rates a container holds beyond what sf_format_check knows: Opus a few, FLAC up to its header's limit.
void CheckRate(int format, int sampleRate, bool rateGiven) {
    std::string accepted, suggested;
    if ((format & SF_FORMAT_SUBMASK) == SF_FORMAT_OPUS) {
        for (int r : {8000, 12000, 16000, 24000, 48000}) {
            // An accepted rate leaves at once, so the list is complete only when it is needed:
            // 44100 Hz passes none of the five and the message names them all.
            if (r == sampleRate) return;
            accepted += (accepted.empty() ? "" : ", ") + std::to_string(r);
        }
        accepted += " Hz";
        suggested = "48000";
    } else if ((format & SF_FORMAT_TYPEMASK) == SF_FORMAT_FLAC) {
        if (sampleRate <= 655350) return;
        accepted = "up to 655350 Hz";
        suggested = "192000";
    } else {
        // Other containers have no rule here; Writable judges them later.
        return;
    }
    const bool opus = (format & SF_FORMAT_SUBMASK) == SF_FORMAT_OPUS;
    // Opus is named directly, since MajorName would give the name of the Ogg container.
    UsageError(std::string(opus ? "an Opus" : "a " + MajorName(format)) + " file cannot hold " +
               std::to_string(sampleRate) + " Hz (" + (rateGiven ? "--rate" : "the input's rate") +
               "); accepted: " + accepted + ". Convert the output with --rate (e.g. --rate " + suggested +
               ") or choose another container (e.g. .wav)");
}

}  // namespace

// Settles the container by extension, then the rate, then the sample format: the container's only
// one, one derived from the input, or the one requested. A request the container cannot hold
// fails; it is not replaced by a near match.
int OutputFormat(int inputFormat, const fs::path& output, std::optional<SampleFormat> wanted, int sampleRate,
                 bool rateGiven) {
    std::string extension = output.extension().string();
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // bytes beyond ASCII may have in a plain char.
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const Container* container = nullptr;
    for (const Container& c : kContainers)
        if (extension == "." + std::string(c.extension)) container = &c;
    if (!container)
        UsageError("cannot tell the container of " + output.string() + " from " +
                   (extension.empty() ? std::string("its name") : "\"" + extension + "\"") +
                   "; accepted extensions: " + AcceptedExtensions());
    const int major = container->major;
    // Comes before the Writable tests, so that a bad rate gets its own message with the accepted
    // rates.
    CheckRate(major | container->onlySub, sampleRate, rateGiven);
    // The input's byte order is kept only when the container stays the same, as from AIFF to AIFF;
    // otherwise 0 leaves the container's default.
    const int endian = major == (inputFormat & SF_FORMAT_TYPEMASK) ? inputFormat & SF_FORMAT_ENDMASK : 0;
    if (container->onlySub != 0) {
        if (wanted)
            UsageError("a " + MajorName(major) + " file has one sample format (" + SubName(container->onlySub) +
                       "); leave out --format");
        const int format = major | container->onlySub;
        if (Writable(format, sampleRate)) return format;
        IoError("cannot write stereo " + FormatDescription(format) + " at " + std::to_string(sampleRate) + " Hz");
    }
    if (!wanted) {
        // The input's samples where they are plain PCM of 16 bits or more or 32-bit float and
        // the container holds them; compressed, companded, 8-bit or other samples become
        // 24-bit PCM, 64-bit float 32-bit float, else the nearest the container holds.
        const int sub = inputFormat & SF_FORMAT_SUBMASK;
        const bool plain =
            sub == SF_FORMAT_PCM_16 || sub == SF_FORMAT_PCM_24 || sub == SF_FORMAT_PCM_32 || sub == SF_FORMAT_FLOAT;
        const int mapped = plain ? sub : sub == SF_FORMAT_DOUBLE ? int(SF_FORMAT_FLOAT) : int(SF_FORMAT_PCM_24);
        // Tried in order of preference. A 32-bit float input for FLAC fails as float and becomes
        // 24-bit PCM; a 16-bit input is accepted at the first try. A repeated candidate does no
        // harm.
        for (int candidate : {mapped, int(SF_FORMAT_PCM_24), int(SF_FORMAT_FLOAT), int(SF_FORMAT_PCM_16)})
            if (Writable(major | candidate | endian, sampleRate)) return major | candidate | endian;
        IoError("cannot write stereo " + MajorName(major) + " at " + std::to_string(sampleRate) + " Hz");
    }
    const int format = major | SubFormatOf(*wanted) | endian;
    if (Writable(format, sampleRate)) return format;
    std::string accepted;
    for (SampleFormat f : {SampleFormat::kFloat, SampleFormat::kPcm16, SampleFormat::kPcm24}) {
        // Tested with the same byte order and rate as the request, so the message offers only
        // formats that would pass; for FLAC these are pcm16 and pcm24.
        if (!Writable(major | SubFormatOf(f) | endian, sampleRate)) continue;
        if (!accepted.empty()) accepted += ", ";
        accepted += f == SampleFormat::kFloat ? "float" : f == SampleFormat::kPcm16 ? "pcm16" : "pcm24";
    }
    UsageError("a " + MajorName(major) + " file cannot hold " + SubName(format) +
               " samples; accepted: " + (accepted.empty() ? "none (keep the input's format)" : accepted));
}

std::string FormatDescription(int format) { return MajorName(format) + ", " + SubName(format); }

// True for all but the two float formats, so compressed ones such as Vorbis count as integer here;
// Open makes its own exception for Vorbis and Opus.
bool IsIntegerFormat(int format) {
    const int sub = format & SF_FORMAT_SUBMASK;
    return sub != SF_FORMAT_FLOAT && sub != SF_FORMAT_DOUBLE;
}

}  // namespace orvel::tool
