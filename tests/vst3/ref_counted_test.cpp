/*
 * Tests the reference counting and interface lookup that RefCounted supplies, and the IPtr owner
 * built on top of them. A small class implementing two interfaces with a shared parent contains
 * that parent twice, so a lookup has to choose the right sub-object as well as the right type. Its
 * destructor sets a flag owned by the test, which shows when the last reference went without
 * touching freed memory. A new object starts with one reference, and each successful query adds
 * one that must be released.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "vst3/component.h"
#include "vst3/ptr.h"
#include "vst3/ref_counted.h"

namespace vst3 {
namespace {

// Two interfaces extending a common one, like IComponent and IEditController
// both extending IPluginBase. Each method answers which vtable it was called through.
class ICommon : public FUnknown {
public:
    using ParentInterface = FUnknown;
    // The three ids differ in their last word alone, so a lookup comparing fewer than all 16 bytes
    // would confuse the interfaces.
    static constexpr FUID iid{0x11111111, 0x22222222, 0x33333333, 0x44444444};
    virtual int32 VST3_API common() = 0;
};

class IFirst : public ICommon {
public:
    using ParentInterface = ICommon;
    static constexpr FUID iid{0x11111111, 0x22222222, 0x33333333, 0x55555555};
    virtual int32 VST3_API first() = 0;
};

class ISecond : public ICommon {
public:
    using ParentInterface = ICommon;
    static constexpr FUID iid{0x11111111, 0x22222222, 0x33333333, 0x66666666};
    virtual int32 VST3_API second() = 0;
};

// Holds one ICommon inside IFirst and another inside ISecond; the single common() below overrides
// both.
class Both final : public RefCounted<IFirst, ISecond> {
public:
    // Keeps a reference to the caller's flag, which therefore has to outlive the object.
    explicit Both(bool& destroyed) : destroyed_(destroyed) {}
    ~Both() override { destroyed_ = true; }

    int32 VST3_API common() override { return 0; }
    int32 VST3_API first() override { return 1; }
    int32 VST3_API second() override { return 2; }

private:
    bool& destroyed_;
};

// The current count, left unchanged.
template <class Object>
uint32 countOf(Object* object) {
    object->addRef();
    return object->release();
}

TEST(RefCounted, AnswersEachInterfaceWithItsOwnSubObject) {
    bool destroyed = false;
    auto* object = new Both(destroyed);
    IFirst* asFirst = object;
    // Converting to the second base adjusts the address, so this pointer differs from asFirst
    // although both belong to one object.
    ISecond* asSecond = object;

    struct Case {
        const char* name;
        const char* iid;
        void* expected;
    };
    const Case cases[] = {
        {"FUnknown", FUnknown::iid, static_cast<FUnknown*>(asFirst)},
        {"ICommon", ICommon::iid, static_cast<ICommon*>(asFirst)},  // first listed path wins
        {"IFirst", IFirst::iid, asFirst},
        {"ISecond", ISecond::iid, asSecond},
    };
    for (const Case& c : cases) {
        void* found = nullptr;
        EXPECT_EQ(object->queryInterface(c.iid, &found), kResultOk) << c.name;
        EXPECT_EQ(found, c.expected) << c.name;
        // One reference from creation plus one from the query makes 2, and the release below
        // restores 1 for the next case.
        EXPECT_EQ(countOf(object), 2u) << c.name;
        object->release();
    }

    // Called through the pointers handed out, each reaches its own method.
    void* second = nullptr;
    object->queryInterface(ISecond::iid, &second);
    // The void pointer already holds the ISecond address, so it must be cast straight to that
    // type; going through Both would skip the needed adjustment.
    EXPECT_EQ(static_cast<ISecond*>(second)->second(), 2);
    static_cast<ISecond*>(second)->release();

    EXPECT_EQ(object->release(), 0u);
    EXPECT_TRUE(destroyed);
}

TEST(RefCounted, RefusesOtherInterfacesAndNullsTheResult) {
    bool destroyed = false;
    auto* object = new Both(destroyed);

    void* found = object;  // stale value the refusal must clear
    EXPECT_EQ(object->queryInterface(IComponent::iid, &found), kNoInterface);
    EXPECT_EQ(found, nullptr);
    found = object;
    // A null id is treated like an unknown interface, whereas a null result pointer in the next
    // call is an invalid argument.
    EXPECT_EQ(object->queryInterface(nullptr, &found), kNoInterface);
    EXPECT_EQ(found, nullptr);
    EXPECT_EQ(object->queryInterface(IFirst::iid, nullptr), kInvalidArgument);
    EXPECT_EQ(countOf(object), 1u);

    object->release();
    EXPECT_TRUE(destroyed);
}

TEST(RefCounted, CountStaysExactUnderConcurrentUse) {
    bool destroyed = false;
    auto* object = new Both(destroyed);
    constexpr int kRounds = 100000;

    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t) {
        threads.emplace_back([object] {
            // Each thread adds all its references before dropping them, so with the creator's
            // reference the count cannot fall below 1 while they run. It can peak at 200001, and
            // lost updates would leave it off 1 at the end.
            for (int i = 0; i < kRounds; ++i) object->addRef();
            for (int i = 0; i < kRounds; ++i) object->release();
        });
    }
    for (std::thread& t : threads) t.join();

    EXPECT_FALSE(destroyed);
    EXPECT_EQ(object->release(), 0u);
    EXPECT_TRUE(destroyed);
}

TEST(IPtr, HoldsExactlyOneReferencePerOwner) {
    bool destroyed = false;
    auto* object = new Both(destroyed);
    {
        IPtr<ISecond> second = queryAs<ISecond>(object);
        ASSERT_TRUE(second);
        EXPECT_EQ(second->second(), 2);
        EXPECT_EQ(countOf(object), 2u);

        IPtr<ISecond> copy = second;
        EXPECT_EQ(countOf(object), 3u);
        // A move hands over the reference instead of adding one, so the count stays at 3;
        // resetting the new owner then brings it to 2.
        IPtr<ISecond> moved = std::move(copy);
        EXPECT_EQ(countOf(object), 3u);
        moved.reset();
        EXPECT_EQ(countOf(object), 2u);

        // A failed query and a query on null both give an empty pointer and leave the count alone.
        EXPECT_FALSE(queryAs<IComponent>(object));
        EXPECT_FALSE(queryAs<ISecond>(static_cast<FUnknown*>(nullptr)));
        EXPECT_EQ(countOf(object), 2u);
    }
    EXPECT_EQ(countOf(object), 1u);

    // Adopting takes over the creator's reference instead of adding one.
    IPtr<IFirst> owner = IPtr<IFirst>::adopt(object);
    EXPECT_EQ(countOf(object), 1u);
    // Drops the adopted reference, the last one, so the raw pointer must not be used from here on.
    owner = nullptr;
    EXPECT_TRUE(destroyed);
}

}  // namespace
}  // namespace vst3
