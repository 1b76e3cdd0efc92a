#pragma once
// What the host passes into process() besides audio: parameter changes and events.

#include "vst3/base.h"

namespace vst3 {

// One parameter's changes within a block: nodes of a piecewise-linear curve
// continuing from the previous block's value, in ascending sampleOffset.
class IParamValueQueue : public FUnknown {
public:
    using ParentInterface = FUnknown;
    static constexpr FUID iid{0x01263A18, 0xED074F6F, 0x98C9D356, 0x4686F9BA};

    virtual ParamID VST3_API getParameterId() = 0;
    virtual int32 VST3_API getPointCount() = 0;
    virtual tresult VST3_API getPoint(int32 index, int32& sampleOffset, ParamValue& value) = 0;
    virtual tresult VST3_API addPoint(int32 sampleOffset, ParamValue value, int32& index) = 0;
};

// One queue per changed parameter. Queues are borrowed (no addRef) and valid
// only during process().
class IParameterChanges : public FUnknown {
public:
    using ParentInterface = FUnknown;
    static constexpr FUID iid{0xA4779663, 0x0BB64A56, 0xB44384A8, 0x466FEB9D};

    virtual int32 VST3_API getParameterCount() = 0;
    virtual IParamValueQueue* VST3_API getParameterData(int32 index) = 0;
    virtual IParamValueQueue* VST3_API addParameterData(const ParamID& id, int32& index) = 0;
};

VST3_ALIGN_PUSH

// An effect never decodes events, so the per-type payloads stay opaque bytes;
// the other members only give the union the payloads' natural alignment.
union EventPayload {
    uint8 bytes[24];
    double alignAsDouble;
    void* alignAsPointer;
};

struct Event {
    enum EventFlags : uint16 { kIsLive = 1 << 0 };
    enum EventTypes : uint16 {
        kNoteOnEvent = 0,
        kScaleEvent = 7,
        kLegacyMIDICCOutEvent = 65535,
    };

    int32 busIndex;
    int32 sampleOffset;
    TQuarterNotes ppqPosition;
    uint16 flags;
    uint16 type;
    EventPayload payload;
};

VST3_ALIGN_POP

#if defined(__LP64__) || defined(_WIN64)
static_assert(sizeof(Event) == 48 && alignof(Event) == 8);
static_assert(offsetof(Event, flags) == 16 && offsetof(Event, type) == 18 && offsetof(Event, payload) == 24);
#endif

class IEventList : public FUnknown {
public:
    using ParentInterface = FUnknown;
    static constexpr FUID iid{0x3A2C4214, 0x346349FE, 0xB2C4F397, 0xB9695A44};

    virtual int32 VST3_API getEventCount() = 0;
    virtual tresult VST3_API getEvent(int32 index, Event& e) = 0;
    virtual tresult VST3_API addEvent(Event& e) = 0;
};

}  // namespace vst3
