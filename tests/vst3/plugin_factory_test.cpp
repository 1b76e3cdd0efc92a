/*
 * Exercises CPluginFactory from both sides: a plug-in registering class records with create
 * functions, and a host reading those records and asking for instances. A registered record comes
 * back by index in three layouts, while creation looks the class up by id, calls its function with
 * the registered context and queries the result for the wanted interface. Reference counts are
 * checked throughout, since instances, the factory and the host context are all freed by their
 * last release. The fixture holds the factory's first reference and, after a test has ended,
 * checks that no Instance is left alive.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>

#include "vst3/component.h"
#include "vst3/linux_runloop.h"
#include "vst3/plugin_factory.h"
#include "vst3/strings.h"

namespace vst3 {
namespace {

// ---- Test doubles ---------------------------------------------------------

// A created class: answers ITimerHandler only; counts live instances.
class Instance final : public RefCounted<Linux::ITimerHandler> {
public:
    // Shared by the whole test program, so it must return to 0 after each test or later ones fail
    // as well.
    static inline int live = 0;
    Instance() { ++live; }
    ~Instance() override { --live; }
    void VST3_API onTimer() override {}
};

struct CreateLog {
    int calls = 0;
    void* context = nullptr;
};

// Casts the context back without a check, so classes using this function must be registered with
// the address of a CreateLog. The new object is returned with its initial reference, which the
// caller has to take over or release.
FUnknown* createInstance(void* context) {
    auto* log = static_cast<CreateLog*>(context);
    ++log->calls;
    return static_cast<Linux::ITimerHandler*>(new Instance);
}
// Never touches its context, so it can be registered without one; the same holds for the throwing
// function below.
FUnknown* createNothing(void*) { return nullptr; }
FUnknown* createThrowing(void*) { throw std::runtime_error("no memory"); }

// A host context that offers a run loop, as Linux hosts do.
class RunLoop final : public RefCounted<Linux::IRunLoop> {
public:
    // Accepts handlers and timers without storing them or taking references, so the counts checked
    // on a RunLoop come from the factory and the tests alone.
    tresult VST3_API registerEventHandler(Linux::IEventHandler*, Linux::FileDescriptor) override { return kResultOk; }
    tresult VST3_API unregisterEventHandler(Linux::IEventHandler*) override { return kResultOk; }
    tresult VST3_API registerTimer(Linux::ITimerHandler*, Linux::TimerInterval) override { return kResultOk; }
    tresult VST3_API unregisterTimer(Linux::ITimerHandler*) override { return kResultOk; }
};

// Reads the count as the return value of release: an object at 1 goes to 2 and back, giving 1. The
// caller must hold a reference, or this release would destroy the object.
template <class Object>
uint32 countOf(Object* object) {
    object->addRef();
    return object->release();
}

const FUID kClassId{0x01234567, 0x89ABCDEF, 0x01234567, 0x89ABCDEF};
const FUID kOtherClassId{0x76543210, 0xFEDCBA98, 0x76543210, 0xFEDCBA98};

// The record is zeroed first, so the bytes behind each text are known and two records can be
// compared with memcmp.
PFactoryInfo factoryInfo() {
    PFactoryInfo info{};
    copyToChar8("Test Vendor", info.vendor);
    copyToChar8("https://example.org", info.url);
    copyToChar8("mail@example.org", info.email);
    info.flags = kDefaultFactoryFlags;
    return info;
}

// Leaves the vendor empty, which lets a test see whether the factory puts something else there. As
// with the factory record, zeroing comes before the fields are filled.
PClassInfo2 classInfo(const FUID& cid, const char* name) {
    PClassInfo2 info{};
    cid.toTUID(info.cid);
    info.cardinality = PClassInfo::kManyInstances;
    copyToChar8(kVstAudioEffectClass, info.category);
    copyToChar8(name, info.name);
    info.classFlags = kSimpleModeSupported;
    copyToChar8(PlugType::kFxDynamics, info.subCategories);
    copyToChar8("1.0.0", info.version);
    copyToChar8(kVstVersionString, info.sdkVersion);
    return info;
}

// Owns the factory's first reference, as a module's global does.
class PluginFactory : public ::testing::Test {
protected:
    // A test that has already released the factory sets the pointer to null, and the check then
    // prevents a second release. Instances are counted after the release, so the check also covers
    // whatever the factory itself might have kept.
    void TearDown() override {
        if (factory) factory->release();
        EXPECT_EQ(Instance::live, 0) << "an instance leaked";
    }
    // Created with one reference, held as a raw pointer so that tests can see and control the
    // exact count.
    CPluginFactory* factory = new CPluginFactory(factoryInfo());
    CreateLog log;
};

// ---- Class information ----------------------------------------------------

TEST_F(PluginFactory, ClassInfoComesBackInEveryLayout) {
    // Registered first so that the class under test sits at index 1; a lookup that ignored the
    // index would return the wrong id and name.
    ASSERT_TRUE(factory->registerClass(classInfo(kClassId, "First"), createInstance, &log));
    // The name ends in é and €, which take two and three bytes in UTF-8 but one unit each in
    // UTF-16, so the wide layout has to convert rather than widen bytes.
    const PClassInfo2 registered = classInfo(kOtherClassId, "Comp \xC3\xA9\xE2\x82\xAC");
    ASSERT_TRUE(factory->registerClass(registered, createInstance, &log));
    ASSERT_EQ(factory->countClasses(), 2);

    PFactoryInfo f;
    const PFactoryInfo expected = factoryInfo();
    ASSERT_EQ(factory->getFactoryInfo(&f), kResultOk);
    // Compares the whole record, including the unused bytes behind each text, which plain string
    // comparison would skip.
    EXPECT_EQ(0, std::memcmp(&f, &expected, sizeof f));

    PClassInfo2 info2;
    ASSERT_EQ(factory->getClassInfo2(1, &info2), kResultOk);
    EXPECT_EQ(0, std::memcmp(&info2, &registered, sizeof info2));

    PClassInfo info;
    ASSERT_EQ(factory->getClassInfo(1, &info), kResultOk);
    EXPECT_TRUE(tuidEqual(info.cid, kOtherClassId));
    EXPECT_EQ(info.cardinality, PClassInfo::kManyInstances);
    EXPECT_EQ(toUtf8(info.category), "Audio Module Class");
    EXPECT_EQ(toUtf8(info.name), "Comp \xC3\xA9\xE2\x82\xAC");

    PClassInfoW wide;
    ASSERT_EQ(factory->getClassInfoUnicode(1, &wide), kResultOk);
    EXPECT_TRUE(tuidEqual(wide.cid, kOtherClassId));
    EXPECT_EQ(wide.cardinality, PClassInfo::kManyInstances);
    EXPECT_EQ(toUtf8(wide.category), "Audio Module Class");
    EXPECT_EQ(std::u16string(wide.name), u"Comp \u00E9\u20AC");
    EXPECT_EQ(wide.classFlags, uint32{kSimpleModeSupported});
    EXPECT_EQ(toUtf8(wide.subCategories), "Fx|Dynamics");
    // The class record has no vendor of its own, and the factory's "Test Vendor" is not filled in
    // for it.
    EXPECT_EQ(toUtf8(wide.vendor), "");
    EXPECT_EQ(toUtf8(wide.version), "1.0.0");
    EXPECT_EQ(toUtf8(wide.sdkVersion), kVstVersionString);
}

TEST_F(PluginFactory, BadIndexOrMissingRecordIsRefused) {
    factory->registerClass(classInfo(kClassId, "Only"), createInstance, &log);
    PClassInfo info;
    PClassInfo2 info2;
    PClassInfoW wide;
    // With one class registered the valid index is 0, so these two are its nearest neighbours on
    // either side.
    for (int32 index : {-1, 1}) {
        EXPECT_EQ(factory->getClassInfo(index, &info), kInvalidArgument) << index;
        EXPECT_EQ(factory->getClassInfo2(index, &info2), kInvalidArgument) << index;
        EXPECT_EQ(factory->getClassInfoUnicode(index, &wide), kInvalidArgument) << index;
    }
    EXPECT_EQ(factory->getClassInfo(0, nullptr), kInvalidArgument);
    EXPECT_EQ(factory->getClassInfo2(0, nullptr), kInvalidArgument);
    EXPECT_EQ(factory->getClassInfoUnicode(0, nullptr), kInvalidArgument);
    EXPECT_EQ(factory->getFactoryInfo(nullptr), kInvalidArgument);
}

// Hosts copy these fields with C string functions: each must end in a zero,
// with nothing but zeros behind it.
TEST_F(PluginFactory, TextFieldsComeBackTruncatedAndZeroFilled) {
    PClassInfo2 sloppy = classInfo(kClassId, "");
    // Fills all 64 bytes; the last one has to give way to the terminator, leaving 63 letters.
    std::memset(sloppy.name, 'n', sizeof sloppy.name);  // no terminator at all
    std::strcpy(sloppy.vendor, "v");
    // The offset 2 steps over the letter and its terminator, so the text still reads "v" while the
    // rest holds junk.
    std::memset(sloppy.vendor + 2, '?', sizeof sloppy.vendor - 2);  // junk behind the zero
    ASSERT_TRUE(factory->registerClass(sloppy, createInstance, &log));

    PClassInfo2 info2;
    // A nonzero pattern exposes bytes the call leaves unwritten; a zeroed record would hide them.
    std::memset(&info2, 0xCD, sizeof info2);
    ASSERT_EQ(factory->getClassInfo2(0, &info2), kResultOk);
    EXPECT_EQ(std::string(info2.name), std::string(63, 'n'));
    EXPECT_EQ(info2.name[63], 0);
    EXPECT_EQ(std::string(info2.vendor), "v");
    for (std::size_t i = 1; i < sizeof info2.vendor; ++i) EXPECT_EQ(info2.vendor[i], 0) << i;

    PClassInfoW wide;
    std::memset(&wide, 0xCD, sizeof wide);
    ASSERT_EQ(factory->getClassInfoUnicode(0, &wide), kResultOk);
    EXPECT_EQ(std::u16string(wide.name), std::u16string(63, u'n'));
    EXPECT_EQ(wide.name[63], 0);
    for (std::size_t i = 1; i < std::size(wide.vendor); ++i) EXPECT_EQ(wide.vendor[i], 0) << i;
    // "1.0.0" takes units 0 to 4, so the zeros must begin at 5.
    for (std::size_t i = 5; i < std::size(wide.version); ++i) EXPECT_EQ(wide.version[i], 0) << i;

    PFactoryInfo unterminated = factoryInfo();
    std::memset(unterminated.url, 'u', sizeof unterminated.url);
    // The factory record is passed to the constructor, so this needs a second factory, which the
    // fixture does not know and the test must release itself.
    CPluginFactory* other = new CPluginFactory(unterminated);
    PFactoryInfo f;
    other->getFactoryInfo(&f);
    EXPECT_EQ(std::string(f.url), std::string(PFactoryInfo::kURLSize - 1, 'u'));
    // The address follows an overlong neighbour and must come through unchanged.
    EXPECT_EQ(toUtf8(f.email), "mail@example.org");
    other->release();
}

TEST_F(PluginFactory, RegistrationRefusesTakenIdsAndMissingFunctions) {
    EXPECT_TRUE(factory->registerClass(classInfo(kClassId, "A"), createInstance, &log));
    EXPECT_FALSE(factory->registerClass(classInfo(kClassId, "B"), createInstance, &log));
    // The id is still free here, so the missing function alone causes the refusal.
    EXPECT_FALSE(factory->registerClass(classInfo(kOtherClassId, "C"), nullptr));
    EXPECT_EQ(factory->countClasses(), 1);
}

// ---- Instances ------------------------------------------------------------

TEST_F(PluginFactory, CreatedInstanceCarriesExactlyTheCallersReference) {
    factory->registerClass(classInfo(kClassId, "A"), createInstance, &log);

    void* obj = nullptr;
    ASSERT_EQ(factory->createInstance(kClassId, Linux::ITimerHandler::iid, &obj), kResultOk);
    ASSERT_NE(obj, nullptr);
    EXPECT_EQ(log.calls, 1);
    auto* timer = static_cast<Linux::ITimerHandler*>(obj);
    // The reference from creation and the one added by the interface query must end up as one. If
    // the factory kept the first, the count would be 2 and the release below would not destroy the
    // instance.
    EXPECT_EQ(countOf(timer), 1u);

    timer->release();
    EXPECT_EQ(Instance::live, 0);
}

TEST_F(PluginFactory, FailedCreationReturnsNothingAndLeavesNothing) {
    factory->registerClass(classInfo(kClassId, "A"), createInstance, &log);
    const FUID nullClass{1, 2, 3, 4}, throwingClass{5, 6, 7, 8};
    // These two ids differ from the fixture constants, so all three classes register side by side
    // and each case reaches its own create function.
    factory->registerClass(classInfo(nullClass, "Null"), createNothing);
    factory->registerClass(classInfo(throwingClass, "Throwing"), createThrowing);

    struct Case {
        const char* what;
        FUID cid;
        FUID iid;
        tresult result;
    };
    const Case cases[] = {
        {"interface not offered", kClassId, IComponent::iid, kNoInterface},
        {"unknown class", kOtherClassId, Linux::ITimerHandler::iid, kNoInterface},
        {"create returns null", nullClass, Linux::ITimerHandler::iid, kInternalError},
        {"create throws", throwingClass, Linux::ITimerHandler::iid, kInternalError},
    };
    for (const Case& c : cases) {
        void* obj = &log;  // stale value the failure must clear
        EXPECT_EQ(factory->createInstance(c.cid, c.iid, &obj), c.result) << c.what;
        EXPECT_EQ(obj, nullptr) << c.what;
        // Matters most for the first case: an Instance really is created there, then fails the
        // interface query, and the factory has to release it before returning.
        EXPECT_EQ(Instance::live, 0) << c.what;
    }
    EXPECT_EQ(log.calls, 1);  // only the class that exists was asked
    // Without a place to store the result the call must be refused up front; an instance made here
    // would have no owner and would trip the count in TearDown.
    EXPECT_EQ(factory->createInstance(kClassId, Linux::ITimerHandler::iid, nullptr), kInvalidArgument);
}

// ---- The factory object ---------------------------------------------------

TEST_F(PluginFactory, AnswersEveryFactoryVersion) {
    struct Case {
        const char* name;
        const char* iid;
        void* expected;
    };
    // Each expected address comes from a cast to that interface, so the pointer returned must be
    // valid for use as exactly that type.
    const Case cases[] = {
        {"FUnknown", FUnknown::iid, static_cast<FUnknown*>(factory)},
        {"IPluginFactory", IPluginFactory::iid, static_cast<IPluginFactory*>(factory)},
        {"IPluginFactory2", IPluginFactory2::iid, static_cast<IPluginFactory2*>(factory)},
        {"IPluginFactory3", IPluginFactory3::iid, static_cast<IPluginFactory3*>(factory)},
    };
    for (const Case& c : cases) {
        void* obj = nullptr;
        EXPECT_EQ(factory->queryInterface(c.iid, &obj), kResultOk) << c.name;
        EXPECT_EQ(obj, c.expected) << c.name;
        // Gives back the reference the successful query added; otherwise the count of 1 checked at
        // the end would not hold.
        factory->release();
    }
    void* obj = factory;
    EXPECT_EQ(factory->queryInterface(IComponent::iid, &obj), kNoInterface);
    EXPECT_EQ(obj, nullptr);
    EXPECT_EQ(countOf(factory), 1u);
}

TEST_F(PluginFactory, KeepsTheHostContextUntilReplacedOrDestroyed) {
    auto* first = new RunLoop;
    auto* second = new RunLoop;
    EXPECT_FALSE(factory->hostContext());

    ASSERT_EQ(factory->setHostContext(first), kResultOk);
    // One reference belongs to the test and one to the factory, so the context stays alive even if
    // the host drops its own.
    EXPECT_EQ(countOf(first), 2u);
    EXPECT_EQ(factory->hostContext().get(), static_cast<FUnknown*>(first));
    // What a plug-in does with it on Linux.
    IPtr<Linux::IRunLoop> runLoop = queryAs<Linux::IRunLoop>(factory->hostContext().get());
    EXPECT_EQ(runLoop.get(), first);
    // Must go before the context is replaced, or its extra reference would make the count of the
    // first run loop 2 instead of 1.
    runLoop.reset();

    factory->setHostContext(second);
    EXPECT_EQ(countOf(first), 1u);
    EXPECT_EQ(countOf(second), 2u);

    factory->release();  // last reference: the factory goes and lets go of the context
    // Tells TearDown that the reference is already gone.
    factory = nullptr;
    EXPECT_EQ(countOf(second), 1u);

    // The test still owns the reference each run loop was created with, and these calls destroy
    // both.
    first->release();
    second->release();
}

}  // namespace
}  // namespace vst3
