/*
 * Declares the calls through which plug-in and host exchange services, with no code of their own.
 * A sender gets an IMessage from createInstance, sets its ID, fills the list that getAttributes
 * lends it and passes the message to notify on the receiving IConnectionPoint.
 */
#pragma once
// Host services: IHostApplication (the initialize context), IPlugInterfaceSupport,
// messages with attribute lists and the IConnectionPoint they travel through.

#include "vst3/base.h"

namespace vst3 {

class IHostApplication : public FUnknown {
public:
    using ParentInterface = FUnknown;
    // RefCounted's queryInterface compares requests with this value, so it is part of the binary
    // contract: change one digit and the other side no longer finds the interface.
    static constexpr FUID iid{0x58E595CC, 0xDB2D4969, 0x8B6AAF8C, 0x36A664E5};

    // As a parameter the array decays to a pointer, so sizeof does not give the field size; an
    // implementation has to pass the capacity of 128 units itself.
    virtual tresult VST3_API getName(String128 name) = 0;
    // Pass IMessage::iid (or IAttributeList::iid) as both cid and iid.
    virtual tresult VST3_API createInstance(TUID cid, TUID iid, void** obj) = 0;
};

// Optional; queried from the host context.
class IPlugInterfaceSupport : public FUnknown {
public:
    using ParentInterface = FUnknown;
    static constexpr FUID iid{0x4FB58B9E, 0x9EAA4E0F, 0xAB361C1C, 0xCCB56FEA};

    virtual tresult VST3_API isPlugInterfaceSupported(const TUID iid) = 0;
};

class IAttributeList : public FUnknown {
public:
    using ParentInterface = FUnknown;
    static constexpr FUID iid{0x1E5F0AEB, 0xCC7F4533, 0xA2544011, 0x38AD5EE4};

    using AttrID = const char*;

    virtual tresult VST3_API setInt(AttrID id, int64 value) = 0;
    virtual tresult VST3_API getInt(AttrID id, int64& value) = 0;
    virtual tresult VST3_API setFloat(AttrID id, double value) = 0;
    virtual tresult VST3_API getFloat(AttrID id, double& value) = 0;
    virtual tresult VST3_API setString(AttrID id, const TChar* string) = 0;  // zero-terminated
    // The size counts bytes, not characters: a buffer of 128 two-byte units is passed as 256.
    virtual tresult VST3_API getString(AttrID id, TChar* string, uint32 sizeInBytes) = 0;
    virtual tresult VST3_API setBinary(AttrID id, const void* data, uint32 sizeInBytes) = 0;
    // Hands out a pointer instead of filling a caller's buffer, so copy whatever must outlive the
    // list.
    virtual tresult VST3_API getBinary(AttrID id, const void*& data, uint32& sizeInBytes) = 0;
};

class IMessage : public FUnknown {
public:
    using ParentInterface = FUnknown;
    static constexpr FUID iid{0x936F033B, 0xC6C047DB, 0xBB0882F8, 0x13C1E613};

    virtual FIDString VST3_API getMessageID() = 0;
    virtual void VST3_API setMessageID(FIDString id) = 0;
    virtual IAttributeList* VST3_API getAttributes() = 0;  // borrowed, not addRef'd
};

class IConnectionPoint : public FUnknown {
public:
    using ParentInterface = FUnknown;
    static constexpr FUID iid{0x70A4156F, 0x6E6E4026, 0x989148BF, 0xAA60D8D1};

    virtual tresult VST3_API connect(IConnectionPoint* other) = 0;
    virtual tresult VST3_API disconnect(IConnectionPoint* other) = 0;
    virtual tresult VST3_API notify(IMessage* message) = 0;
};

}  // namespace vst3
