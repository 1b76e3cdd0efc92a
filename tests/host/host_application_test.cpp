/*
 * These tests drive the host object that plug-ins are handed, then the messages and attribute
 * lists it can create. The first two go through HostApplication: which interfaces it answers to,
 * and what createInstance returns for matching and mismatched ids. The others create a Message and
 * an AttributeList directly and read back through the interface what was stored, including a
 * missing id, a wrong kind and a short buffer.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "host/host_application.h"
#include "host/message.h"
#include "vst3/audio_processor.h"
#include "vst3/strings.h"
#include "vst3/view.h"

namespace host {
namespace {

using namespace vst3;

TEST(HostApplication, AnswersItsInterfaces) {
    auto app = HostApplication::create("test host");
    String128 name;
    // Bytes of 0xFF leave no zero unit in the buffer, so the comparison below passes only if
    // getName writes both the text and its terminator.
    std::memset(name, 0xFF, sizeof name);
    ASSERT_EQ(app->getName(name), kResultOk);
    EXPECT_EQ(toUtf8(name), "test host");

    EXPECT_TRUE(queryAs<IHostApplication>(app.get()));
    EXPECT_TRUE(queryAs<IPlugInterfaceSupport>(app.get()));
    EXPECT_TRUE(queryAs<FUnknown>(app.get()));
    EXPECT_FALSE(queryAs<IComponent>(app.get()));

    auto support = queryAs<IPlugInterfaceSupport>(app.get());
    EXPECT_EQ(support->isPlugInterfaceSupported(IAudioProcessor::iid), kResultTrue);
    EXPECT_EQ(support->isPlugInterfaceSupported(IPlugView::iid), kResultFalse);
}

TEST(HostApplication, CreatesMessagesAndAttributeLists) {
    auto app = HostApplication::create();
    struct Case {
        FUID cid, iid;
        tresult result;
    };
    const Case cases[] = {
        {IMessage::iid, IMessage::iid, kResultOk},
        {IAttributeList::iid, IAttributeList::iid, kResultOk},
        {IMessage::iid, IAttributeList::iid, kNotImplemented},  // must name the same thing
        {IComponent::iid, IComponent::iid, kNotImplemented},
    };
    for (const Case& c : cases) {
        TUID cid, iid;
        c.cid.toTUID(cid);
        c.iid.toTUID(iid);
        // Starting from a non-null value makes the refused cases prove that createInstance resets
        // the pointer, instead of leaving the caller's old value in place.
        void* object = reinterpret_cast<void*>(1);
        EXPECT_EQ(app->createInstance(cid, iid, &object), c.result) << c.cid.toString();
        EXPECT_EQ(object != nullptr, c.result == kResultOk);
        // A successful createInstance hands over one reference, which the caller has to release or
        // the object leaks.
        if (object) static_cast<FUnknown*>(object)->release();
    }
}

TEST(Message, CarriesAnIdAndAttributesOfEveryKind) {
    auto message = Message::create();
    EXPECT_EQ(message->getMessageID(), nullptr);
    message->setMessageID("meter");
    EXPECT_STREQ(message->getMessageID(), "meter");

    IAttributeList* attributes = message->getAttributes();
    ASSERT_TRUE(attributes);
    // The zero in the middle shows that binary data is kept by its size and not cut short like a C
    // string.
    const char blob[] = {1, 0, 2};
    ASSERT_EQ(attributes->setInt("count", -3), kResultOk);
    ASSERT_EQ(attributes->setFloat("level", 0.25), kResultOk);
    ASSERT_EQ(attributes->setString("name", u"Kompressor"), kResultOk);
    ASSERT_EQ(attributes->setBinary("blob", blob, sizeof blob), kResultOk);

    int64 count = 0;
    double level = 0;
    TChar name[32];
    const void* data = nullptr;
    uint32 size = 0;
    EXPECT_EQ(attributes->getInt("count", count), kResultOk);
    EXPECT_EQ(count, -3);
    EXPECT_EQ(attributes->getFloat("level", level), kResultOk);
    EXPECT_EQ(level, 0.25);
    // The size is given in bytes, not characters: 32 units of two bytes make 64.
    EXPECT_EQ(attributes->getString("name", name, sizeof name), kResultOk);
    EXPECT_EQ(std::u16string(name), u"Kompressor");
    EXPECT_EQ(attributes->getBinary("blob", data, size), kResultOk);
    // An assertion rather than an expectation, because the memcmp that follows reads `size` bytes
    // from both sides.
    ASSERT_EQ(size, sizeof blob);
    EXPECT_EQ(std::memcmp(data, blob, size), 0);

    // Missing ids and ids of another kind are not found.
    EXPECT_EQ(attributes->getInt("level", count), kResultFalse);
    EXPECT_EQ(attributes->getFloat("nothing", level), kResultFalse);
}

TEST(Message, StringsAreCutToTheBufferAndTerminated) {
    auto list = AttributeList::create();
    list->setString("text", u"abcdef");
    struct Case {
        uint32 bytes;
        tresult result;
        std::u16string text;
    };
    // Sizes are in bytes and a unit takes two. 14 bytes are 7 units, six letters and the zero; 8
    // bytes are 4 units, so "abc" and the zero. 3 bytes round down to one unit, and 1 byte holds
    // no whole unit, so it is refused.
    const Case cases[] = {
        {14, kResultOk, u"abcdef"},
        {8, kResultOk, u"abc"},
        {3, kResultOk, u""},  // one unit: room for the zero only
        {1, kInvalidArgument, u""},
    };
    for (const Case& c : cases) {
        TChar buffer[8];
        // The filler would show up behind the text if the terminator were missing: without it, the
        // 8-byte case would read on into '#' characters. The buffer holds 16 bytes, more than the
        // largest case asks for.
        std::fill(std::begin(buffer), std::end(buffer), u'#');
        EXPECT_EQ(list->getString("text", buffer, c.bytes), c.result) << c.bytes;
        if (c.result == kResultOk) {
            EXPECT_EQ(std::u16string(buffer), c.text) << c.bytes;
        }
    }
}

}  // namespace
}  // namespace host
