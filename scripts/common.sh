# Shared by ./run, ./test and ./bench: dependencies, the cloud build parameters and the build folder.
# shellcheck shell=bash

TARVO_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
TARVO_BUILD="${TARVO_BUILD_DIR:-$TARVO_ROOT/build}"
TARVO_CONFIG_DIR="${XDG_CONFIG_HOME:-$HOME/.config}/tarvo"
# The address of the local cloud stand-in the program talks to when no real cloud is configured.
TARVO_LOCAL_CLOUD_URL="https://127.0.0.1:54321"

export CCACHE_SLOPPINESS="pch_defines,time_macros,include_file_mtime,include_file_ctime"
export CCACHE_BASEDIR="$TARVO_ROOT"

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
  if [ -z "$TARVO_SUPABASE_URL" ] || [ -z "$TARVO_SUPABASE_ANON_KEY" ]; then
    echo "$env_file içinde TARVO_SUPABASE_URL ve TARVO_SUPABASE_ANON_KEY gerekli." >&2
    exit 1
  fi
}

tarvo_configure() {
  local build_type="${TARVO_BUILD_TYPE:-RelWithDebInfo}"
  cmake -S "$TARVO_ROOT" -B "$TARVO_BUILD" -G Ninja \
    -DCMAKE_BUILD_TYPE="$build_type" \
    -DTARVO_SUPABASE_URL="$TARVO_SUPABASE_URL" \
    -DTARVO_SUPABASE_ANON_KEY="$TARVO_SUPABASE_ANON_KEY" >/dev/null
}
