/*
 * Gives a test a real keyring daemon, or a Secret Service that stays mute, on the session bus the
 * test runs on. PrivateKeyring::start checks the environment and the bus name, forks the daemon,
 * hands it a password through a pipe and polls until the default collection is there and unlocked;
 * stop ends the child and waits for the name to leave the bus. The stored pid ties these together:
 * above zero it stands for a child that still has to be reaped. SilentSecretService claims the
 * same bus name over a connection of its own, so the two cannot hold it at the same time.
 */
#pragma once

// For tests only: a keyring daemon of the test's own on the test's private
// session bus (the test main runs tests named for it under dbus-run-session),
// and a Secret Service that takes every call and never answers.

#include "Keyring.h"

#include <juce_core/juce_core.h>

#include <gio/gio.h>
#include <libsecret/secret.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace kobu::ai::fake
{
inline constexpr const char* kSecretsName = "org.freedesktop.secrets";

/** Whether a name has an owner on the session bus; false without a bus. */
inline bool nameOwned (const char* name)
{
    GDBusConnection* bus = g_bus_get_sync (G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (bus == nullptr)
        return false;
    // The question goes to the bus itself, so asking does not start a service as a call to the
    // name could. An error or two seconds without an answer reads as "not owned".
    GVariant* reply = g_dbus_connection_call_sync (bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                   "org.freedesktop.DBus", "NameHasOwner", g_variant_new ("(s)", name),
                                                   G_VARIANT_TYPE ("(b)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
    g_object_unref (bus);
    if (reply == nullptr)
        return false;
    // g_variant_get writes a gboolean, which is an int; a C++ bool would be too small for it.
    gboolean owned = FALSE;
    g_variant_get (reply, "(b)", &owned);
    g_variant_unref (reply);
    return owned;
}

/** Polls until the test holds, for at most about ten seconds. */
template <typename Test>
bool within10s (Test test)
{
    // 200 rounds of 50 ms make the ten seconds; time spent inside the test comes on top.
    for (int i = 0; i < 200; ++i)
    {
        if (test())
            return true;
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
    }
    // One more try, as the loop ends on a sleep.
    return test();
}

/** gnome-keyring-daemon with only its secrets part, its home, data and
    runtime folders in a scratch folder of the test, its login keyring made
    and unlocked with a test password. `whyNot` says why it could not start. */
class PrivateKeyring
{
public:
    PrivateKeyring() = default;
    ~PrivateKeyring()
    {
        // The daemon goes first, so that it is not still writing into the folder being deleted.
        stop();
        scratch.deleteRecursively();
    }
    // A copy would hold the same pid and end the same child twice.
    PrivateKeyring (const PrivateKeyring&) = delete;
    PrivateKeyring& operator= (const PrivateKeyring&) = delete;

    bool running() const { return daemon > 0; }

    /** Starts the daemon, with a keyring made afresh. */
    void start()
    {
        whyNot.clear();
        // Checked before the bus is touched, so that no daemon is launched on the desktop's own
        // session.
        if (std::getenv ("KOBU_TEST_ON_OWN_BUS") == nullptr)
            whyNot = "no private session bus (dbus-run-session did not start)";
        else if (nameOwned (kSecretsName))
            whyNot = "a Secret Service already runs on the test's bus";
        else
            launch();
    }

    /** Ends the daemon: the service leaves the bus. */
    void stop()
    {
        // kill() with 0 or -1 would signal a whole group of processes, so a keyring that is not
        // running must leave here.
        if (daemon <= 0)
            return;
        ::kill (daemon, SIGTERM);
        ::waitpid (daemon, nullptr, 0);
        // Once reaped, the pid may be given to another process.
        daemon = -1;
        // A start() straight after this would otherwise find the old owner and refuse.
        within10s ([] { return ! nameOwned (kSecretsName); });
    }

    /** Locks the default collection, as a keyring manager's Lock does. */
    bool lockDefault()
    {
        SecretService* service = secret_service_get_sync (SECRET_SERVICE_NONE, nullptr, nullptr);
        if (service == nullptr)
            return false;
        SecretCollection* collection = secret_collection_for_alias_sync (service, SECRET_COLLECTION_DEFAULT,
                                                                         SECRET_COLLECTION_NONE, nullptr, nullptr);
        bool locked = false;
        if (collection != nullptr)
        {
            // The list borrows the collection: g_list_free releases the nodes, and the collection
            // has its own unref below.
            GList* objects = g_list_append (nullptr, collection);
            secret_service_lock_sync (service, objects, nullptr, nullptr, nullptr);
            g_list_free (objects);
            locked = secret_collection_get_locked (collection);
            g_object_unref (collection);
        }
        g_object_unref (service);
        return locked;
    }

    juce::String whyNot;

private:
    void launch()
    {
        // Emptied first, so the daemon finds no keyring left by an earlier start.
        scratch = juce::File (juce::String (std::getenv ("KOBU_TEST_HOME"))).getChildFile ("keyring");
        scratch.deleteRecursively();
        const auto home = scratch.getChildFile ("home"), runtime = scratch.getChildFile ("run");
        home.createDirectory();
        runtime.createDirectory();
        ::chmod (runtime.getFullPathName().toRawUTF8(), 0700);

        int password[2];
        if (::pipe (password) != 0)
        {
            whyNot = "no pipe";
            return;
        }
        // Turned into plain strings before the fork, so the child needs no JUCE call.
        const std::string homePath = home.getFullPathName().toStdString();
        const std::string runPath = runtime.getFullPathName().toStdString();
        const pid_t child = ::fork();
        // The child reads the password as its standard input. It closes its copy of the write end
        // too, or it would hold the pipe open itself and not see the end of the input.
        if (child == 0)
        {
            ::dup2 (password[0], STDIN_FILENO);
            ::close (password[0]);
            ::close (password[1]);
            if (const int quiet = ::open ("/dev/null", O_WRONLY); quiet >= 0)
            {
                ::dup2 (quiet, STDOUT_FILENO);
                ::dup2 (quiet, STDERR_FILENO);
            }
            ::setenv ("HOME", homePath.c_str(), 1);
            ::setenv ("XDG_DATA_HOME", (homePath + "/.local/share").c_str(), 1);
            ::setenv ("XDG_CONFIG_HOME", (homePath + "/.config").c_str(), 1);
            ::setenv ("XDG_CACHE_HOME", (homePath + "/.cache").c_str(), 1);
            ::setenv ("XDG_RUNTIME_DIR", runPath.c_str(), 1);
            ::unsetenv ("DISPLAY");
            ::execlp ("gnome-keyring-daemon", "gnome-keyring-daemon", "--foreground", "--unlock",
                      "--components=secrets", static_cast<char*> (nullptr));
            ::_exit (127);
        }
        ::close (password[0]);
        if (child < 0)
        {
            ::close (password[1]);
            whyNot = "fork failed";
            return;
        }
        const char* testPassword = "kobu-test-password";
        // The few bytes fit into the pipe's buffer, so this does not wait for a reader. Closing
        // the write end marks the end of the password.
        [[maybe_unused]] const auto written = ::write (password[1], testPassword, std::strlen (testPassword));
        ::close (password[1]);
        daemon = child;

        // Comes back true for two reasons, a child that has exited or a keyring that is ready,
        // which is why daemon is looked at before ready below. A failed exec ends the child with
        // 127 and shows up here as an exit.
        const bool ready = within10s ([this] {
            int status = 0;
            if (::waitpid (daemon, &status, WNOHANG) == daemon)
            {
                // This waitpid has reaped the child, so stop() must not wait for it again.
                daemon = -1;
                return true;
            }
            return nameOwned (kSecretsName) && defaultUnlocked();
        });
        if (daemon <= 0)
            whyNot = "gnome-keyring-daemon did not start (is it installed? scripts/setup installs it)";
        else if (! ready)
        {
            stop();
            whyNot = "gnome-keyring-daemon started but made no unlocked login keyring";
        }
    }

    static bool defaultUnlocked()
    {
        SecretService* service = secret_service_get_sync (SECRET_SERVICE_NONE, nullptr, nullptr);
        if (service == nullptr)
            return false;
        SecretCollection* collection = secret_collection_for_alias_sync (service, SECRET_COLLECTION_DEFAULT,
                                                                         SECRET_COLLECTION_NONE, nullptr, nullptr);
        const bool unlocked = collection != nullptr && ! secret_collection_get_locked (collection);
        if (collection != nullptr)
            g_object_unref (collection);
        g_object_unref (service);
        // Drops libsecret's shared service object, so the next poll builds a new one and does not
        // go by the state this one had read.
        secret_service_disconnect();
        return unlocked;
    }

    juce::File scratch;
    pid_t daemon = -1;
};

/** Owns the Secret Service's name on the session bus and drops every call
    made to it, so each one waits for an answer that never comes. */
class SilentSecretService
{
public:
    SilentSecretService()
    {
        // A connection of its own, not the shared one from g_bus_get_sync: the filter would also
        // drop calls coming in on the connection that the rest of the process uses.
        gchar* address = g_dbus_address_get_for_bus_sync (G_BUS_TYPE_SESSION, nullptr, nullptr);
        if (address == nullptr)
            return;
        connection = g_dbus_connection_new_for_address_sync (
            address,
            (GDBusConnectionFlags) (G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT
                                    | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        g_free (address);
        if (connection == nullptr)
            return;
        // In place before the name is asked for, as GDBus would answer a call that slipped in
        // earlier with an error.
        g_dbus_connection_add_filter (connection, &dropCalls, nullptr, nullptr);
        GVariant* reply = g_dbus_connection_call_sync (connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                       "org.freedesktop.DBus", "RequestName",
                                                       g_variant_new ("(su)", kSecretsName, 4u /* do not queue */),
                                                       G_VARIANT_TYPE ("(u)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr,
                                                       nullptr);
        if (reply != nullptr)
        {
            guint32 answer = 0;
            g_variant_get (reply, "(u)", &answer);
            // With another owner on the bus the answer is a different number, and owned stays
            // false.
            owned = answer == 1; // the primary owner
            g_variant_unref (reply);
        }
    }
    ~SilentSecretService()
    {
        if (connection != nullptr)
        {
            g_dbus_connection_close_sync (connection, nullptr, nullptr);
            g_object_unref (connection);
        }
    }
    SilentSecretService (const SilentSecretService&) = delete;
    SilentSecretService& operator= (const SilentSecretService&) = delete;

    bool owned = false;

private:
    // A filter owns the message it is given: it passes it on or releases it and returns null.
    // Replies are let through, or the answer to RequestName would be lost as well.
    static GDBusMessage* dropCalls (GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer)
    {
        if (incoming && g_dbus_message_get_message_type (message) == G_DBUS_MESSAGE_TYPE_METHOD_CALL)
        {
            g_object_unref (message);
            return nullptr;
        }
        return message;
    }

    GDBusConnection* connection = nullptr;
};
} // namespace kobu::ai::fake
