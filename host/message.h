#pragma once
// The message objects a host creates for plug-ins (IHostApplication::
// createInstance): an attribute list and a message carrying one.

#include <map>
#include <string>
#include <variant>
#include <vector>

#include "vst3/host.h"
#include "vst3/ptr.h"
#include "vst3/ref_counted.h"

namespace host {

class AttributeList final : public vst3::RefCounted<vst3::IAttributeList> {
public:
    static vst3::IPtr<AttributeList> create();

    vst3::tresult VST3_API setInt(AttrID id, vst3::int64 value) override;
    vst3::tresult VST3_API getInt(AttrID id, vst3::int64& value) override;
    vst3::tresult VST3_API setFloat(AttrID id, double value) override;
    vst3::tresult VST3_API getFloat(AttrID id, double& value) override;
    vst3::tresult VST3_API setString(AttrID id, const vst3::TChar* string) override;
    // Truncates to the buffer, always zero-terminated.
    vst3::tresult VST3_API getString(AttrID id, vst3::TChar* string, vst3::uint32 sizeInBytes) override;
    vst3::tresult VST3_API setBinary(AttrID id, const void* data, vst3::uint32 sizeInBytes) override;
    // The data stays valid until the attribute is set again or the list goes.
    vst3::tresult VST3_API getBinary(AttrID id, const void*& data, vst3::uint32& sizeInBytes) override;

    ~AttributeList() override = default;

private:
    AttributeList() = default;

    using Value = std::variant<vst3::int64, double, std::u16string, std::vector<char>>;
    template <class T>
    const T* find(AttrID id) const;

    std::map<std::string, Value, std::less<>> values_;
};

class Message final : public vst3::RefCounted<vst3::IMessage> {
public:
    static vst3::IPtr<Message> create();

    vst3::FIDString VST3_API getMessageID() override;  // null until set
    void VST3_API setMessageID(vst3::FIDString id) override;
    vst3::IAttributeList* VST3_API getAttributes() override;

    ~Message() override = default;

private:
    Message();

    bool hasId_ = false;
    std::string id_;
    vst3::IPtr<AttributeList> attributes_;
};

}  // namespace host
