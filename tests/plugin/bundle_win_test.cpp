// The Windows DLL as a host and the loader see it: its export and import tables read from
// the file, the class identifier's bytes, COM result codes and the entry-point counting.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "bundle_fixture.h"
#include "vst3/factory.h"

namespace orvel {
namespace {

using namespace vst3;

// The tables of a PE32+ image, read from its bytes (not through the loader).
class PortableExecutable {
public:
    // Walks the headers in file order and stops at the first mismatch, leaving valid_ false. Reads
    // past the end give 0, so a truncated or missing file fails one of the checks instead of
    // reading outside the buffer.
    explicit PortableExecutable(const std::filesystem::path& path) {
        std::ifstream file(path, std::ios::binary);
        // Stream buffer iterators copy raw bytes; formatted ones would skip whitespace values and
        // shift the offsets.
        bytes_.assign(std::istreambuf_iterator<char>(file), {});
        if (bytes_.size() < 0x40 || u16(0) != 0x5A4D) return;  // "MZ"
        const uint32 pe = u32(0x3C);
        if (u32(pe) != 0x00004550) return;  // "PE\0\0"
        machine_ = u16(pe + 4);
        const uint32 sections = u16(pe + 6);
        // The 4-byte signature and the 20-byte file header come before the optional header.
        const uint32 optional = pe + 24;
        if (u16(optional) != 0x20B) return;  // PE32+
        // In PE32+ the directory table starts 112 bytes into the optional header. Entries are 8
        // bytes, an address and a size, with exports first and imports second.
        const uint32 directories = optional + 112;
        exportRva_ = u32(directories);
        importRva_ = u32(directories + 8);
        // Sections follow the optional header, whose length is stored at pe + 20, and take 40
        // bytes each. Their addresses are kept because the tables refer to memory positions, not
        // file positions.
        for (uint32 s = optional + u16(pe + 20), i = 0; i < sections; ++i, s += 40)
            sections_.push_back({u32(s + 12), u32(s + 8), u32(s + 20)});
        valid_ = true;
    }

    bool valid() const { return valid_; }
    uint16 machine() const { return machine_; }

    // Follows two levels of addresses: the directory points to a table of 4-byte entries, and each
    // entry points to a name. Without an export directory the set is empty.
    std::set<std::string> exportedNames() const {
        std::set<std::string> names;
        if (!exportRva_) return names;
        const uint32 dir = offset(exportRva_);
        const uint32 count = u32(dir + 24), nameTable = offset(u32(dir + 32));
        for (uint32 i = 0; i < count; ++i) names.insert(text(offset(u32(nameTable + 4 * i))));
        return names;
    }
    // Counts the entries of the address table, including those without a name, which exportedNames
    // cannot show.
    uint32 exportedFunctionCount() const { return exportRva_ ? u32(offset(exportRva_) + 20) : 0; }

    std::set<std::string> importedLibraries() const {
        std::set<std::string> names;
        if (!importRva_) return names;
        // Descriptors are 20 bytes with the library name's address at 12. A zero there ends the
        // list, and so does running off the file, since such reads give 0.
        for (uint32 entry = offset(importRva_); u32(entry + 12) != 0; entry += 20) {
            std::string name = text(offset(u32(entry + 12)));
            // Windows ignores case in library names and linkers differ in how they write them. The
            // cast keeps negative char values out of tolower, which is undefined for them.
            for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            names.insert(name);
        }
        return names;
    }

private:
    struct Section {
        uint32 rva, size, fileOffset;
    };

    // Turns a memory address into a file position. In a section at 0x1000 stored at file offset
    // 0x400, address 0x1234 becomes 0x634. An address outside the sections yields the file's size,
    // where the readers below find zeros or an empty text.
    uint32 offset(uint32 rva) const {
        for (const Section& s : sections_)
            if (rva >= s.rva && rva < s.rva + s.size) return rva - s.rva + s.fileOffset;
        return static_cast<uint32>(bytes_.size());
    }
    // Low byte first. The casts to uint8 stop bytes of 0x80 and above from being sign-extended
    // into the upper half.
    uint32 u16(uint32 at) const { return at + 2 <= bytes_.size() ? uint8(bytes_[at]) | uint8(bytes_[at + 1]) << 8 : 0; }
    uint32 u32(uint32 at) const { return u16(at) | u16(at + 2) << 16; }
    std::string text(uint32 at) const {
        std::string s;
        while (at < bytes_.size() && bytes_[at]) s += bytes_[at++];
        return s;
    }

    std::vector<char> bytes_;
    std::vector<Section> sections_;
    uint32 exportRva_ = 0, importRva_ = 0;
    uint16 machine_ = 0;
    bool valid_ = false;
};

TEST(WindowsBundle, ExportsExactlyTheThreeEntryPointsAndNeedsOnlySystemLibraries) {
    const PortableExecutable dll(host::bundleBinaryPath(ORVEL_BUNDLE));
    ASSERT_TRUE(dll.valid());
    EXPECT_EQ(dll.machine(), 0x8664u) << "x64";
    EXPECT_EQ(dll.exportedNames(), (std::set<std::string>{"ExitDll", "GetPluginFactory", "InitDll"}));
    // The set of names would not reveal a function exported by number alone, but the count does.
    EXPECT_EQ(dll.exportedFunctionCount(), 3u) << "no exports by ordinal only";
    // Linked statically: no runtime DLL of the compiler has to travel with the bundle. The
    // editor draws with Direct2D and DirectWrite (WIC comes through COM, not an import) and
    // presents with GDI.
    const std::set<std::string> system = {"kernel32.dll", "msvcrt.dll", "user32.dll", "gdi32.dll", "shell32.dll",
                                          "advapi32.dll", "ole32.dll",  "d2d1.dll",   "dwrite.dll"};
    // Checks one direction: each import must be in the list, while a listed library need not be
    // imported.
    for (const std::string& name : dll.importedLibraries()) EXPECT_TRUE(system.count(name)) << "imports " << name;
}

TEST(WindowsBundle, BundleLayout) {
    const std::filesystem::path binary = host::bundleBinaryPath(ORVEL_BUNDLE);
    // The host looks for the binary at this fixed place inside the bundle folder.
    EXPECT_EQ(binary, std::filesystem::path(ORVEL_BUNDLE) / "Contents" / "x86_64-win" / "OrvelComp.vst3");
    EXPECT_TRUE(std::filesystem::is_regular_file(binary));
}

class WindowsEntryPoints : public testing::Test {
protected:
    // A copy of its own, so that no other test's load of the bundle shares its counts.
    void SetUp() override {
        // Named after the running test, and in a folder with spaces, so the load also covers such
        // a path.
        copy_ = std::filesystem::temp_directory_path() / "orvel entry points" /
                (std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) + ".vst3");
        std::filesystem::create_directories(copy_.parent_path());
        std::filesystem::copy_file(host::bundleBinaryPath(ORVEL_BUNDLE), copy_,
                                   std::filesystem::copy_options::overwrite_existing);
        dll_ = LoadLibraryW(copy_.c_str());
        ASSERT_NE(dll_, nullptr) << GetLastError();
        initDll = reinterpret_cast<bool (*)()>(entry("InitDll"));
        exitDll = reinterpret_cast<bool (*)()>(entry("ExitDll"));
        getFactory = reinterpret_cast<IPluginFactory* (*)()>(entry("GetPluginFactory"));
        ASSERT_TRUE(initDll && exitDll && getFactory);
    }
    void TearDown() override {
        // SetUp may have stopped before the load, and TearDown runs even then. The library is
        // freed before the delete because Windows keeps a loaded file from being removed.
        if (dll_) FreeLibrary(dll_);
        std::error_code ignored;
        std::filesystem::remove_all(copy_.parent_path(), ignored);
    }

    // Gives null for a name that is not exported, which SetUp treats as failure and the first test
    // expects for the Linux entry.
    void* entry(const char* name) const { return reinterpret_cast<void*>(GetProcAddress(dll_, name)); }

    std::filesystem::path copy_;
    HMODULE dll_ = nullptr;
    bool (*initDll)() = nullptr;
    bool (*exitDll)() = nullptr;
    IPluginFactory* (*getFactory)() = nullptr;
};

// Inits and exits are counted in pairs, and the factory is one shared object whose references are
// counted separately from them.
TEST_F(WindowsEntryPoints, InitAndExitCountAndShareOneFactory) {
    EXPECT_EQ(entry("ModuleEntry"), nullptr) << "the Linux entry stays on Linux";
    EXPECT_TRUE(initDll());
    EXPECT_TRUE(initDll());
    IPluginFactory* first = getFactory();
    IPluginFactory* second = getFactory();
    EXPECT_EQ(first, second);
    EXPECT_EQ(first->addRef(), 4u) << "two callers' references, the module's own, this one";
    // Three releases undo the two getFactory calls and the addRef, leaving the module's own
    // reference.
    first->release();
    second->release();
    first->release();
    EXPECT_TRUE(exitDll());
    EXPECT_TRUE(exitDll());
    EXPECT_FALSE(exitDll()) << "more exits than inits";
    // After the count has reached zero and one exit was refused, the module must still start again
    // from a clean count.
    EXPECT_TRUE(initDll());
    EXPECT_TRUE(exitDll());
}

TEST_F(WindowsEntryPoints, ClassIdentifierInComByteOrderAndComResultCodes) {
    ASSERT_TRUE(initDll());
    IPluginFactory* factory = getFactory();
    ASSERT_NE(factory, nullptr);
    // Zeroed, so the comparisons below cannot succeed on leftover memory.
    PClassInfo info{};
    ASSERT_EQ(factory->getClassInfo(0, &info), kResultOk);
    // 0xF2AEE70D 0x00DE4F4E 0x426E7764 0x4F764370 as a GUID: Data1..3 little-endian.
    const unsigned char expected[16] = {0x0D, 0xE7, 0xAE, 0xF2, 0xDE, 0x00, 0x4E, 0x4F,
                                        0x42, 0x6E, 0x77, 0x64, 0x4F, 0x76, 0x43, 0x70};
    EXPECT_EQ(std::memcmp(info.cid, expected, 16), 0);
    EXPECT_STREQ(info.category, "Audio Module Class");

    // HRESULTs: E_NOINTERFACE, E_INVALIDARG.
    void* object = reinterpret_cast<void*>(1);
    // An identifier that belongs to neither an interface nor a class here, so it serves for both
    // refusals.
    const TUID unknown = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    EXPECT_EQ(factory->queryInterface(unknown, &object), static_cast<tresult>(0x80004002u));
    EXPECT_EQ(object, nullptr);
    // A null destination has to be answered with an error code rather than written through.
    EXPECT_EQ(factory->getClassInfo(0, nullptr), static_cast<tresult>(0x80070057u));
    EXPECT_EQ(factory->createInstance(unknown, IComponent::iid, &object), static_cast<tresult>(0x80004002u));
    // Returned before the final exit, so no reference to the factory is held past the module's
    // shutdown.
    factory->release();
    EXPECT_TRUE(exitDll());
}

}  // namespace
}  // namespace orvel
