#!/usr/bin/env bash
# Puts the pristine Lua 5.1.5 source tarball at the path given as $1 and checks its sha256.
# Order: a tarball the user names in LUA_TARBALL, one already at the destination, or Debian's
# source package lua5.1 fetched with apt-get through a private sources list and private state
# folders, so that the machine's own apt configuration is left untouched.
set -euo pipefail

dest=$1
want=2640fc56a795f29d28ef15e13c34a47e223960b0240e8cb0a82d9b0738695333

check() { [ "$(sha256sum "$1" | cut -d' ' -f1)" = "$want" ]; }

mkdir -p "$(dirname "$dest")"
if [ -n "${LUA_TARBALL:-}" ]; then
  check "$LUA_TARBALL" || { echo "LUA_TARBALL=$LUA_TARBALL: wrong sha256" >&2; exit 1; }
  cp "$LUA_TARBALL" "$dest"
  exit 0
fi
if [ -f "$dest" ] && check "$dest"; then exit 0; fi

# The URI and keyring of the machine's own Debian entry, read from its deb822 or one-line lists.
uri=""; keyring=""
for f in /etc/apt/sources.list.d/*.sources; do
  [ -f "$f" ] || continue
  u=$(awk '/^URIs:/ {print $2; exit}' "$f")
  case "$u" in *debian-security*|"") continue ;; esac
  uri=$u; keyring=$(awk '/^Signed-By:/ {print $2; exit}' "$f"); break
done
if [ -z "$uri" ]; then
  line=$(grep -hE '^deb ' /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null | grep -v security | head -n1 || true)
  uri=$(printf '%s\n' "$line" | sed -E 's/^deb (\[[^]]*\] )?([^ ]+).*/\2/')
  keyring=$(printf '%s\n' "$line" | sed -nE 's/.*signed-by=([^] ]+).*/\1/p')
fi
[ -n "$uri" ] || { echo "no Debian entry found in the apt sources; set LUA_TARBALL to a lua-5.1.5 tarball" >&2; exit 1; }
[ -n "$keyring" ] || keyring=/usr/share/keyrings/debian-archive-keyring.gpg

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/lists/partial" "$tmp/cache/archives/partial" "$tmp/download"
echo "deb-src [signed-by=$keyring] $uri bookworm main" > "$tmp/sources.list"
opts=(-o Dir::Etc::SourceList="$tmp/sources.list" -o Dir::Etc::SourceParts=/dev/null
      -o Dir::State::Lists="$tmp/lists" -o Dir::Cache="$tmp/cache" -o APT::Sandbox::User=root)
apt-get "${opts[@]}" -qq update
(cd "$tmp/download" && apt-get "${opts[@]}" -qq source --download-only lua5.1 >/dev/null)
tarball="$tmp/download/lua5.1_5.1.5.orig.tar.gz"
check "$tarball" || { echo "downloaded Lua tarball has the wrong sha256" >&2; exit 1; }
cp "$tarball" "$dest"
