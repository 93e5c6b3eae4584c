#!/bin/sh
# Runs the keyring tests of the given test program inside a private D-Bus session with gnome-keyring,
# in a temporary home that the keyring daemon and the test share.
#   run_with_keyring.sh <test program>          an unlocked default keyring: KeyringIntegration.*
#   run_with_keyring.sh <test program> locked   a default keyring that exists but is locked:
#                                               LockedKeyringIntegration.*
set -eu

binary="$1"
mode="${2:-unlocked}"
for tool in dbus-run-session gnome-keyring-daemon secret-tool; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "Anahtarlık testi için $tool bulunamadı (gnome-keyring, dbus-x11, libsecret-tools kurulmalı)" >&2
        exit 1
    fi
done

home=$(mktemp -d "${TMPDIR:-/tmp}/tarvo-keyring-XXXXXX")
trap 'rm -rf "$home"' EXIT
mkdir -m 700 "$home/run"
unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME DBUS_SESSION_BUS_ADDRESS
HOME="$home" XDG_RUNTIME_DIR="$home/run" TARVO_TEST_KEEP_HOME=1
export HOME XDG_RUNTIME_DIR TARVO_TEST_KEEP_HOME

case "$mode" in
unlocked)
    TARVO_KEYRING_SESSION=1
    export TARVO_KEYRING_SESSION
    # --unlock creates the login keyring with this password when the home has none, and makes it default.
    dbus-run-session -- sh -c '
        printf %s tarvo | gnome-keyring-daemon --unlock --components=secrets >/dev/null
        exec "$0" --gtest_filter="KeyringIntegration.*"' "$binary"
    ;;
locked)
    # Each session runs its own daemon in the foreground, so it is stopped by its process id, and
    # waits until it owns the Secret Service name: a call before that would start another daemon.
    wait_for_secrets='
        for i in $(seq 1 100); do
            dbus-send --session --print-reply --dest=org.freedesktop.DBus / \
                org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null \
                | grep -q "boolean true" && exit 0
            sleep 0.1
        done
        echo "Secret Service başlamadı" >&2
        exit 1'
    # The first session creates the password-protected login keyring (the default) and puts an item
    # in it, so it is on disk.
    dbus-run-session -- sh -c '
        printf %s tarvo | gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null 2>&1 &
        daemon=$!
        sh -c "$0" && printf %s kurulum | secret-tool store --label=kurulum tarvo kurulum
        status=$?
        kill $daemon
        wait $daemon || true
        exit $status' "$wait_for_secrets"
    if [ ! -f "$home/.local/share/keyrings/login.keyring" ]; then
        echo "Kilitli anahtarlık hazırlanamadı: login.keyring yok" >&2
        exit 1
    fi
    TARVO_KEYRING_SESSION=locked
    export TARVO_KEYRING_SESSION
    # The second session starts the daemon without a password: the keyring is there but locked.
    dbus-run-session -- sh -c '
        gnome-keyring-daemon --foreground --components=secrets >/dev/null 2>&1 &
        daemon=$!
        sh -c "$1" && "$0" --gtest_filter="LockedKeyringIntegration.*"
        status=$?
        kill $daemon
        wait $daemon || true
        exit $status' "$binary" "$wait_for_secrets"
    ;;
*)
    echo "Bilinmeyen kip: $mode" >&2
    exit 2
    ;;
esac
