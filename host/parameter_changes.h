#pragma once
// Parameter changes for one block: the host fills them for process() and
// reads back what the plug-in reported. Usable on the stack like
// vst3::MemoryStream: the plug-in only borrows them during process().

#include <optional>
#include <vector>

#include "vst3/events.h"
#include "vst3/ptr.h"
#include "vst3/ref_counted.h"

namespace host {

struct ParamPoint {
    vst3::int32 sampleOffset;
    vst3::ParamValue value;

    friend bool operator==(const ParamPoint&, const ParamPoint&) = default;
};

class ParamValueQueue final : public vst3::RefCounted<vst3::IParamValueQueue> {
public:
    explicit ParamValueQueue(vst3::ParamID id) : id_(id) {}
    ~ParamValueQueue() override = default;

    vst3::ParamID VST3_API getParameterId() override { return id_; }
    vst3::int32 VST3_API getPointCount() override;
    vst3::tresult VST3_API getPoint(vst3::int32 index, vst3::int32& sampleOffset, vst3::ParamValue& value) override;
    // Keeps the points in ascending offset; a point at an offset already
    // present replaces its value.
    vst3::tresult VST3_API addPoint(vst3::int32 sampleOffset, vst3::ParamValue value, vst3::int32& index) override;

    const std::vector<ParamPoint>& points() const { return points_; }

private:
    vst3::ParamID id_;
    std::vector<ParamPoint> points_;
};

class ParameterChanges final : public vst3::RefCounted<vst3::IParameterChanges> {
public:
    ParameterChanges() = default;
    ~ParameterChanges() override = default;

    vst3::int32 VST3_API getParameterCount() override;
    vst3::IParamValueQueue* VST3_API getParameterData(vst3::int32 index) override;
    // The queue of `id`, made on first use; index receives its position.
    vst3::IParamValueQueue* VST3_API addParameterData(const vst3::ParamID& id, vst3::int32& index) override;

    // Host side: one point for `id`.
    void add(vst3::ParamID id, vst3::int32 sampleOffset, vst3::ParamValue value);
    // The queue of `id`, or null if it has none.
    const ParamValueQueue* find(vst3::ParamID id) const;
    // The value of the last point of `id`, i.e. its value at the end of the block.
    std::optional<vst3::ParamValue> lastValue(vst3::ParamID id) const;
    bool empty() const { return queues_.empty(); }
    void clear() { queues_.clear(); }

private:
    std::vector<vst3::IPtr<ParamValueQueue>> queues_;
};

}  // namespace host
