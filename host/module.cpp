#include "host/module.h"

#include <map>
#include <mutex>
#include <system_error>

#include "host/error.h"
#include "host/loader.h"
#include "vst3/strings.h"

namespace host {

using namespace vst3;
namespace fs = std::filesystem;

namespace detail {

namespace {
// Libraries per dlopen handle: the same path loaded twice shares one mapping,
// and only the last one to go may drop what lives in it.
std::mutex loadsMutex;
// A module's entry and exit functions and GetPluginFactory keep plain counters: hosts call them
// from one thread. Instances of one module on several threads (orvel's batches) take turns here.
std::mutex entryMutex;
std::map<void*, int> loads;
}  // namespace

// Owns the dlopen handle; everything made from the module must be released
// before it goes.
class Library {
public:
    explicit Library(const fs::path& binary);
    ~Library();
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    const fs::path& path() const { return path_; }
    const IPtr<IPluginFactory>& factory() const { return factory_; }
    void watch(IPtr<HostApplication> host);
    void setHostContext(const IPtr<HostApplication>& host);

private:
    using EntryFunction = bool (*)(void*);
    using InitFunction = bool (*)();
    using ExitFunction = bool (*)();
    using FactoryFunction = IPluginFactory* (*)();

    void* symbol(const char* name) const { return loader::symbol(handle_, name); }
    void unload();

    fs::path path_;
    void* handle_ = nullptr;
    ExitFunction exit_ = nullptr;  // matches the entry call made
    IPtr<IPluginFactory> factory_;
    bool hostContextSet_ = false;
    std::mutex hostsMutex_;
    std::vector<IPtr<HostApplication>> hosts_;
};

Library::Library(const fs::path& binary) : path_(binary) {
    std::string why;
    handle_ = loader::open(binary, why);
    if (!handle_) throw Error("cannot load " + loader::display(binary) + ": " + why);
    {
        std::lock_guard lock(loadsMutex);
        ++loads[handle_];
    }
    try {
        std::lock_guard entry(entryMutex);
        auto getFactory = reinterpret_cast<FactoryFunction>(symbol("GetPluginFactory"));
        if (!getFactory) throw Error(loader::display(binary) + " exports no GetPluginFactory");

        // Linux hosts call ModuleEntry with the handle; InitDll is the fallback, and the
        // entry Windows modules export.
        if (auto entry = reinterpret_cast<EntryFunction>(symbol("ModuleEntry"))) {
            if (!entry(handle_)) throw Error(loader::display(binary) + ": ModuleEntry failed");
            exit_ = reinterpret_cast<ExitFunction>(symbol("ModuleExit"));
        } else if (auto init = reinterpret_cast<InitFunction>(symbol("InitDll"))) {
            if (!init()) throw Error(loader::display(binary) + ": InitDll failed");
            exit_ = reinterpret_cast<ExitFunction>(symbol("ExitDll"));
        }

        factory_ = IPtr<IPluginFactory>::adopt(getFactory());
        if (!factory_) throw Error(loader::display(binary) + ": GetPluginFactory returned no factory");
    } catch (...) {
        unload();
        throw;
    }
}

Library::~Library() { unload(); }

void Library::watch(IPtr<HostApplication> host) {
    if (!host) return;
    std::lock_guard lock(hostsMutex_);
    for (const auto& known : hosts_)
        if (known == host) return;
    hosts_.push_back(std::move(host));
}

void Library::setHostContext(const IPtr<HostApplication>& host) {
    watch(host);
    if (auto f3 = queryAs<IPluginFactory3>(factory_.get()))
        hostContextSet_ = f3->setHostContext(static_cast<IHostApplication*>(host.get())) == kResultOk;
}

void Library::unload() {
    // Taken back explicitly: some modules keep the context past the factory.
    if (hostContextSet_)
        if (auto f3 = queryAs<IPluginFactory3>(factory_.get())) f3->setHostContext(nullptr);
    hostContextSet_ = false;
    factory_.reset();
    if (!handle_) return;
    bool last = false;
    {
        std::lock_guard lock(loadsMutex);
        last = --loads[handle_] == 0;
        if (last) loads.erase(handle_);
    }
    if (const void* base = last ? loader::imageBase(symbol("GetPluginFactory")) : nullptr)
        for (const auto& host : hosts_) host->runLoop().dropHandlersOf(base);
    hosts_.clear();
    std::lock_guard entry(entryMutex);
    if (exit_) exit_();
    exit_ = nullptr;
    loader::close(handle_);
    handle_ = nullptr;
}

}  // namespace detail

namespace {

// The shared object to open for `path`, or a clear reason why there is none.
fs::path resolveBinary(const fs::path& path) {
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (!fs::exists(status)) throw Error("no such module: " + loader::display(path));
    if (!fs::is_directory(status)) return path;

    // "Foo.vst3/" names the bundle too.
    const fs::path bundle = path.has_filename() ? path : path.parent_path();
    if (bundle.extension() != ".vst3") throw Error(loader::display(path) + " is a directory but not a .vst3 bundle");
    const fs::path binary = bundleBinaryPath(bundle);
    if (!fs::is_regular_file(binary, ec))
        throw Error(loader::display(path) + " is not a valid bundle: " + loader::display(binary) + " is missing");
    return binary;
}

}  // namespace

fs::path bundleBinaryPath(const fs::path& bundle) {
    // "Foo.vst3/" has an empty filename; its stem comes from the parent.
    const fs::path dir = bundle.has_filename() ? bundle : bundle.parent_path();
    return dir / loader::binaryInBundle(dir.stem());
}

Module::Module(const fs::path& path, IPtr<HostApplication> host)
    : library_(std::make_shared<detail::Library>(resolveBinary(path))) {
    if (host) library_->setHostContext(host);
}

const fs::path& Module::binaryPath() const { return library_->path(); }

IPtr<IPluginFactory> Module::factory() const { return library_->factory(); }
IPtr<IPluginFactory2> Module::factory2() const { return queryAs<IPluginFactory2>(factory().get()); }
IPtr<IPluginFactory3> Module::factory3() const { return queryAs<IPluginFactory3>(factory().get()); }

void Module::watch(IPtr<HostApplication> host) const { library_->watch(std::move(host)); }

FactoryInfo Module::factoryInfo() const {
    PFactoryInfo info{};
    if (factory()->getFactoryInfo(&info) != kResultOk) return {};
    return {toUtf8(info.vendor), toUtf8(info.url), toUtf8(info.email), info.flags};
}

std::vector<ClassInfo> Module::classes() const {
    const IPtr<IPluginFactory> f = factory();
    const IPtr<IPluginFactory2> f2 = factory2();
    const IPtr<IPluginFactory3> f3 = factory3();
    std::vector<ClassInfo> result;
    for (int32 i = 0, n = f->countClasses(); i < n; ++i) {
        ClassInfo c;
        if (PClassInfoW w{}; f3 && f3->getClassInfoUnicode(i, &w) == kResultOk) {
            c = {FUID::fromTUID(w.cid),   w.cardinality,    toUtf8(w.category), toUtf8(w.name),      w.classFlags,
                 toUtf8(w.subCategories), toUtf8(w.vendor), toUtf8(w.version),  toUtf8(w.sdkVersion)};
        } else if (PClassInfo2 i2{}; f2 && f2->getClassInfo2(i, &i2) == kResultOk) {
            c = {FUID::fromTUID(i2.cid),   i2.cardinality,    toUtf8(i2.category), toUtf8(i2.name),      i2.classFlags,
                 toUtf8(i2.subCategories), toUtf8(i2.vendor), toUtf8(i2.version),  toUtf8(i2.sdkVersion)};
        } else if (PClassInfo i1{}; f->getClassInfo(i, &i1) == kResultOk) {
            c.cid = FUID::fromTUID(i1.cid);
            c.cardinality = i1.cardinality;
            c.category = toUtf8(i1.category);
            c.name = toUtf8(i1.name);
        } else {
            continue;
        }
        result.push_back(std::move(c));
    }
    return result;
}

std::optional<ClassInfo> Module::findClass(std::string_view category) const {
    for (ClassInfo& c : classes())
        if (c.category == category) return std::move(c);
    return std::nullopt;
}

}  // namespace host
