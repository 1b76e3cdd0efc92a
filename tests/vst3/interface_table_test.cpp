// Every interface checked against its published identifier, extended interface,
// and each method's vtable slot and exact signature. A slip here would pass all
// round trips between our own plug-in and host and fail only in a real host, so
// the expectations are written out independently of the headers.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <type_traits>

#include "vst3/audio_processor.h"
#include "vst3/component.h"
#include "vst3/context_menu.h"
#include "vst3/edit_controller.h"
#include "vst3/events.h"
#include "vst3/factory.h"
#include "vst3/host.h"
#include "vst3/linux_runloop.h"
#include "vst3/stream.h"
#include "vst3/units.h"
#include "vst3/view.h"

namespace vst3 {
namespace {

// Prints each iid as its four words in hex and compares the text with a literal. The text does not
// depend on the byte order in which a platform stores identifiers, so one set of literals serves
// them all; the byte orders have their own tests in fuid_test.cpp. Nothing collects the interfaces
// automatically: a new one goes unchecked until it gets a row here, a ParentInterface assertion
// below and a row per method in the slot table.
TEST(InterfaceTable, IdentifiersMatchTheirWords) {
    struct Row {
        // Only labels a failure; it is not compared with anything, so it must be kept in step with
        // the iid beside it by hand.
        const char* name;
        FUID iid;
        // Must be exactly what toString prints: 32 upper-case digits, eight per word, with leading
        // zeros and without braces or dashes. The first word of IPluginFactory2, 0x0007B650,
        // therefore stands as 0007B650.
        const char* words;
    };
    // Each literal reads as the four constructor words in order: IComponent's is 0xE831FF31,
    // 0xF2D54301, 0x928EBBEE, 0x25697802. FUnknown's row looks unlike the rest because it is the
    // identifier of COM's IUnknown, whose three methods FUnknown also has in slots 0 to 2.
    const Row rows[] = {
        {"FUnknown", FUnknown::iid, "0000000000000000C000000000000046"},
        {"IPluginBase", IPluginBase::iid, "22888DDB156E45AE8358B34808190625"},
        {"IPluginFactory", IPluginFactory::iid, "7A4D811C52114A1FAED9D2EE0B43BF9F"},
        {"IPluginFactory2", IPluginFactory2::iid, "0007B650F24B4C0BA464EDB9F00B2ABB"},
        {"IPluginFactory3", IPluginFactory3::iid, "4555A2ABC1234E579B12291036878931"},
        {"IComponent", IComponent::iid, "E831FF31F2D54301928EBBEE25697802"},
        {"IAudioProcessor", IAudioProcessor::iid, "42043F99B7DA453CA569E79D9AAEC33D"},
        {"IProcessContextRequirements", IProcessContextRequirements::iid, "2A654303EF764E3D95B5FE83730EF6D0"},
        {"IEditController", IEditController::iid, "DCD7BBE37742448DA874AACC979C759E"},
        {"IEditController2", IEditController2::iid, "7F4EFE59F3204967AC27A3AEAFB63038"},
        {"IUnitInfo", IUnitInfo::iid, "3D4BD6B5913A4FD2A886E768A5EB92C1"},
        {"IConnectionPoint", IConnectionPoint::iid, "70A4156F6E6E4026989148BFAA60D8D1"},
        {"IPlugView", IPlugView::iid, "5BC32507D06049EAA6151B522B755B29"},
        {"IPlugFrame", IPlugFrame::iid, "367FAF01AFA946938D4DA2A0ED0882A3"},
        {"IPlugViewContentScaleSupport", IPlugViewContentScaleSupport::iid, "65ED96908AC445258AADEF7A72EA703F"},
        {"IComponentHandler", IComponentHandler::iid, "93A0BEA30BD045DB8E890B0CC1E46AC6"},
        {"IComponentHandler2", IComponentHandler2::iid, "F040B4B3A36045ECABCDC045B4D5A2CC"},
        {"IComponentHandler3", IComponentHandler3::iid, "69F11617D26B400DA4B6B9647B6EBBAB"},
        {"IContextMenu", IContextMenu::iid, "2E93C8630C9C458897DBECF5AD17817D"},
        {"IContextMenuTarget", IContextMenuTarget::iid, "3CDF2E7585D34144BF86D36BD7C4894D"},
        {"IParameterFinder", IParameterFinder::iid, "0F618302215D4587A512073C77B9D383"},
        {"IHostApplication", IHostApplication::iid, "58E595CCDB2D49698B6AAF8C36A664E5"},
        {"IPlugInterfaceSupport", IPlugInterfaceSupport::iid, "4FB58B9E9EAA4E0FAB361C1CCCB56FEA"},
        {"IBStream", IBStream::iid, "C3BF6EA2309947529B6BF9901EE33E9B"},
        {"ISizeableStream", ISizeableStream::iid, "04F9549EE02F4E6E87E86A8747F4E17F"},
        {"IParameterChanges", IParameterChanges::iid, "A47796630BB64A56B44384A8466FEB9D"},
        {"IParamValueQueue", IParamValueQueue::iid, "01263A18ED074F6F98C9D3564686F9BA"},
        {"IEventList", IEventList::iid, "3A2C4214346349FEB2C4F397B9695A44"},
        {"IMessage", IMessage::iid, "936F033BC6C047DBBB0882F813C1E613"},
        {"IAttributeList", IAttributeList::iid, "1E5F0AEBCC7F4533A254401138AD5EE4"},
        {"Linux::IRunLoop", Linux::IRunLoop::iid, "18C3536697764F1A9C5B83857A871389"},
        {"Linux::IEventHandler", Linux::IEventHandler::iid, "561E65C913A0496F813A2C35654D7983"},
        {"Linux::ITimerHandler", Linux::ITimerHandler::iid, "10BDD94F41424774821FAD8FECA72CA9"},
    };
    // EXPECT rather than ASSERT, so one run reports every wrong row, and comparing text makes both
    // identifiers readable in the message.
    for (const Row& r : rows) EXPECT_EQ(r.iid.toString(), r.words) << r.name;
}

// queryInterface walks these links, so they must name the interface extended.
static_assert(std::is_same_v<IPluginBase::ParentInterface, FUnknown> && std::is_base_of_v<FUnknown, IPluginBase>);
// Each assertion has two halves because the language does not tie the alias to the base class. The
// alias decides which identifiers queryInterface accepts for an object; the base decides which
// methods come first in the vtable. is_base_of also accepts an indirect base, so the exact link
// rests on the is_same half. Here the direct parent is FUnknown, and the interface's own methods
// start at slot 3.
static_assert(std::is_same_v<IPluginFactory::ParentInterface, FUnknown> && std::is_base_of_v<FUnknown, IPluginFactory>);
// The alias must name IPluginFactory, not the more distant FUnknown. With FUnknown there, the
// second half would still hold, but a walk along the links would go from IPluginFactory2 straight
// to FUnknown and never meet IPluginFactory's identifier, so a request for the older interface
// would be missed.
static_assert(std::is_same_v<IPluginFactory2::ParentInterface, IPluginFactory> &&
              std::is_base_of_v<IPluginFactory, IPluginFactory2>);
// The longest chain in the table: IPluginFactory3, IPluginFactory2, IPluginFactory, FUnknown. One
// vtable therefore serves all four, with slots 0 to 2, 3 to 6, 7, and 8 to 9 added by each level
// in turn.
static_assert(std::is_same_v<IPluginFactory3::ParentInterface, IPluginFactory2> &&
              std::is_base_of_v<IPluginFactory2, IPluginFactory3>);
// Goes through IPluginBase, so initialize and terminate take slots 3 and 4 and IComponent's own
// methods start at 5. A direct FUnknown base would move every one of them down by two.
static_assert(std::is_same_v<IComponent::ParentInterface, IPluginBase> && std::is_base_of_v<IPluginBase, IComponent>);
// Not an extension of IComponent, although the two belong to the same processing side: its links
// lead to FUnknown alone. A walk that starts at IComponent does not reach it, so an object
// offering both must answer for each separately.
static_assert(std::is_same_v<IAudioProcessor::ParentInterface, FUnknown> &&
              std::is_base_of_v<FUnknown, IAudioProcessor>);
static_assert(std::is_same_v<IProcessContextRequirements::ParentInterface, FUnknown> &&
              std::is_base_of_v<FUnknown, IProcessContextRequirements>);
// Like IComponent it extends IPluginBase, so both start their own methods at slot 5 and both carry
// initialize and terminate. Neither is reachable from the other by following the links.
static_assert(std::is_same_v<IEditController::ParentInterface, IPluginBase> &&
              std::is_base_of_v<IPluginBase, IEditController>);
// In spite of its number this does not extend IEditController, unlike the factories, where each
// number builds on the one before. Its first method sits in slot 3, not after createView in slot
// 17, and a walk from it does not reach IEditController.
static_assert(std::is_same_v<IEditController2::ParentInterface, FUnknown> &&
              std::is_base_of_v<FUnknown, IEditController2>);
static_assert(std::is_same_v<IUnitInfo::ParentInterface, FUnknown> && std::is_base_of_v<FUnknown, IUnitInfo>);
static_assert(std::is_same_v<IConnectionPoint::ParentInterface, FUnknown> &&
              std::is_base_of_v<FUnknown, IConnectionPoint>);
static_assert(std::is_same_v<IPlugView::ParentInterface, FUnknown> && std::is_base_of_v<FUnknown, IPlugView>);
static_assert(std::is_same_v<IPlugFrame::ParentInterface, FUnknown> && std::is_base_of_v<FUnknown, IPlugFrame>);
// A separate interface, not a part of IPlugView: holding an IPlugView pointer says nothing about
// scale support, which has to be asked for through queryInterface.
static_assert(std::is_same_v<IPlugViewContentScaleSupport::ParentInterface, FUnknown> &&
              std::is_base_of_v<FUnknown, IPlugViewContentScaleSupport>);
// The three component handlers are siblings. This one and the two below each extend FUnknown
// directly, so the walk from one never reaches another, and a host object that offers several has
// to answer for each.
static_assert(std::is_same_v<IComponentHandler::ParentInterface, FUnknown> &&
              std::is_base_of_v<FUnknown, IComponentHandler>);
// Restarts at slot 3 with setDirty. Had it extended IComponentHandler, whose methods end at slot
// 6, setDirty would sit in slot 7 and a caller using the published layout would reach beginEdit
// instead.
static_assert(std::is_same_v<IComponentHandler2::ParentInterface, FUnknown> &&
              std::is_base_of_v<FUnknown, IComponentHandler2>);
static_assert(std::is_same_v<IComponentHandler3::ParentInterface, FUnknown> &&
              std::is_base_of_v<FUnknown, IComponentHandler3>);
// Menu and target are linked only through method parameters: addItem, removeItem and getItem pass
// an IContextMenuTarget, but neither interface is the other's parent.
static_assert(std::is_same_v<IContextMenu::ParentInterface, FUnknown> && std::is_base_of_v<FUnknown, IContextMenu>);
static_assert(std::is_same_v<IContextMenuTarget::ParentInterface, FUnknown> &&
              std::is_base_of_v<FUnknown, IContextMenuTarget>);
static_assert(std::is_same_v<IParameterFinder::ParentInterface, FUnknown> &&
              std::is_base_of_v<FUnknown, IParameterFinder>);
static_assert(std::is_same_v<IHostApplication::ParentInterface, FUnknown> &&
              std::is_base_of_v<FUnknown, IHostApplication>);
static_assert(std::is_same_v<IPlugInterfaceSupport::ParentInterface, FUnknown> &&
              std::is_base_of_v<FUnknown, IPlugInterfaceSupport>);
static_assert(std::is_same_v<IBStream::ParentInterface, FUnknown> && std::is_base_of_v<FUnknown, IBStream>);
// Does not extend IBStream. Its two methods start at slot 3, where IBStream has read and write, so
// treating a pointer to one as a pointer to the other would call the wrong method; the second
// interface must come from queryInterface.
static_assert(std::is_same_v<ISizeableStream::ParentInterface, FUnknown> &&
              std::is_base_of_v<FUnknown, ISizeableStream>);
// IParameterChanges hands out IParamValueQueue pointers, yet both extend FUnknown directly: one
// contains the other and does not inherit from it. The same holds for IMessage and IAttributeList
// below.
static_assert(std::is_same_v<IParameterChanges::ParentInterface, FUnknown> &&
              std::is_base_of_v<FUnknown, IParameterChanges>);
static_assert(std::is_same_v<IParamValueQueue::ParentInterface, FUnknown> &&
              std::is_base_of_v<FUnknown, IParamValueQueue>);
static_assert(std::is_same_v<IEventList::ParentInterface, FUnknown> && std::is_base_of_v<FUnknown, IEventList>);
static_assert(std::is_same_v<IMessage::ParentInterface, FUnknown> && std::is_base_of_v<FUnknown, IMessage>);
static_assert(std::is_same_v<IAttributeList::ParentInterface, FUnknown> && std::is_base_of_v<FUnknown, IAttributeList>);
// The Linux interfaces are checked on every platform, since neither the header nor these
// assertions stand inside a platform condition. Only the slot test below is limited.
static_assert(std::is_same_v<Linux::IRunLoop::ParentInterface, FUnknown> &&
              std::is_base_of_v<FUnknown, Linux::IRunLoop>);
static_assert(std::is_same_v<Linux::IEventHandler::ParentInterface, FUnknown> &&
              std::is_base_of_v<FUnknown, Linux::IEventHandler>);
static_assert(std::is_same_v<Linux::ITimerHandler::ParentInterface, FUnknown> &&
              std::is_base_of_v<FUnknown, Linux::ITimerHandler>);

#if defined(__x86_64__) && !defined(_WIN32)
// Itanium C++ ABI: a pointer to a virtual member function holds 1 + the byte
// offset of its vtable entry. Spelling the signature as the template argument
// makes any parameter or return type mismatch a compile error.
template <class Signature, class Interface>
std::ptrdiff_t slotOf(Signature Interface::*method) {
    // `Signature Interface::*` would also match a pointer to a data member, with the member's type
    // as Signature. This leaves member functions only. Interface is deduced from the argument, so
    // it becomes the class that declares the method.
    static_assert(std::is_function_v<Signature>);
    // The ABI stores a member function pointer as two words: first the function address or the
    // vtable offset plus one, then the adjustment to `this`.
    std::ptrdiff_t repr[2];
    // Stops the build where a member function pointer is not two words long, before memcpy could
    // read past it or leave part of it out.
    static_assert(sizeof repr == sizeof method);
    // No cast leads from a member function pointer to an integer, and reading it through another
    // pointer type would be undefined, so the bytes are copied.
    std::memcpy(repr, &method, sizeof repr);
    // The low bit tells the two cases apart: vtable offsets are multiples of 8, so adding one
    // makes them odd, while a function's address is even. A nonzero second word means that `this`
    // must be shifted first, so the offset would not count from the start of this interface. No
    // row expects -1, so either case fails the test.
    if ((repr[0] & 1) == 0 || repr[1] != 0) return -1;  // not a virtual function
    // An entry is 8 bytes here. IPluginBase::initialize is stored as 25, and (25 - 1) / 8 = 3;
    // queryInterface is stored as 1, which gives 0.
    return (repr[0] - 1) / static_cast<std::ptrdiff_t>(sizeof(void*));
}

// Checks in two stages. The compiler rejects a row whose spelled signature differs from the
// declaration, and the running test compares the slot. Both are needed: IEditController2's
// openHelp and openAboutBox have the same signature, so swapping their declarations would still
// compile and only the slots 4 and 5 would show it. The preprocessor condition limits this test to
// x86-64 outside Windows, because slotOf relies on how that ABI lays out member function pointers;
// the identifiers and parent links are checked everywhere.
TEST(InterfaceTable, MethodsSitInTheirSlotsWithTheirSignatures) {
    struct Row {
        // Names the method in a failure message and is not checked against the pointer beside it.
        const char* method;
        // Measured from the compiled headers by slotOf, which gives -1 for a method that is not
        // virtual.
        std::ptrdiff_t slot;
        // Written as a plain number rather than derived from the row above, so one shifted method
        // cannot pull the expectations along with it.
        std::ptrdiff_t expected;
    };
    // Slots count from the start of the whole vtable, inherited methods included. An interface
    // directly under FUnknown starts at 3, one under IPluginBase at 5, and IPluginFactory2 at 7
    // after its parent's four methods. Inserting, removing or reordering a declaration moves all
    // later methods of that interface and of those extending it; a virtual destructor would take
    // two slots in this ABI and do the same. Array parameters such as TUID count as pointers in a
    // signature, and two aliases of one type cannot be told apart here.
    const Row rows[] = {
        {"FUnknown::queryInterface", slotOf<tresult(const TUID, void**)>(&FUnknown::queryInterface), 0},
        {"FUnknown::addRef", slotOf<uint32()>(&FUnknown::addRef), 1},
        {"FUnknown::release", slotOf<uint32()>(&FUnknown::release), 2},
        {"IPluginBase::initialize", slotOf<tresult(FUnknown*)>(&IPluginBase::initialize), 3},
        {"IPluginBase::terminate", slotOf<tresult()>(&IPluginBase::terminate), 4},
        {"IPluginFactory::getFactoryInfo", slotOf<tresult(PFactoryInfo*)>(&IPluginFactory::getFactoryInfo), 3},
        {"IPluginFactory::countClasses", slotOf<int32()>(&IPluginFactory::countClasses), 4},
        {"IPluginFactory::getClassInfo", slotOf<tresult(int32, PClassInfo*)>(&IPluginFactory::getClassInfo), 5},
        {"IPluginFactory::createInstance",
         slotOf<tresult(FIDString, FIDString, void**)>(&IPluginFactory::createInstance), 6},
        {"IPluginFactory2::getClassInfo2", slotOf<tresult(int32, PClassInfo2*)>(&IPluginFactory2::getClassInfo2), 7},
        {"IPluginFactory3::getClassInfoUnicode",
         slotOf<tresult(int32, PClassInfoW*)>(&IPluginFactory3::getClassInfoUnicode), 8},
        {"IPluginFactory3::setHostContext", slotOf<tresult(FUnknown*)>(&IPluginFactory3::setHostContext), 9},
        {"IComponent::getControllerClassId", slotOf<tresult(TUID)>(&IComponent::getControllerClassId), 5},
        {"IComponent::setIoMode", slotOf<tresult(IoMode)>(&IComponent::setIoMode), 6},
        {"IComponent::getBusCount", slotOf<int32(MediaType, BusDirection)>(&IComponent::getBusCount), 7},
        {"IComponent::getBusInfo", slotOf<tresult(MediaType, BusDirection, int32, BusInfo&)>(&IComponent::getBusInfo),
         8},
        {"IComponent::getRoutingInfo", slotOf<tresult(RoutingInfo&, RoutingInfo&)>(&IComponent::getRoutingInfo), 9},
        {"IComponent::activateBus", slotOf<tresult(MediaType, BusDirection, int32, TBool)>(&IComponent::activateBus),
         10},
        {"IComponent::setActive", slotOf<tresult(TBool)>(&IComponent::setActive), 11},
        {"IComponent::setState", slotOf<tresult(IBStream*)>(&IComponent::setState), 12},
        {"IComponent::getState", slotOf<tresult(IBStream*)>(&IComponent::getState), 13},
        {"IAudioProcessor::setBusArrangements",
         slotOf<tresult(SpeakerArrangement*, int32, SpeakerArrangement*, int32)>(&IAudioProcessor::setBusArrangements),
         3},
        {"IAudioProcessor::getBusArrangement",
         slotOf<tresult(BusDirection, int32, SpeakerArrangement&)>(&IAudioProcessor::getBusArrangement), 4},
        {"IAudioProcessor::canProcessSampleSize", slotOf<tresult(int32)>(&IAudioProcessor::canProcessSampleSize), 5},
        {"IAudioProcessor::getLatencySamples", slotOf<uint32()>(&IAudioProcessor::getLatencySamples), 6},
        {"IAudioProcessor::setupProcessing", slotOf<tresult(ProcessSetup&)>(&IAudioProcessor::setupProcessing), 7},
        {"IAudioProcessor::setProcessing", slotOf<tresult(TBool)>(&IAudioProcessor::setProcessing), 8},
        {"IAudioProcessor::process", slotOf<tresult(ProcessData&)>(&IAudioProcessor::process), 9},
        {"IAudioProcessor::getTailSamples", slotOf<uint32()>(&IAudioProcessor::getTailSamples), 10},
        {"IProcessContextRequirements::getProcessContextRequirements",
         slotOf<uint32()>(&IProcessContextRequirements::getProcessContextRequirements), 3},
        {"IEditController::setComponentState", slotOf<tresult(IBStream*)>(&IEditController::setComponentState), 5},
        {"IEditController::setControllerState", slotOf<tresult(IBStream*)>(&IEditController::setControllerState), 6},
        {"IEditController::getControllerState", slotOf<tresult(IBStream*)>(&IEditController::getControllerState), 7},
        {"IEditController::getParameterCount", slotOf<int32()>(&IEditController::getParameterCount), 8},
        {"IEditController::getParameterInfo",
         slotOf<tresult(int32, ParameterInfo&)>(&IEditController::getParameterInfo), 9},
        {"IEditController::getParamStringByValue",
         slotOf<tresult(ParamID, ParamValue, String128)>(&IEditController::getParamStringByValue), 10},
        {"IEditController::getParamValueByString",
         slotOf<tresult(ParamID, TChar*, ParamValue&)>(&IEditController::getParamValueByString), 11},
        {"IEditController::normalizedParamToPlain",
         slotOf<ParamValue(ParamID, ParamValue)>(&IEditController::normalizedParamToPlain), 12},
        {"IEditController::plainParamToNormalized",
         slotOf<ParamValue(ParamID, ParamValue)>(&IEditController::plainParamToNormalized), 13},
        {"IEditController::getParamNormalized", slotOf<ParamValue(ParamID)>(&IEditController::getParamNormalized), 14},
        {"IEditController::setParamNormalized",
         slotOf<tresult(ParamID, ParamValue)>(&IEditController::setParamNormalized), 15},
        {"IEditController::setComponentHandler",
         slotOf<tresult(IComponentHandler*)>(&IEditController::setComponentHandler), 16},
        {"IEditController::createView", slotOf<IPlugView*(FIDString)>(&IEditController::createView), 17},
        {"IEditController2::setKnobMode", slotOf<tresult(KnobMode)>(&IEditController2::setKnobMode), 3},
        {"IEditController2::openHelp", slotOf<tresult(TBool)>(&IEditController2::openHelp), 4},
        {"IEditController2::openAboutBox", slotOf<tresult(TBool)>(&IEditController2::openAboutBox), 5},
        {"IUnitInfo::getUnitCount", slotOf<int32()>(&IUnitInfo::getUnitCount), 3},
        {"IUnitInfo::getUnitInfo", slotOf<tresult(int32, UnitInfo&)>(&IUnitInfo::getUnitInfo), 4},
        {"IUnitInfo::getProgramListCount", slotOf<int32()>(&IUnitInfo::getProgramListCount), 5},
        {"IUnitInfo::getProgramListInfo", slotOf<tresult(int32, ProgramListInfo&)>(&IUnitInfo::getProgramListInfo), 6},
        {"IUnitInfo::getProgramName", slotOf<tresult(ProgramListID, int32, String128)>(&IUnitInfo::getProgramName), 7},
        {"IUnitInfo::getProgramInfo",
         slotOf<tresult(ProgramListID, int32, const char8*, String128)>(&IUnitInfo::getProgramInfo), 8},
        {"IUnitInfo::hasProgramPitchNames", slotOf<tresult(ProgramListID, int32)>(&IUnitInfo::hasProgramPitchNames), 9},
        {"IUnitInfo::getProgramPitchName",
         slotOf<tresult(ProgramListID, int32, int16, String128)>(&IUnitInfo::getProgramPitchName), 10},
        {"IUnitInfo::getSelectedUnit", slotOf<UnitID()>(&IUnitInfo::getSelectedUnit), 11},
        {"IUnitInfo::selectUnit", slotOf<tresult(UnitID)>(&IUnitInfo::selectUnit), 12},
        {"IUnitInfo::getUnitByBus",
         slotOf<tresult(MediaType, BusDirection, int32, int32, UnitID&)>(&IUnitInfo::getUnitByBus), 13},
        {"IUnitInfo::setUnitProgramData", slotOf<tresult(int32, int32, IBStream*)>(&IUnitInfo::setUnitProgramData), 14},
        {"IConnectionPoint::connect", slotOf<tresult(IConnectionPoint*)>(&IConnectionPoint::connect), 3},
        {"IConnectionPoint::disconnect", slotOf<tresult(IConnectionPoint*)>(&IConnectionPoint::disconnect), 4},
        {"IConnectionPoint::notify", slotOf<tresult(IMessage*)>(&IConnectionPoint::notify), 5},
        {"IPlugView::isPlatformTypeSupported", slotOf<tresult(FIDString)>(&IPlugView::isPlatformTypeSupported), 3},
        {"IPlugView::attached", slotOf<tresult(void*, FIDString)>(&IPlugView::attached), 4},
        {"IPlugView::removed", slotOf<tresult()>(&IPlugView::removed), 5},
        {"IPlugView::onWheel", slotOf<tresult(float)>(&IPlugView::onWheel), 6},
        {"IPlugView::onKeyDown", slotOf<tresult(char16, int16, int16)>(&IPlugView::onKeyDown), 7},
        {"IPlugView::onKeyUp", slotOf<tresult(char16, int16, int16)>(&IPlugView::onKeyUp), 8},
        {"IPlugView::getSize", slotOf<tresult(ViewRect*)>(&IPlugView::getSize), 9},
        {"IPlugView::onSize", slotOf<tresult(ViewRect*)>(&IPlugView::onSize), 10},
        {"IPlugView::onFocus", slotOf<tresult(TBool)>(&IPlugView::onFocus), 11},
        {"IPlugView::setFrame", slotOf<tresult(IPlugFrame*)>(&IPlugView::setFrame), 12},
        {"IPlugView::canResize", slotOf<tresult()>(&IPlugView::canResize), 13},
        {"IPlugView::checkSizeConstraint", slotOf<tresult(ViewRect*)>(&IPlugView::checkSizeConstraint), 14},
        {"IPlugFrame::resizeView", slotOf<tresult(IPlugView*, ViewRect*)>(&IPlugFrame::resizeView), 3},
        {"IPlugViewContentScaleSupport::setContentScaleFactor",
         slotOf<tresult(float)>(&IPlugViewContentScaleSupport::setContentScaleFactor), 3},
        {"IComponentHandler3::createContextMenu",
         slotOf<IContextMenu*(IPlugView*, const ParamID*)>(&IComponentHandler3::createContextMenu), 3},
        {"IContextMenu::getItemCount", slotOf<int32()>(&IContextMenu::getItemCount), 3},
        {"IContextMenu::getItem",
         slotOf<tresult(int32, IContextMenuItem&, IContextMenuTarget**)>(&IContextMenu::getItem), 4},
        {"IContextMenu::addItem", slotOf<tresult(const IContextMenuItem&, IContextMenuTarget*)>(&IContextMenu::addItem),
         5},
        {"IContextMenu::removeItem",
         slotOf<tresult(const IContextMenuItem&, IContextMenuTarget*)>(&IContextMenu::removeItem), 6},
        {"IContextMenu::popup", slotOf<tresult(UCoord, UCoord)>(&IContextMenu::popup), 7},
        {"IContextMenuTarget::executeMenuItem", slotOf<tresult(int32)>(&IContextMenuTarget::executeMenuItem), 3},
        {"IParameterFinder::findParameter", slotOf<tresult(int32, int32, ParamID&)>(&IParameterFinder::findParameter),
         3},
        {"IComponentHandler::beginEdit", slotOf<tresult(ParamID)>(&IComponentHandler::beginEdit), 3},
        {"IComponentHandler::performEdit", slotOf<tresult(ParamID, ParamValue)>(&IComponentHandler::performEdit), 4},
        {"IComponentHandler::endEdit", slotOf<tresult(ParamID)>(&IComponentHandler::endEdit), 5},
        {"IComponentHandler::restartComponent", slotOf<tresult(int32)>(&IComponentHandler::restartComponent), 6},
        {"IComponentHandler2::setDirty", slotOf<tresult(TBool)>(&IComponentHandler2::setDirty), 3},
        {"IComponentHandler2::requestOpenEditor", slotOf<tresult(FIDString)>(&IComponentHandler2::requestOpenEditor),
         4},
        {"IComponentHandler2::startGroupEdit", slotOf<tresult()>(&IComponentHandler2::startGroupEdit), 5},
        {"IComponentHandler2::finishGroupEdit", slotOf<tresult()>(&IComponentHandler2::finishGroupEdit), 6},
        {"IHostApplication::getName", slotOf<tresult(String128)>(&IHostApplication::getName), 3},
        {"IHostApplication::createInstance", slotOf<tresult(TUID, TUID, void**)>(&IHostApplication::createInstance), 4},
        {"IPlugInterfaceSupport::isPlugInterfaceSupported",
         slotOf<tresult(const TUID)>(&IPlugInterfaceSupport::isPlugInterfaceSupported), 3},
        {"IBStream::read", slotOf<tresult(void*, int32, int32*)>(&IBStream::read), 3},
        {"IBStream::write", slotOf<tresult(void*, int32, int32*)>(&IBStream::write), 4},
        {"IBStream::seek", slotOf<tresult(int64, int32, int64*)>(&IBStream::seek), 5},
        {"IBStream::tell", slotOf<tresult(int64*)>(&IBStream::tell), 6},
        {"ISizeableStream::getStreamSize", slotOf<tresult(int64&)>(&ISizeableStream::getStreamSize), 3},
        {"ISizeableStream::setStreamSize", slotOf<tresult(int64)>(&ISizeableStream::setStreamSize), 4},
        {"IParameterChanges::getParameterCount", slotOf<int32()>(&IParameterChanges::getParameterCount), 3},
        {"IParameterChanges::getParameterData", slotOf<IParamValueQueue*(int32)>(&IParameterChanges::getParameterData),
         4},
        {"IParameterChanges::addParameterData",
         slotOf<IParamValueQueue*(const ParamID&, int32&)>(&IParameterChanges::addParameterData), 5},
        {"IParamValueQueue::getParameterId", slotOf<ParamID()>(&IParamValueQueue::getParameterId), 3},
        {"IParamValueQueue::getPointCount", slotOf<int32()>(&IParamValueQueue::getPointCount), 4},
        {"IParamValueQueue::getPoint", slotOf<tresult(int32, int32&, ParamValue&)>(&IParamValueQueue::getPoint), 5},
        {"IParamValueQueue::addPoint", slotOf<tresult(int32, ParamValue, int32&)>(&IParamValueQueue::addPoint), 6},
        {"IEventList::getEventCount", slotOf<int32()>(&IEventList::getEventCount), 3},
        {"IEventList::getEvent", slotOf<tresult(int32, Event&)>(&IEventList::getEvent), 4},
        {"IEventList::addEvent", slotOf<tresult(Event&)>(&IEventList::addEvent), 5},
        {"IMessage::getMessageID", slotOf<FIDString()>(&IMessage::getMessageID), 3},
        {"IMessage::setMessageID", slotOf<void(FIDString)>(&IMessage::setMessageID), 4},
        {"IMessage::getAttributes", slotOf<IAttributeList*()>(&IMessage::getAttributes), 5},
        {"IAttributeList::setInt", slotOf<tresult(const char*, int64)>(&IAttributeList::setInt), 3},
        {"IAttributeList::getInt", slotOf<tresult(const char*, int64&)>(&IAttributeList::getInt), 4},
        {"IAttributeList::setFloat", slotOf<tresult(const char*, double)>(&IAttributeList::setFloat), 5},
        {"IAttributeList::getFloat", slotOf<tresult(const char*, double&)>(&IAttributeList::getFloat), 6},
        {"IAttributeList::setString", slotOf<tresult(const char*, const TChar*)>(&IAttributeList::setString), 7},
        {"IAttributeList::getString", slotOf<tresult(const char*, TChar*, uint32)>(&IAttributeList::getString), 8},
        {"IAttributeList::setBinary", slotOf<tresult(const char*, const void*, uint32)>(&IAttributeList::setBinary), 9},
        {"IAttributeList::getBinary", slotOf<tresult(const char*, const void*&, uint32&)>(&IAttributeList::getBinary),
         10},
        {"Linux::IRunLoop::registerEventHandler",
         slotOf<tresult(Linux::IEventHandler*, Linux::FileDescriptor)>(&Linux::IRunLoop::registerEventHandler), 3},
        {"Linux::IRunLoop::unregisterEventHandler",
         slotOf<tresult(Linux::IEventHandler*)>(&Linux::IRunLoop::unregisterEventHandler), 4},
        {"Linux::IRunLoop::registerTimer",
         slotOf<tresult(Linux::ITimerHandler*, Linux::TimerInterval)>(&Linux::IRunLoop::registerTimer), 5},
        {"Linux::IRunLoop::unregisterTimer", slotOf<tresult(Linux::ITimerHandler*)>(&Linux::IRunLoop::unregisterTimer),
         6},
        {"Linux::IEventHandler::onFDIsSet", slotOf<void(Linux::FileDescriptor)>(&Linux::IEventHandler::onFDIsSet), 3},
        {"Linux::ITimerHandler::onTimer", slotOf<void()>(&Linux::ITimerHandler::onTimer), 3},
    };
    // Continues after a mismatch, and the pattern helps to find the cause: when all rows of an
    // interface after some point are off by the same amount, a declaration was added or lost just
    // there, while two exchanged numbers mean two methods in the wrong order.
    for (const Row& r : rows) EXPECT_EQ(r.slot, r.expected) << r.method;
}
#endif

}  // namespace
}  // namespace vst3
