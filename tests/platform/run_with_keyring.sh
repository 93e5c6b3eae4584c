#!/bin/sh
# Runs the KeyringIntegration tests of the given test program inside a private D-Bus session with an
# unlocked gnome-keyring, in a temporary home that the keyring daemon and the test share.
set -eu

binary="$1"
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
HOME="$home" XDG_RUNTIME_DIR="$home/run" TARVO_TEST_KEEP_HOME=1 TARVO_KEYRING_SESSION=1
export HOME XDG_RUNTIME_DIR TARVO_TEST_KEEP_HOME TARVO_KEYRING_SESSION

# --unlock creates the login keyring with this password when the home has none, and makes it default.
dbus-run-session -- sh -c '
    printf %s tarvo | gnome-keyring-daemon --unlock --components=secrets >/dev/null
    exec "$0" --gtest_filter="KeyringIntegration.*"' "$binary"
