// The running system's side of the real-time rule: the process's limits
// and, where they grant nothing, the desktop's RealtimeKit over the system's
// D-Bus. GLib's headers are seen here only.
#include "kobu/ThreadScheduling.h"

#include <gio/gio.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sched.h>
#include <sys/resource.h>

namespace kobu
{
namespace
{
constexpr const char* kKitName = "org.freedesktop.RealtimeKit1";
constexpr const char* kKitPath = "/org/freedesktop/RealtimeKit1";
// A service that hangs holds up only the thread that asked, and not long.
constexpr int kKitTimeoutMs = 1000;
// A bit position, not a mask: mayScheduleAnything() shifts the capability word right by this much
// and tests the lowest bit.
constexpr int kCapSysNice = 23;

// Reads errno, so it has to come straight after the failed call, before another library call can
// overwrite the cause.
std::string systemError() { return std::strerror (errno); }

// The test programs switch it off: a test's thread at real-time priority
// would hold a core of a machine that others share.
bool switchedOff()
{
    // Only the first character counts: "0" switches it off, while an unset or empty variable
    // leaves it on.
    const char* v = std::getenv ("KOBU_REALTIME");
    return v != nullptr && v[0] == '0';
}

// Whether the process holds the right to set any real-time priority.
bool mayScheduleAnything()
{
    std::ifstream status ("/proc/self/status");
    std::string line;
    // The line holds a label and a hexadecimal mask; 7 steps over the label and strtoull skips the
    // blank after it. A mask of 800000 shifted right by 23 gives 1, so the right is held. If the
    // file can't be opened, the loop never runs and the answer is no.
    while (std::getline (status, line))
        if (line.rfind ("CapEff:", 0) == 0)
            return ((std::strtoull (line.c_str() + 7, nullptr, 16) >> kCapSysNice) & 1) != 0;
    return false;
}

/** One call on RealtimeKit: its reply, or null with why. */
GVariant* callKit (const char* interface, const char* method, GVariant* args, const GVariantType* reply,
                   std::string& why)
{
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync (G_BUS_TYPE_SYSTEM, nullptr, &error);
    if (bus == nullptr)
    {
        why = error != nullptr ? error->message : "no system bus";
        g_clear_error (&error);
        // g_variant_new() returns a floating reference that the D-Bus call would have consumed.
        // With no bus to call, it is sunk and released here, or the arguments would leak.
        g_variant_unref (g_variant_ref_sink (args));
        return nullptr;
    }
    // A non-null reply type makes GLib turn a reply of another shape into an error, so callers can
    // unpack without checking the outer form. The caller owns the result and must unref it.
    GVariant* result = g_dbus_connection_call_sync (bus, kKitName, kKitPath, interface, method, args, reply,
                                                    G_DBUS_CALL_FLAGS_NONE, kKitTimeoutMs, nullptr, &error);
    g_object_unref (bus);
    if (result == nullptr)
    {
        why = error != nullptr ? error->message : "no reply";
        g_clear_error (&error);
    }
    return result;
}

// On success the caller owns value and must unref it; on failure value is left untouched.
// Unpacking "(v)" takes a new reference to the inner variant, which is why it outlives the reply.
bool kitProperty (const char* name, GVariant*& value, std::string& why)
{
    GVariant* reply = callKit ("org.freedesktop.DBus.Properties", "Get", g_variant_new ("(ss)", kKitName, name),
                               G_VARIANT_TYPE ("(v)"), why);
    if (reply == nullptr)
        return false;
    g_variant_get (reply, "(v)", &value);
    g_variant_unref (reply);
    return true;
}

class SystemScheduler final : public RealtimeScheduler
{
public:
    int priorityLimit() override
    {
        if (switchedOff())
            return 0;
        const int highest = sched_get_priority_max (SCHED_FIFO);
        // Tested before the resource limit, because the kernel does not hold a process with this
        // capability to RLIMIT_RTPRIO.
        if (mayScheduleAnything())
            return highest;
        rlimit limit {};
        if (getrlimit (RLIMIT_RTPRIO, &limit) != 0)
            return 0;
        // Compared in rlim_t before the cast to int, so a huge limit can't turn negative: a limit
        // of 200 with a highest of 99 gives 99.
        return limit.rlim_cur == RLIM_INFINITY ? highest : (int) std::min<rlim_t> (limit.rlim_cur, (rlim_t) highest);
    }

    bool setRealtime (int thread, int policy, int priority, std::string& why) override
    {
        sched_param param {};
        param.sched_priority = priority;
        if (sched_setscheduler (thread, policy, &param) == 0)
            return true;
        why = systemError();
        return false;
    }

    bool realtimeKitLimits (int& maxPriority, int64_t& maxRunMicros, std::string& why) override
    {
        if (switchedOff())
            return why = "KOBU_REALTIME=0 switches real-time scheduling off", false;
        GVariant* priority = nullptr;
        GVariant* run = nullptr;
        // When the first property fails the second is not asked for, so run stays null and why
        // keeps the first cause.
        const bool got = kitProperty ("MaxRealtimePriority", priority, why) && kitProperty ("RTTimeUSecMax", run, why);
        const bool typed = got && g_variant_is_of_type (priority, G_VARIANT_TYPE_INT32)
                        && g_variant_is_of_type (run, G_VARIANT_TYPE_INT64);
        // The outputs are written only when both values have the expected type, so a caller never
        // sees one new limit beside one old.
        if (typed)
        {
            maxPriority = g_variant_get_int32 (priority);
            maxRunMicros = g_variant_get_int64 (run);
        }
        else if (got)
            why = "its limits came back in an unknown form";
        // Runs on success and failure alike, since one property may have arrived without the
        // other.
        for (GVariant* v : { priority, run })
            if (v != nullptr)
                g_variant_unref (v);
        return typed;
    }

    int64_t runLimitMicros() override
    {
        rlimit limit {};
        // The hard limit is what counts here; -1 stands for unlimited and also for a limit that
        // can't be read.
        if (getrlimit (RLIMIT_RTTIME, &limit) != 0 || limit.rlim_max == RLIM_INFINITY)
            return -1;
        return (int64_t) limit.rlim_max;
    }

    bool setRunLimitMicros (int64_t micros, std::string& why) override
    {
        rlimit limit {};
        // Soft and hard limit move together, for the whole process. An unprivileged process can't
        // raise its hard limit again afterwards.
        limit.rlim_cur = limit.rlim_max = (rlim_t) micros;
        if (setrlimit (RLIMIT_RTTIME, &limit) == 0)
            return true;
        why = systemError();
        return false;
    }

    bool realtimeKitMakeRealtime (int thread, int priority, std::string& why) override
    {
        // The casts matter: g_variant_new() is variadic and reads exactly 64 and 32 bits for
        // "(tu)".
        GVariant* reply = callKit (kKitName, "MakeThreadRealtime",
                                   g_variant_new ("(tu)", (guint64) thread, (guint32) priority), nullptr, why);
        if (reply == nullptr)
            return false;
        g_variant_unref (reply);
        return true;
    }

    ThreadScheduling schedulingOf (int thread) override { return ThreadScheduling::ofThread (thread); }
};
} // namespace

RealtimeScheduler& systemScheduler()
{
    // Built on the first call, with initialisation that is thread-safe by the language; each
    // caller shares this one object.
    static SystemScheduler system;
    return system;
}
} // namespace kobu
