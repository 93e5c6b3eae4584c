# Shared by ./run, ./test and ./bench: dependencies, the cloud build parameters and the build folder.
# shellcheck shell=bash

TARVO_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
TARVO_BUILD="${TARVO_BUILD_DIR:-$TARVO_ROOT/build}"
TARVO_CONFIG_DIR="${XDG_CONFIG_HOME:-$HOME/.config}/tarvo"
# The address of the local cloud stand-in the program talks to when no real cloud is configured.
TARVO_LOCAL_CLOUD_URL="https://127.0.0.1:54321"
# The stand-in's certificate, key and storage.
TARVO_CLOUD_DIR="$TARVO_CONFIG_DIR/cloud"

export CCACHE_SLOPPINESS="pch_defines,time_macros,include_file_mtime,include_file_ctime"
export CCACHE_BASEDIR="$TARVO_ROOT"
# Without the build folder in the hash, another checkout of the same sources (a second worktree, a
# fresh clone) reuses the cache; only the compile folder recorded in the debug information differs.
export CCACHE_NOHASHDIR=1

tarvo_install_deps() {
  "$TARVO_ROOT/scripts/install-deps"
}

random_text() { # length
  head -c 64 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | head -c "$1"
}

# The two compiled-in cloud parameters come from supabase.local.env; it is made once, with a random key.
tarvo_cloud_env() {
  local env_file="$TARVO_CONFIG_DIR/supabase.local.env"
  mkdir -p "$TARVO_CONFIG_DIR"
  if [ ! -s "$env_file" ]; then
    # Private from its first byte; the umask of the calling script stays as it was.
    (
      umask 077
      echo "TARVO_SUPABASE_URL=$TARVO_LOCAL_CLOUD_URL" > "$env_file"
      echo "TARVO_SUPABASE_ANON_KEY=$(random_text 40)" >> "$env_file"
    )
    chmod 600 "$env_file"
  fi
  TARVO_SUPABASE_URL="$(sed -n 's/^TARVO_SUPABASE_URL=//p' "$env_file" | tail -n 1)"
  TARVO_SUPABASE_ANON_KEY="$(sed -n 's/^TARVO_SUPABASE_ANON_KEY=//p' "$env_file" | tail -n 1)"
  if [ "$TARVO_SUPABASE_URL" = "$TARVO_LOCAL_CLOUD_URL" ]; then
    tarvo_cloud_certificate "$env_file"
  fi
  TARVO_CLOUD_CERT_PINS="$(sed -n 's/^TARVO_CLOUD_CERT_PINS=//p' "$env_file" | tail -n 1)"
  if [ -z "$TARVO_SUPABASE_URL" ] || [ -z "$TARVO_SUPABASE_ANON_KEY" ]; then
    echo "$env_file içinde TARVO_SUPABASE_URL ve TARVO_SUPABASE_ANON_KEY gerekli." >&2
    exit 1
  fi
}

# The local stand-in's self-signed certificate for 127.0.0.1, made once; the program trusts it only
# through the pin of its digest, which goes into supabase.local.env.
tarvo_cloud_certificate() { # env file
  local env_file="$1"
  mkdir -p "$TARVO_CLOUD_DIR"
  chmod 700 "$TARVO_CLOUD_DIR"
  if [ ! -s "$TARVO_CLOUD_DIR/server.key" ] || [ ! -s "$TARVO_CLOUD_DIR/server.pem" ]; then
    (
      umask 077
      openssl req -x509 -newkey rsa:2048 -nodes -days 3650 -subj "/CN=127.0.0.1" \
        -addext "subjectAltName=IP:127.0.0.1" \
        -keyout "$TARVO_CLOUD_DIR/server.key" -out "$TARVO_CLOUD_DIR/server.pem" 2>/dev/null
    )
    chmod 600 "$TARVO_CLOUD_DIR/server.key"
  fi
  local digest
  digest="$(openssl x509 -in "$TARVO_CLOUD_DIR/server.pem" -outform der | sha256sum | cut -d ' ' -f 1)"
  if ! grep -qx "TARVO_CLOUD_CERT_PINS=127.0.0.1:$digest" "$env_file"; then
    (
      umask 077
      grep -v '^TARVO_CLOUD_CERT_PINS=' "$env_file" > "$env_file.new" || true
      echo "TARVO_CLOUD_CERT_PINS=127.0.0.1:$digest" >> "$env_file.new"
    )
    mv "$env_file.new" "$env_file"
  fi
}

# Starts tarvo-cloud on the local address in the background (TARVO_CLOUD_PID) when the program talks to
# the stand-in; it listens on 127.0.0.1 only.
tarvo_start_local_cloud() {
  TARVO_CLOUD_PID=""
  [ "$TARVO_SUPABASE_URL" = "$TARVO_LOCAL_CLOUD_URL" ] || return 0
  "$TARVO_BUILD/server/tarvo-cloud" serve --data "$TARVO_CLOUD_DIR" --listen 127.0.0.1:54321 \
    --cert "$TARVO_CLOUD_DIR/server.pem" --key "$TARVO_CLOUD_DIR/server.key" \
    --env "$TARVO_CONFIG_DIR/supabase.local.env" 2>>"$TARVO_CLOUD_DIR/tarvo-cloud.log" &
  TARVO_CLOUD_PID=$!
}

tarvo_configure() {
  local build_type="${TARVO_BUILD_TYPE:-RelWithDebInfo}"
  cmake -S "$TARVO_ROOT" -B "$TARVO_BUILD" -G Ninja \
    -DCMAKE_BUILD_TYPE="$build_type" \
    -DTARVO_SUPABASE_URL="$TARVO_SUPABASE_URL" \
    -DTARVO_SUPABASE_ANON_KEY="$TARVO_SUPABASE_ANON_KEY" \
    -DTARVO_CLOUD_CERT_PINS="${TARVO_CLOUD_CERT_PINS:-}" >/dev/null
}
