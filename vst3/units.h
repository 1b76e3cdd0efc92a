/*
 * Declares the records and the controller interface through which a host lists units and programs.
 * The host asks for a count and fetches records by index; later calls then name a unit or list by
 * the ID found in its record. A unit points to its programs through programListId.
 */
#pragma once
// Optional grouping of parameters into units and program lists: IUnitInfo.

#include "vst3/base.h"
#include "vst3/stream.h"

namespace vst3 {

inline constexpr UnitID kRootUnitId = 0;
// Zero is a real unit, so absence is marked by -1; a plain test against zero would mistake the
// root for a missing parent.
inline constexpr UnitID kNoParentUnitId = -1;
inline constexpr ProgramListID kNoProgramListId = -1;
inline constexpr int32 kAllProgramInvalid = -1;  // programIndex: all programs changed

// These structs cross between separately built modules, so their packing is set explicitly and the
// asserts below pin the layout.
VST3_ALIGN_PUSH

struct UnitInfo {
    UnitID id;
    UnitID parentUnitId;  // kNoParentUnitId for the root
    String128 name;
    ProgramListID programListId;  // kNoProgramListId if the unit has no programs
};

struct ProgramListInfo {
    ProgramListID id;
    String128 name;
    int32 programCount;
};

VST3_ALIGN_POP

static_assert(sizeof(UnitInfo) == 268 && alignof(UnitInfo) == 4);
// Two 4-byte IDs put name at 8; its 128 two-byte units end at 264, and the last ID brings the size
// to 268.
static_assert(offsetof(UnitInfo, name) == 8 && offsetof(UnitInfo, programListId) == 264);
static_assert(sizeof(ProgramListInfo) == 264 && alignof(ProgramListInfo) == 4);
static_assert(offsetof(ProgramListInfo, programCount) == 260);

// On the controller.
class IUnitInfo : public FUnknown {
public:
    using ParentInterface = FUnknown;
    static constexpr FUID iid{0x3D4BD6B5, 0x913A4FD2, 0xA886E768, 0xA5EB92C1};

    virtual int32 VST3_API getUnitCount() = 0;  // at least the root unit
    // Takes a position from 0 to getUnitCount() - 1, not a UnitID; the two need not match.
    virtual tresult VST3_API getUnitInfo(int32 unitIndex, UnitInfo& info) = 0;
    virtual int32 VST3_API getProgramListCount() = 0;
    virtual tresult VST3_API getProgramListInfo(int32 listIndex, ProgramListInfo& info) = 0;
    virtual tresult VST3_API getProgramName(ProgramListID listId, int32 programIndex, String128 name) = 0;
    virtual tresult VST3_API getProgramInfo(ProgramListID listId, int32 programIndex, const char8* attributeId,
                                            String128 attributeValue) = 0;
    virtual tresult VST3_API hasProgramPitchNames(ProgramListID listId, int32 programIndex) = 0;
    virtual tresult VST3_API getProgramPitchName(ProgramListID listId, int32 programIndex, int16 midiPitch,
                                                 String128 name) = 0;
    virtual UnitID VST3_API getSelectedUnit() = 0;
    virtual tresult VST3_API selectUnit(UnitID unitId) = 0;
    virtual tresult VST3_API getUnitByBus(MediaType type, BusDirection dir, int32 busIndex, int32 channel,
                                          UnitID& unitId) = 0;
    // The plain int32 carries either a ProgramListID or a UnitID, so the implementation has to
    // tell them apart.
    virtual tresult VST3_API setUnitProgramData(int32 listOrUnitId, int32 programIndex, IBStream* data) = 0;
};

}  // namespace vst3
