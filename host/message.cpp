/*
 * Attributes live in a map from name to a variant of four types, so a name holds one value at a
 * time and setting it replaces both value and type. Setters copy their input, and getters go
 * through find. A message is an optional id plus one such list, created with it and shared by all
 * who ask.
 */
#include "host/message.h"

#include <algorithm>

namespace host {

using namespace vst3;

IPtr<AttributeList> AttributeList::create() { return IPtr<AttributeList>::adopt(new AttributeList); }

// A missing name and a value of another type both give null: after setInt on a name, getFloat on
// it returns kResultFalse. The map's transparent comparison allows the lookup without building a
// std::string.
template <class T>
const T* AttributeList::find(AttrID id) const {
    if (!id) return nullptr;
    auto it = values_.find(std::string_view(id));
    return it == values_.end() ? nullptr : std::get_if<T>(&it->second);
}

tresult VST3_API AttributeList::setInt(AttrID id, int64 value) {
    if (!id) return kInvalidArgument;
    values_[id] = value;
    return kResultOk;
}

tresult VST3_API AttributeList::getInt(AttrID id, int64& value) {
    const int64* found = find<int64>(id);
    if (!found) return kResultFalse;
    value = *found;
    return kResultOk;
}

tresult VST3_API AttributeList::setFloat(AttrID id, double value) {
    if (!id) return kInvalidArgument;
    values_[id] = value;
    return kResultOk;
}

tresult VST3_API AttributeList::getFloat(AttrID id, double& value) {
    const double* found = find<double>(id);
    if (!found) return kResultFalse;
    value = *found;
    return kResultOk;
}

tresult VST3_API AttributeList::setString(AttrID id, const TChar* string) {
    if (!id || !string) return kInvalidArgument;
    values_[id] = std::u16string(string);
    return kResultOk;
}

tresult VST3_API AttributeList::getString(AttrID id, TChar* string, uint32 sizeInBytes) {
    const std::u16string* found = find<std::u16string>(id);
    if (!found) return kResultFalse;
    // The size is in bytes but the copy counts UTF-16 units, one of them kept for the zero. With 8
    // bytes there are 4 units, so "Volume" is cut to "Vol" and the call still succeeds.
    const std::size_t units = sizeInBytes / sizeof(TChar);
    if (!string || units == 0) return kInvalidArgument;
    const std::size_t n = std::min(found->size(), units - 1);
    std::copy_n(found->data(), n, string);
    string[n] = 0;
    return kResultOk;
}

tresult VST3_API AttributeList::setBinary(AttrID id, const void* data, uint32 sizeInBytes) {
    // Null data is accepted with size 0 and stores an empty value, which getBinary then reports as
    // present with size 0.
    if (!id || (!data && sizeInBytes > 0)) return kInvalidArgument;
    const char* bytes = static_cast<const char*>(data);
    values_[id] = std::vector<char>(bytes, bytes + sizeInBytes);
    return kResultOk;
}

tresult VST3_API AttributeList::getBinary(AttrID id, const void*& data, uint32& sizeInBytes) {
    const std::vector<char>* found = find<std::vector<char>>(id);
    if (!found) return kResultFalse;
    data = found->data();
    sizeInBytes = static_cast<uint32>(found->size());
    return kResultOk;
}

Message::Message() : attributes_(AttributeList::create()) {}

IPtr<Message> Message::create() { return IPtr<Message>::adopt(new Message); }

// The flag tells an id never set, or set to null, from an empty one. The pointer is valid only
// until the next setMessageID or the end of the message.
FIDString VST3_API Message::getMessageID() { return hasId_ ? id_.c_str() : nullptr; }

void VST3_API Message::setMessageID(FIDString id) {
    hasId_ = id != nullptr;
    id_ = id ? id : "";
}

// No reference is added for the caller; the list is held by the message.
IAttributeList* VST3_API Message::getAttributes() { return attributes_.get(); }

}  // namespace host
