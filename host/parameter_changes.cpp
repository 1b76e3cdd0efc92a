/*
 * Collects automation for one block as queues keyed by parameter id, each holding points sorted by
 * sample offset. The host writes through add, which finds or makes the queue and then inserts the
 * point; a plug-in reaches the same queues through the interface methods. Pointers handed out are
 * borrowed: the queues belong to ParameterChanges, and clear drops its references to them.
 */
#include "host/parameter_changes.h"

#include <algorithm>

namespace host {

using namespace vst3;

int32 VST3_API ParamValueQueue::getPointCount() { return static_cast<int32>(points_.size()); }

tresult VST3_API ParamValueQueue::getPoint(int32 index, int32& sampleOffset, ParamValue& value) {
    if (index < 0 || index >= getPointCount()) return kInvalidArgument;
    sampleOffset = points_[index].sampleOffset;
    value = points_[index].value;
    return kResultOk;
}

tresult VST3_API ParamValueQueue::addPoint(int32 sampleOffset, ParamValue value, int32& index) {
    if (sampleOffset < 0) return kInvalidArgument;
    // Finds the first point not before the offset, which is both the match to overwrite and the
    // insertion place. With points at 0 and 64, adding 32 inserts at index 1, while adding 64 only
    // changes the value there.
    auto at = std::lower_bound(points_.begin(), points_.end(), sampleOffset,
                               [](const ParamPoint& p, int32 offset) { return p.sampleOffset < offset; });
    if (at != points_.end() && at->sampleOffset == sampleOffset)
        at->value = value;
    else
        at = points_.insert(at, {sampleOffset, value});
    index = static_cast<int32>(at - points_.begin());
    return kResultOk;
}

int32 VST3_API ParameterChanges::getParameterCount() { return static_cast<int32>(queues_.size()); }

IParamValueQueue* VST3_API ParameterChanges::getParameterData(int32 index) {
    if (index < 0 || index >= getParameterCount()) return nullptr;
    return queues_[index].get();
}

IParamValueQueue* VST3_API ParameterChanges::addParameterData(const ParamID& id, int32& index) {
    for (std::size_t i = 0; i < queues_.size(); ++i) {
        if (queues_[i]->getParameterId() == id) {
            index = static_cast<int32>(i);
            return queues_[i].get();
        }
    }
    queues_.push_back(IPtr<ParamValueQueue>::adopt(new ParamValueQueue(id)));
    index = static_cast<int32>(queues_.size() - 1);
    return queues_.back().get();
}

void ParameterChanges::add(ParamID id, int32 sampleOffset, ParamValue value) {
    int32 ignored = 0;
    addParameterData(id, ignored)->addPoint(sampleOffset, value, ignored);
}

const ParamValueQueue* ParameterChanges::find(ParamID id) const {
    for (const auto& queue : queues_)
        if (queue->getParameterId() == id) return queue.get();
    return nullptr;
}

std::optional<ParamValue> ParameterChanges::lastValue(ParamID id) const {
    const ParamValueQueue* queue = find(id);
    // A queue may exist without points, because addParameterData makes it before a point is added.
    if (!queue || queue->points().empty()) return std::nullopt;
    return queue->points().back().value;
}

}  // namespace host
