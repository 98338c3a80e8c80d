#!/usr/bin/env bash
# One round of the Debian package test on a fresh system: a minimal Debian 12 (debootstrap's
# minbase, from the mirror this machine's apt uses) gets the given packages with its own apt-get,
# which takes their Depends from the archive; each binary they hold must then resolve all its
# libraries, and fontconfig's configuration with a font must be there, before anything else is
# installed. Then come only the hosts the round needs and the libraries of the test program, which
# runs, with its own Xvfb and JACK server, as a user of that system; last, the packages are purged
# and nothing of theirs may be left.
#
#   fresh_debian.sh ROUND CACHE WORK PACKAGES_DIR TESTS TESTS_DEPENDS FILTER INSTALL_OPTION
#                   HOSTS -- PACKAGE...
#
# ROUND names the round; CACHE keeps the base system's tarball and apt's downloads between runs;
# WORK is emptied and holds the system; PACKAGES_DIR has the .deb and .ddeb files and the libraries
# that name those the framework opens itself (RUNTIME_OPENED_X11 and RUNTIME_OPENED_JACK, in the
# environment); TESTS is the test program, TESTS_DEPENDS its Depends; FILTER picks its tests;
# INSTALL_OPTION is given to apt-get with the packages (--no-install-recommends, or
# --install-recommends as a user's apt does); HOSTS are the Debian packages the round's
# tests need (space-separated). Also in the environment: SOURCE_DIR, LV2_URI, VERSION.
#
# It must run as root. It puts itself into a mount namespace and a PID namespace of its own, so
# every mount it makes and every process it starts is gone when it ends, however it ends (a
# failure, a signal, a killed parent): nothing is left mounted on the machine, nothing running.
set -euo pipefail

if [ -z "${VELLORIA_FRESH_DEBIAN_NAMESPACE:-}" ]; then
  export VELLORIA_FRESH_DEBIAN_NAMESPACE=1
  exec unshare --mount --propagation private --pid --fork --kill-child -- bash "$0" "$@"
fi

round=$1 cache=$2 work=$3 packages_dir=$4 tests=$5 tests_depends=$6 filter=$7 install_option=$8
read -r -a hosts <<< "$9"
shift 9
[ "$1" = "--" ] && shift
packages=("$@")

root="$work/root"
failures=()
fail() { failures+=("$*"); echo "FAILED: $*"; }
in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive "$@"; }
apt_get() { in_root apt-get -y -q -o DPkg::Lock::Timeout=600 "$@"; }
step() { echo "== $round: $*"; }

# One round at a time uses the cache (and apt's locks in it), whichever test run it belongs to.
mkdir -p "$cache"
exec 9> "$cache/lock"
flock 9

# The base system's packages are fetched once, then each round unpacks them anew.
mirror=$(apt-get indextargets --format '$(REPO_URI) $(RELEASE)' 'Identifier: Packages' \
  | awk '$2 == "bookworm" { print $1; exit }')
[ -n "$mirror" ] || { echo "this machine's apt has no bookworm archive"; exit 1; }
tarball="$cache/bookworm-minbase.tgz"
mkdir -p "$cache/archives/partial" "$cache/lists/partial"
if [ ! -f "$tarball" ]; then
  step "fetching the base system from $mirror"
  debootstrap --variant=minbase --make-tarball="$tarball.new" bookworm "$work/tarball" "$mirror" >/dev/null
  mv "$tarball.new" "$tarball"
fi
rm -rf --one-file-system "$root"
mkdir -p "$root"
step "unpacking a minimal Debian 12"
debootstrap --variant=minbase --unpack-tarball="$tarball" bookworm "$root" "$mirror" >/dev/null

# The archives this machine's apt reads (release, updates, security), and no service started.
apt-get indextargets --format 'deb $(REPO_URI) $(RELEASE) $(COMPONENT)' 'Identifier: Packages' \
  | grep -E ' bookworm(-updates|-security)? ' | sort -u > "$root/etc/apt/sources.list"
printf '#!/bin/sh\nexit 101\n' > "$root/usr/sbin/policy-rc.d"
chmod 755 "$root/usr/sbin/policy-rc.d"

mount -t proc proc "$root/proc"
mount --bind /dev "$root/dev"
mount --bind /dev/pts "$root/dev/pts"
mount -t tmpfs -o mode=1777 tmpfs "$root/dev/shm"
mount --bind "$cache/archives" "$root/var/cache/apt/archives"
mount --bind "$cache/lists" "$root/var/lib/apt/lists"

step "apt-get update"
apt_get update >/dev/null

mkdir -p "$root/tmp/packages"
debs=()
for package in "${packages[@]}"; do
  file=$(ls "$packages_dir/${package}_"*_amd64.*deb)
  cp "$file" "$root/tmp/packages/"
  debs+=("/tmp/packages/$(basename "$file")")
done

step "apt-get install $install_option ${packages[*]}"
if ! apt_get install "$install_option" "${debs[@]}"; then
  fail "apt-get could not install ${packages[*]}"
  exit 1
fi

# Each package's binaries, and the libraries the framework opens itself for them, resolve.
cp "$RUNTIME_OPENED_X11" "$RUNTIME_OPENED_JACK" "$root/tmp/packages/"
for package in "${packages[@]}"; do
  case $package in
    velloria) binaries=(/usr/bin/velloria "/tmp/packages/$(basename "$RUNTIME_OPENED_JACK")") ;;
    velloria-lv2) binaries=(/usr/lib/lv2/Velloria.lv2/libVelloria.so) ;;
    velloria-vst3) binaries=(/usr/lib/vst3/Velloria.vst3/Contents/x86_64-linux/Velloria.so) ;;
    *) continue ;;
  esac
  binaries+=("/tmp/packages/$(basename "$RUNTIME_OPENED_X11")")
  for binary in "${binaries[@]}"; do
    if ! libraries=$(in_root ldd "$binary" 2>&1) || grep -q "not found" <<< "$libraries"; then
      fail "$binary does not resolve all its libraries with $package installed:"$'\n'"$libraries"
    fi
  done
done
if ! in_root sh -c 'test -f /etc/fonts/fonts.conf && find /usr/share/fonts -name "*.ttf" | grep -q .'; then
  fail "${packages[*]} brought no fontconfig configuration and font, which the framework draws text with"
fi

owned=$(in_root dpkg-query --listfiles "${packages[@]}" | sort -u)

step "installing the hosts: ${hosts[*]} and the test program's libraries"
if ! apt_get satisfy --no-install-recommends "$tests_depends${hosts[*]:+, }$(IFS=,; echo "${hosts[*]}")"; then
  fail "apt-get could not install the hosts"
  exit 1
fi

# A user of the system, with the test servers of our own (scripts/test-servers) started in a
# network namespace of its own, where no X display or JACK server of this machine can be met.
in_root useradd --create-home player
mkdir -p "$root/opt/velloria-tests"
cp "$tests" "$SOURCE_DIR/scripts/test-servers" "$root/opt/velloria-tests/"
as_player() {
  unshare --net chroot --userspec=player:player "$root" env -i PATH=/usr/bin:/bin LANG=C.UTF-8 \
    HOME=/home/player USER=player "$@"
}

if [[ " ${packages[*]} " == *" velloria-lv2 "* ]]; then
  lv2ls=$(as_player lv2ls 2>&1 || true)
  grep -qx "$LV2_URI" <<< "$lv2ls" || fail "lv2ls does not list $LV2_URI:"$'\n'"$lv2ls"
  lv2info=$(as_player lv2info "$LV2_URI" 2>&1 || true)
  grep -q "file:///usr/lib/lv2/Velloria\.lv2/" <<< "$lv2info" \
    || fail "lilv does not find the plug-in in /usr/lib/lv2:"$'\n'"$lv2info"
  # The installed bundle as an LV2 host reads it, with the version dpkg installed.
  installed_version=$(in_root dpkg-query --show '--showformat=${Version}' velloria-lv2)
  python3 "$SOURCE_DIR/tests/plugins/check_lv2_bundle.py" "$root/usr/lib/lv2/Velloria.lv2" "$LV2_URI" \
    "$installed_version" || fail "the installed LV2 bundle (above)"
fi

step "the hosts and the app ($filter)"
if ! as_player bash -c '. /opt/velloria-tests/test-servers && /opt/velloria-tests/installed_package_tests --gtest_filter="$0"' "$filter"; then
  fail "the hosts and the app failed with ${packages[*]} installed (above)"
fi

# The detached debug symbols, where gdb looks for them by the binaries' build ids.
for package in "${packages[@]}"; do
  case $package in
    velloria-dbgsym) binary=/usr/bin/velloria ;;
    velloria-lv2-dbgsym) binary=/usr/lib/lv2/Velloria.lv2/libVelloria.so ;;
    velloria-vst3-dbgsym) binary=/usr/lib/vst3/Velloria.vst3/Contents/x86_64-linux/Velloria.so ;;
    *) continue ;;
  esac
  line=$(gdb -nx -batch -iex "set debug-file-directory $root/usr/lib/debug" \
    -ex "info line VellotriaAudioProcessor::processBlock" "$root$binary" 2>&1 || true)
  grep -qE '^Line [0-9]+ of "[^"]*engine/VellotriaAudioProcessor\.cpp"' <<< "$line" \
    || fail "gdb finds no source lines for $binary with $package installed:"$'\n'"$line"
done

step "apt-get purge ${packages[*]}"
if ! apt_get purge "${packages[@]}"; then
  fail "apt-get could not purge ${packages[*]}"
else
  # Nothing of them is left: no file, and no folder that no other package owns.
  while read -r path; do
    [ -z "$path" ] || [ "$path" = "/." ] && continue
    [ -e "$root$path" ] || [ -L "$root$path" ] || continue
    if [ ! -d "$root$path" ] || ! in_root dpkg-query --search "$path" >/dev/null 2>&1; then
      fail "apt-get purge left $path"
    fi
  done <<< "$owned"
  for package in "${packages[@]}"; do
    status=$(in_root dpkg-query --show '--showformat=${db:Status-Abbrev}' "$package" 2>/dev/null || true)
    [[ -z "$status" || "$status" == "un"* || "$status" == "pn"* ]] || fail "$package is left as \"$status\""
  done
  if [[ " ${packages[*]} " == *" velloria-lv2 "* ]] && as_player lv2ls 2>/dev/null | grep -qx "$LV2_URI"; then
    fail "lv2ls still lists $LV2_URI after the packages were purged"
  fi
fi

in_root apt-get -q autoclean >/dev/null
if [ ${#failures[@]} -gt 0 ]; then
  echo "== $round: ${#failures[@]} failures"
  exit 1
fi
echo "== $round: passed"
