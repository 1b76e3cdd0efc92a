#pragma once
// A small CLAP host: loads a .clap module as any host does (never linking a plug-in), makes
// instances through its factory and drives them: extensions, activation, process with event
// lists and a transport, state through streams that move as many bytes per call as asked.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "clap/context_menu.h"
#include "clap/extensions.h"
#include "clap/gui.h"
#include "clap/host_loop.h"
#include "clap/preset_discovery.h"
#include "clap/thread_check.h"

namespace host {

class ClapModule {
public:
    // Loads the module and calls clap_entry.init. Throws host::Error when either fails.
    explicit ClapModule(const std::filesystem::path& path);
    ~ClapModule();  // deinit, then unload
    ClapModule(const ClapModule&) = delete;
    ClapModule& operator=(const ClapModule&) = delete;

    const clap::clap_plugin_entry& entry() const { return *entry_; }
    const clap::clap_plugin_factory* factory() const;

private:
    void* handle_ = nullptr;
    const clap::clap_plugin_entry* entry_ = nullptr;
};

// One event list for a block: the host fills it; the plug-in reads it during process.
class ClapEvents {
public:
    ClapEvents();
    void paramValue(uint32_t time, clap::clap_id id, double value);
    void paramMod(uint32_t time, clap::clap_id id, double amount);
    // Pushed events are kept; `accept` false refuses every push.
    void clear() { events_.clear(); }
    bool empty() const { return events_.empty(); }
    const clap::clap_input_events* input() const { return &in_; }
    const clap::clap_output_events* output() const { return &out_; }
    const std::vector<clap::clap_event_param_value>& events() const { return events_; }
    bool accept = true;

private:
    std::vector<clap::clap_event_param_value> events_;  // gestures are kept in the same slots
    clap::clap_input_events in_;
    clap::clap_output_events out_;
};

// What the host offers an instance beside its parameters: an editor's host side, its main
// loop's timers and descriptors, its context menus.
struct ClapHostOffers {
    bool gui = false;
    bool timers = false;
    bool fds = false;
    bool contextMenu = false;
    // Thread-check: which thread is which, from the calls this host makes (tests that call
    // the plug-in's functions themselves leave it out).
    bool threadCheck = true;
    static ClapHostOffers All() { return {true, true, true, true, true}; }
};

class ClapPlugin {
public:
    // An instance of `id` (created and initialised). Throws host::Error when refused.
    ClapPlugin(const ClapModule& module, const char* id, ClapHostOffers offers = {});
    ~ClapPlugin();  // stops, deactivates and destroys as far as started
    // The same, early: the host's side stays to be looked at; nothing else may be called.
    void destroy();
    ClapPlugin(const ClapPlugin&) = delete;
    ClapPlugin& operator=(const ClapPlugin&) = delete;

    const clap::clap_plugin* plugin() const { return plugin_; }
    template <class Table>
    const Table* extension(const char* id) const {
        return static_cast<const Table*>(plugin_->get_extension(plugin_, id));
    }
    const clap::clap_plugin_params& params() const { return *params_; }

    bool activate(double rate, uint32_t minFrames, uint32_t maxFrames);  // and start processing
    void deactivate();
    void reset();  // on the audio thread, between blocks

    // One block of float or double planar audio: the main input, the key (empty: none) and
    // the output. Returns the plug-in's status.
    template <class Sample>
    clap::process_status process(const std::vector<Sample*>& in, const std::vector<Sample*>& key,
                                 const std::vector<Sample*>& out, uint32_t frames, const ClapEvents& events,
                                 const clap::clap_event_transport* transport = nullptr,
                                 const ClapEvents* outEvents = nullptr);

    double value(clap::clap_id id) const;
    // State through streams that move at most `step` bytes per call (0: all that is asked).
    std::optional<std::vector<uint8_t>> save(size_t step = 0) const;
    bool load(const std::vector<uint8_t>& bytes, size_t step = 0);

    int requestFlushCount = 0;            // how often the plug-in asked for a flush
    std::atomic<int> restartRequests{0};  // request_restart, from any thread
    // latency.changed, inside activate as allowed and anywhere else.
    int latencyChangedInActivate = 0, latencyChangedElsewhere = 0;
    // The plug-in's latency extension's answer (0 without one).
    uint32_t latency() const;
    // What the plug-in told the host: the flags of each params rescan, the load keys of the
    // presets it loaded and of those it could not.
    std::vector<uint32_t> rescans;
    std::vector<std::string> presetsLoaded, presetErrors;
    // thread-check: the host's main thread is the one that made the instance; its audio thread
    // is whichever runs process, start, stop or reset now (or flush while active).
    bool onAudioThread() const;

    // ---- The editor's host side (offers.gui) ---------------------------------------------
    struct GuiCalls {
        std::vector<std::pair<uint32_t, uint32_t>> resizes;  // asked for, in order
        int hintsChanged = 0, showRequests = 0, hideRequests = 0, closed = 0;
    };
    GuiCalls guiCalls;
    bool acceptResize = true;  // the answer to request_resize
    const clap::clap_plugin_gui* gui() const { return extension<clap::clap_plugin_gui>(clap::ext::kGui); }

    // ---- The main loop (offers.timers, offers.fds), driven by hand ------------------------
    // Calls on_fd for each registered descriptor readable now, then advances a virtual clock
    // by `milliseconds`, calling on_timer each time a timer falls due, in time order.
    void runFor(uint64_t milliseconds);
    int dispatchReadyFds();  // how many were called
    size_t timerCount() const { return timers_.size(); }
    size_t fdCount() const { return fds_.size(); }
    uint64_t now() const { return now_; }

    // ---- Context menus (offers.contextMenu) ------------------------------------------------
    struct Popup {
        std::optional<clap::clap_context_menu_target> target;
        int32_t x, y;
    };
    std::vector<Popup> popups;  // the plug-in asked for the host's menu
    bool canPopup = true;
    // One item the plug-in adds to a menu: its kind, label, flags and action id.
    struct MenuItem {
        uint32_t kind;
        std::string label;
        bool enabled = true, checked = false;
        clap::clap_id action = clap::kInvalidId;
    };
    // What the plug-in adds to the host's menu for `target` (null: global), through a builder
    // that takes every kind, or only entries and separators when `plain`. Empty with `ok`
    // false when populate failed.
    std::vector<MenuItem> menuItems(const clap::clap_context_menu_target* target, bool plain = false,
                                    bool* ok = nullptr) const;
    bool performMenu(const clap::clap_context_menu_target* target, clap::clap_id action) const;

private:
    const void* hostExtension(const char* id) const;
    void offerEditorSide();

    const clap::clap_plugin* plugin_ = nullptr;
    const clap::clap_plugin_params* params_ = nullptr;
    clap::clap_host host_{};
    clap::clap_host_params hostParams_{};
    clap::clap_host_preset_load hostPresetLoad_{};
    clap::clap_host_thread_check hostThreadCheck_{};
    clap::clap_host_latency hostLatency_{};
    bool activating_ = false;
    std::thread::id mainThread_;
    std::atomic<std::thread::id> audioThread_{};  // while an audio call runs
    bool active_ = false, processing_ = false;
    int64_t steadyTime_ = 0;

    ClapHostOffers offers_;
    clap::clap_host_gui hostGui_{};
    clap::clap_host_timer_support hostTimers_{};
    clap::clap_host_posix_fd_support hostFds_{};
    clap::clap_host_context_menu hostMenu_{};
    struct Timer {
        uint64_t serial;
        uint32_t period;
        uint64_t due;
    };
    std::map<clap::clap_id, Timer> timers_;
    std::map<int, uint32_t> fds_;  // descriptor, flags
    clap::clap_id nextTimerId_ = 1;
    uint64_t now_ = 0, nextSerial_ = 0;
};

}  // namespace host
