/*
 * Turns the host's transport into the context given to a plug-in's process call, pairing each
 * optional value with the state bit that says it may be read.
 */
#include "host/process.h"

namespace host {

using namespace vst3;

ProcessContext toProcessContext(const Transport& transport, double sampleRate) {
    // Value-initialised because the flags below are OR-ed into state, so it has to start from a
    // defined value.
    ProcessContext context{};
    context.sampleRate = sampleRate;
    context.projectTimeSamples = transport.projectTimeSamples;
    // Position and sample rate are passed on even when stopped; only kPlaying tells the two cases
    // apart.
    if (transport.playing) context.state |= ProcessContext::kPlaying;
    if (transport.tempo) {
        context.state |= ProcessContext::kTempoValid;
        context.tempo = *transport.tempo;
    }
    if (transport.timeSignature) {
        context.state |= ProcessContext::kTimeSigValid;
        context.timeSigNumerator = transport.timeSignature->numerator;
        context.timeSigDenominator = transport.timeSignature->denominator;
    }
    if (transport.projectTimeMusic) {
        context.state |= ProcessContext::kProjectTimeMusicValid;
        context.projectTimeMusic = *transport.projectTimeMusic;
    }
    if (transport.barPositionMusic) {
        context.state |= ProcessContext::kBarPositionValid;
        context.barPositionMusic = *transport.barPositionMusic;
    }
    return context;
}

}  // namespace host
